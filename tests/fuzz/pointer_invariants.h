// What any stream of reports may make of the pointer, checked on the fake
// system's record. A mouse: each report gives nothing, a move, a press then
// a move, or a release, the 10 ms pause, then a move; presses and releases
// take turns starting from the button's state; positions lie in the range
// the fixed rules give (even ones), or inside the area the tablet is fitted
// to. A pen: one frame a report, over the tablet, within its axes, with
// pressure exactly while its tip is down. A breach aborts, which the fuzzer
// reports.
#pragma once

#include "fake_system.h"
#include "report.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

[[noreturn]] inline void Breach(const char* what, std::size_t at)
{
    std::fprintf(stderr, "pointer calls breach: %s (call %zu)\n", what, at);
    std::abort();
}

// The area moves must stay in when the tablet is fitted to one; null for the fixed rules.
inline bool InsideOrFixed(const fake::PointerCall& move, const ScreenArea* fitted)
{
    if (fitted == nullptr)
        return move.x % 2 == 0 && move.y % 2 == 0 && move.x >= -5484 && move.x <= 5484 && move.y >= -4588 &&
               move.y <= 4586;
    return move.x >= fitted->left && move.x < fitted->left + fitted->width && move.y >= fitted->top &&
           move.y < fitted->top + fitted->height;
}

// Checks the mouse's calls made from a button held or not; returns whether
// they leave it held. With `lettingGo`, a release may also come alone,
// without its pause or a move: a held button let go when the line went away.
inline bool CheckPointerCalls(const std::vector<fake::PointerCall>& calls, bool heldBefore, bool lettingGo = false,
                              const ScreenArea* fitted = nullptr)
{
    using fake::PointerCall;
    bool held = heldBefore;
    std::size_t i = 0;
    while (i < calls.size()) {
        const PointerCall& first = calls[i];
        if (first.kind == PointerCall::Pen)
            Breach("a pen frame for a mouse", i);
        const bool paused = i + 1 < calls.size() && calls[i + 1].kind == PointerCall::Pause;
        if (first.kind == PointerCall::LeftUp && !paused && lettingGo) {
            if (!held)
                Breach("a button let go that was not held", i);
            held = false;
            ++i;
            continue;
        }
        if (first.kind == PointerCall::LeftDown) {
            if (held)
                Breach("a second press", i);
            held = true;
            ++i;
        } else if (first.kind == PointerCall::LeftUp) {
            if (!held)
                Breach("a release with the button up", i);
            if (i + 1 >= calls.size() || calls[i + 1].kind != PointerCall::Pause || calls[i + 1].x != 10)
                Breach("a release without its 10 ms pause", i);
            held = false;
            i += 2;
        }
        if (i >= calls.size() || calls[i].kind != PointerCall::Move)
            Breach("a report's calls do not end in a move", i);
        if (!InsideOrFixed(calls[i], fitted))
            Breach("a position out of range", i);
        ++i;
    }
    return held;
}

// Checks a pen's frames; returns whether they leave its tip down.
inline bool CheckPenFrames(const std::vector<fake::PointerCall>& calls, bool tipBefore)
{
    bool tip = tipBefore;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].kind != fake::PointerCall::Pen)
            Breach("a mouse call for a pen", i);
        const PenFrame& frame = calls[i].pen;
        if (frame.x < 0 || frame.x > TABLET_MAX_X || frame.y < 0 || frame.y > TABLET_MAX_Y)
            Breach("a pen position beyond its axes", i);
        if (frame.tipDown != (frame.pressure > 0) || frame.pressure < 0 || frame.pressure > 2047)
            Breach("a pressure that does not match the tip", i);
        if (frame.tipDown && !frame.inRange)
            Breach("a tip down out of range", i);
        tip = frame.tipDown;
    }
    return tip;
}
