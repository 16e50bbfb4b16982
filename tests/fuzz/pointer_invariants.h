// What any stream of reports may make of the pointer, checked on the fake
// system's record: each report gives nothing, a move, a press then a move,
// or a release, the 10 ms pause, then a move; presses and releases take
// turns starting from the press flag's value; positions are even and inside
// the range the scaling can give. A breach aborts, which the fuzzer reports.
#pragma once

#include "fake_system.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

[[noreturn]] inline void Breach(const char* what, std::size_t at)
{
    std::fprintf(stderr, "pointer calls breach: %s (call %zu)\n", what, at);
    std::abort();
}

// Checks the calls made from a press flag of `appuiBefore`; returns the flag
// they leave. With `lettingGo`, a release may also come alone, without its
// pause or a move: a held button let go when the line went away.
inline std::int32_t CheckPointerCalls(const std::vector<fake::PointerCall>& calls, std::int32_t appuiBefore,
                                      bool lettingGo = false)
{
    using fake::PointerCall;
    std::int32_t appui = appuiBefore;
    std::size_t i = 0;
    while (i < calls.size()) {
        const PointerCall& first = calls[i];
        const bool paused = i + 1 < calls.size() && calls[i + 1].kind == PointerCall::Pause;
        if (first.kind == PointerCall::LeftUp && !paused && lettingGo) {
            if (appui != 1)
                Breach("a button let go that was not held", i);
            appui = 0;
            ++i;
            continue;
        }
        if (first.kind == PointerCall::LeftDown) {
            if (appui != 0)
                Breach("a second press", i);
            appui = 1;
            ++i;
        } else if (first.kind == PointerCall::LeftUp) {
            if (appui != 1)
                Breach("a release with the button up", i);
            if (i + 1 >= calls.size() || calls[i + 1].kind != PointerCall::Pause || calls[i + 1].x != 10)
                Breach("a release without its 10 ms pause", i);
            appui = 0;
            i += 2;
        }
        if (i >= calls.size() || calls[i].kind != PointerCall::Move)
            Breach("a report's calls do not end in a move", i);
        const PointerCall& move = calls[i];
        if (move.x % 2 != 0 || move.y % 2 != 0)
            Breach("an odd position", i);
        if (move.x < -5484 || move.x > 5484 || move.y < -4588 || move.y > 4586)
            Breach("a position out of range", i);
        ++i;
    }
    return appui;
}
