// Where a report should put the pointer, as the benchmarks expect it: the
// tablet coordinates of a report and their screen position; and reading a
// whole report, for the floors.
#pragma once

#include <array>
#include <cstdint>
#include <unistd.h>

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

// Reads one whole report from a blocking tty; false once the line ends or fails.
inline bool ReadWholeReport(int fd, ReportBytes& report)
{
    std::size_t got = 0;
    while (got < report.size()) {
        const ssize_t n = read(fd, report.data() + got, report.size() - got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}
