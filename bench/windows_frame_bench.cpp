// A report's cost to the Windows program, over the fake of the Win32 calls
// told to record nothing (tests/wine/fake_win32.h): the report handling and
// the pointer's system file as tablet-bridge.exe runs them, for the mouse
// (SetCursorPos, mouse_event) and for the pen (a POINTER_TYPE_INFO built and
// handed to InjectSyntheticPointerInput). Run under Wine by bridge-bench
// (row 10); it prints "mouse NS pen NS", the median of 9 runs of each, the
// two kinds alternating run by run.
#include "../tests/wine/fake_win32.h"
#include "pointer_actions.h"
#include "report.h"
#include "screen_mapping.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// A pen's life in reports, as in report_handling_bench.cpp: hovering,
// pressing, drawing, releasing, and a block out of step that is dropped.
constexpr std::uint8_t REPORTS[][NB_OCTETS] = {
    {0xA0, 0x10, 0x20, 0x00, 0x11, 0x21, 0, 0}, {0xE8, 0x12, 0x22, 0x30, 0x13, 0x23, 0, 0},
    {0xE8, 0x14, 0x24, 0x40, 0x15, 0x25, 0, 0}, {0xE0, 0x16, 0x26, 0x00, 0x17, 0x27, 0, 0},
    {0x00, 0xA0, 0x18, 0x28, 0x00, 0x19, 0, 0},
};
constexpr int COUNT = sizeof REPORTS / sizeof REPORTS[0];
constexpr int REPORTS_PER_RUN = 500000;
constexpr int RUNS = 9;

// Nanoseconds a report, over one run of that kind of pointer.
double OneRun(PointerKind kind)
{
    fake_win32::Script script;
    script.penFunctions = true;
    script.recordCalls = false;
    fake_win32::Reset(script);
    StartPointer(kind);
    MapWithFixedRules();
    std::int8_t buffers[COUNT][NB_OCTETS];
    for (int r = 0; r < COUNT; ++r)
        for (int i = 0; i < NB_OCTETS; ++i)
            buffers[r][i] = static_cast<std::int8_t>(REPORTS[r][i]);
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < REPORTS_PER_RUN; ++n)
        HandleReport(buffers[n % COUNT]);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    LetGo();
    PenOutOfRange();
    return std::chrono::duration<double, std::nano>(elapsed).count() / REPORTS_PER_RUN;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main()
{
    std::vector<double> mouse, pen;
    for (int run = 0; run < RUNS; ++run) {
        mouse.push_back(OneRun(PointerKind::Mouse));
        pen.push_back(OneRun(PointerKind::Pen));
    }
    std::printf("mouse %.1f pen %.1f\n", Median(mouse), Median(pen));
    return 0;
}
