// Where a report should put the pointer, as the benchmarks expect it: the
// tablet coordinates of a report and their screen position; and reading a
// whole report, for the floors.
#pragma once

#include "report_format.h"

#include <cstdint>
#include <unistd.h>

struct ScreenPoint {
    int x, y;
    bool operator==(const ScreenPoint&) const = default;
};

// The tablet's active area, which a pen's axes span.
constexpr int TABLET_MAX_X = 10029;
constexpr int TABLET_MAX_Y = 7492;

constexpr ReportBytes HoverReport(int dataX, int dataY)
{
    return EncodeReport(STATUS_HOVERING, dataX, dataY);
}

inline ScreenPoint ScreenPosition(const ReportBytes& r)
{
    const TabletReport at = DecodeReport(r.data());
    return {at.x * 1679 / 10029 * 2, at.y * 1049 / 7492 * 2};
}

// Where --fit puts a report on a screen of that size: the tablet's area
// at one scale for both axes, the larger of width/10029 and height/7492,
// within the screen.
inline ScreenPoint FittedPosition(const ReportBytes& r, int width, int height)
{
    const bool byWidth = static_cast<long long>(width) * TABLET_MAX_Y >= static_cast<long long>(height) * TABLET_MAX_X;
    const long long n = byWidth ? width : height, d = byWidth ? TABLET_MAX_X : TABLET_MAX_Y;
    const auto fit = [&](int data, int size) {
        const long long at = data * n / d;
        return static_cast<int>(at < 0 ? 0 : at >= size ? size - 1 : at);
    };
    const TabletReport at = DecodeReport(r.data());
    return {fit(at.x, width), fit(at.y, height)};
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
