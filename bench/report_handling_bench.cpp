// The report handling alone, over a system that does nothing: the bridge's
// own cost per report, with the fixed rules, fitted to a screen (--fit), a
// part of the tablet turned (--area and --rotate 90), and for a pen.
#include "pointer_actions.h"
#include "report.h"
#include "screen_mapping.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// A pen's life in reports: hovering, pressing, drawing, releasing, and a
// block out of step that is dropped.
constexpr std::uint8_t REPORTS[][NB_OCTETS] = {
    {0xA0, 0x10, 0x20, 0x00, 0x11, 0x21, 0, 0}, {0xE8, 0x12, 0x22, 0x30, 0x13, 0x23, 0, 0},
    {0xE8, 0x14, 0x24, 0x40, 0x15, 0x25, 0, 0}, {0xE0, 0x16, 0x26, 0x00, 0x17, 0x27, 0, 0},
    {0x00, 0xA0, 0x18, 0x28, 0x00, 0x19, 0, 0},
};
constexpr int COUNT = sizeof REPORTS / sizeof REPORTS[0];

void HandleReports(benchmark::State& state)
{
    std::int8_t buffers[COUNT][NB_OCTETS];
    for (int r = 0; r < COUNT; ++r)
        for (int i = 0; i < NB_OCTETS; ++i)
            buffers[r][i] = static_cast<std::int8_t>(REPORTS[r][i]);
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
