// The report handling alone, over a system that does nothing: the bridge's
// own cost per report, with the fixed rules, fitted to a screen (--fit), a
// part of the tablet turned (--area and --rotate 90), and for a pen.
#include "pointer_actions.h"
#include "report.h"
#include "report_format.h"
#include "screen_mapping.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// A pen's life in reports: hovering, pressing, drawing, releasing, and a
// block out of step that is dropped (a report's bytes one place late).
constexpr ReportBytes REPORTS[] = {
    EncodeReport(STATUS_HOVERING, 2080, 2209),     EncodeReport(STATUS_PRESSING, 2338, 2467, 48),
    EncodeReport(STATUS_PRESSING, 2596, 2725, 64), EncodeReport(STATUS_RELEASING, 2854, 2983),
    EncodeReport(STATUS_HOVERING, 3112, 25),
};
constexpr int COUNT = sizeof REPORTS / sizeof REPORTS[0];

void HandleReports(benchmark::State& state)
{
    std::int8_t buffers[COUNT][NB_OCTETS] = {};
    for (int r = 0; r < COUNT; ++r)
        for (int i = 0; i < REPORT_SIZE; ++i)
            buffers[r][i] = static_cast<std::int8_t>(REPORTS[r][i]);
    // The last one out of step: a byte of another report first.
    for (int i = REPORT_SIZE - 1; i > 0; --i)
        buffers[COUNT - 1][i] = buffers[COUNT - 1][i - 1];
    buffers[COUNT - 1][0] = 0;
    int next = 0;
    for (auto _ : state) {
        HandleReport(buffers[next]);
        benchmark::ClobberMemory();
        next = next + 1 == COUNT ? 0 : next + 1;
    }
}

void FixedRules(benchmark::State& state)
{
    ChooseTabletPart({});
    StartPointer(PointerKind::Mouse);
    MapWithFixedRules();
    HandleReports(state);
}
BENCHMARK(FixedRules);

void FittedToAScreen(benchmark::State& state)
{
    ChooseTabletPart({});
    StartPointer(PointerKind::Mouse);
    MapOnto({1920, 0, 1920, 1080}, false);
    HandleReports(state);
}
BENCHMARK(FittedToAScreen);

// The same screen, but a centred 16:9 part of the tablet, turned a quarter:
// the turn and the part's offset are all that differ from FittedToAScreen.
void PartTurned(benchmark::State& state)
{
    ChooseTabletPart({0, 925, 10029, 6566, 90, true});
    StartPointer(PointerKind::Mouse);
    MapOnto({1920, 0, 1920, 1080}, false);
    HandleReports(state);
    ChooseTabletPart({});
}
BENCHMARK(PartTurned);

void Pen(benchmark::State& state)
{
    ChooseTabletPart({});
    StartPointer(PointerKind::Pen);
    HandleReports(state);
}
BENCHMARK(Pen);

}  // namespace

BENCHMARK_MAIN();
