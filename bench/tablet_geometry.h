// Where a report should put the pointer, as the benchmarks expect it: the
// tablet coordinates of a report and their screen position.
#pragma once

#include <array>
#include <cstdint>

struct ScreenPoint {
    int x, y;
    bool operator==(const ScreenPoint&) const = default;
};

using ReportBytes = std::array<std::uint8_t, 7>;

inline ReportBytes HoverReport(int dataX, int dataY)
{
    return {0xA0, static_cast<std::uint8_t>((dataX >> 7) & 0xFF), static_cast<std::uint8_t>(dataX & 0x7F), 0,
            static_cast<std::uint8_t>((dataY >> 7) & 0xFF), static_cast<std::uint8_t>(dataY & 0x7F), 0};
}

inline int TabletCoordinate(std::uint8_t high, std::uint8_t low)
{
    return static_cast<std::int8_t>(high) * 128 + (low & 0x7F);
}

inline ScreenPoint ScreenPosition(const ReportBytes& r)
{
    return {TabletCoordinate(r[1], r[2]) * 1679 / 10029 * 2, TabletCoordinate(r[4], r[5]) * 1049 / 7492 * 2};
}
