// A million reports of every recognised status, as fast as the line takes
// them, into build/tablet-bridge on a real X server: each gives exactly one
// pointer move there, none is lost, and the program's resident memory at the
// end is hardly more than after the first thousand.
#include "native_bridge.h"
#include "x_event_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr int COM = 7;
constexpr long REPORTS = 1000000;
constexpr long PRESS_EVERY = 10000;  // each release pauses 10 ms: a few of them, not a million
constexpr int SOAK_LIMIT_MS = 150000;  // well inside the test's own time limit: it fails, not hangs
// Resident memory may move by a few pages (the allocator, the C library's
// buffers); keeping even one report's 7 bytes per report would add more
// than 6 MiB over the run.
constexpr long GROWTH_ALLOWED_KIB = 1024;

// Report i: positions walk the tablet in steps of 7 units, so that no two
// reports in a row give the same screen position and each gives a motion.
Bytes SoakReport(long i)
{
    const int x = 7 * static_cast<int>(i % 2300);
    const int y = 7 * static_cast<int>((i / 2300) % 2300);
    switch (i % PRESS_EVERY) {
    case 1: return Report(0xE8, x, y, 20);  // press
    case 2: return Report(0xE0, x, y, 0);   // release
    default:
        switch (i % 3) {
        case 0: return Report(0xA0, x, y, 50);
        case 1: return Report(0xE8, x, y, 5);  // too light to press
        default: return Report(0xE0, x, y, 9);  // too heavy to release
        }
    }
}

long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

TEST(Soak, AMillionReportsGiveAMillionMovesAndNoGrowth)
{
    XEventRecorder recorder;
    recorder.countOnly = true;
    PseudoTerminal line;
    NativeBridge bridge(line, COM);
    bridge.Type("7\n");
    ASSERT_TRUE(bridge.SaidOk());
    ASSERT_TRUE(recorder.WaitFor([&](const auto&) { return recorder.moves >= 1; }, WAIT_MS));  // (100, 100)
    const long before = recorder.moves;

    const auto start = std::chrono::steady_clock::now();
    // The tablet gives up once the program stops taking its reports, so that the test ends.
    std::thread tablet([&] {
        Bytes block;
        for (long i = 0; i < REPORTS; ++i) {
            const Bytes r = SoakReport(i);
            block.insert(block.end(), r.begin(), r.end());
            if (block.size() >= 7 * 512 || i + 1 == REPORTS || i == 999) {
                if (!line.SendWithin(block, WAIT_MS))
                    return;
                block.clear();
            }
        }
    });
    auto movesSoFar = [&](long n) {
        return recorder.WaitFor([&](const auto&) { return recorder.moves - before >= n; }, SOAK_LIMIT_MS);
    };
    EXPECT_TRUE(movesSoFar(1000));
    const long residentEarly = ResidentKiB(bridge.pid());
    const bool all = movesSoFar(REPORTS);
    tablet.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long residentLate = ResidentKiB(bridge.pid());

    // A few more events would be too many: a sentinel report closes the count.
    line.Send(Report(0xA0, 16383, 16383));
    EXPECT_TRUE(movesSoFar(REPORTS + 1));
    EXPECT_TRUE(all) << recorder.moves - before << " moves for " << REPORTS << " reports";
    EXPECT_EQ(recorder.moves - before, REPORTS + 1);
    EXPECT_EQ(recorder.downs, REPORTS / PRESS_EVERY);
    EXPECT_EQ(recorder.ups, REPORTS / PRESS_EVERY);
    EXPECT_LE(residentLate - residentEarly, GROWTH_ALLOWED_KIB)
        << "resident memory grew from " << residentEarly << " KiB to " << residentLate << " KiB";
    std::cout << REPORTS << " reports in " << seconds << " s (" << static_cast<long>(REPORTS / seconds)
              << " a second); resident memory " << residentEarly << " KiB after 1000, " << residentLate
              << " KiB at the end\n";
}

}  // namespace
