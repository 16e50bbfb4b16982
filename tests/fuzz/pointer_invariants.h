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

// Checks the mouse's calls made from the buttons held before; returns those
// they leave held. Each report gives its presses, then its releases (each
// with its 10 ms pause), then a move; each button's presses and releases
// take turns. With `lettingGo`, a release may also come alone, without its
// pause or a move: a held button let go when the line went away.
inline HeldButtons CheckPointerCalls(const std::vector<fake::PointerCall>& calls, HeldButtons heldBefore,
                                     bool lettingGo = false, const ScreenArea* fitted = nullptr)
{
    using fake::PointerCall;
    HeldButtons held = heldBefore;
    std::size_t i = 0;
    while (i < calls.size()) {
        if (calls[i].kind == PointerCall::Pen)
            Breach("a pen frame for a mouse", i);
        const bool paused = i + 1 < calls.size() && calls[i + 1].kind == PointerCall::Pause;
        if (calls[i].kind == PointerCall::Release && !paused && lettingGo) {
            if (!Holds(held, calls[i].button))
                Breach("a button let go that was not held", i);
            held = static_cast<HeldButtons>(held & ~ButtonBit(calls[i].button));
            ++i;
            continue;
        }
        for (; i < calls.size() && calls[i].kind == PointerCall::Press; ++i) {
            if (Holds(held, calls[i].button))
                Breach("a second press", i);
            held = static_cast<HeldButtons>(held | ButtonBit(calls[i].button));
        }
        for (; i < calls.size() && calls[i].kind == PointerCall::Release; i += 2) {
            if (!Holds(held, calls[i].button))
                Breach("a release with the button up", i);
            if (i + 1 >= calls.size() || calls[i + 1].kind != PointerCall::Pause || calls[i + 1].x != 10)
                Breach("a release without its 10 ms pause", i);
            held = static_cast<HeldButtons>(held & ~ButtonBit(calls[i].button));
        }
        if (i >= calls.size() || calls[i].kind != PointerCall::Move)
            Breach("a report's calls do not end in a move", i);
        if (!InsideOrFixed(calls[i], fitted))
            Breach("a position out of range", i);
        ++i;
    }
    return held;
}

// Checks a pen's frames; returns the buttons they leave held.
inline HeldButtons CheckPenFrames(const std::vector<fake::PointerCall>& calls, HeldButtons heldBefore)
{
    HeldButtons held = heldBefore;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].kind != fake::PointerCall::Pen)
            Breach("a mouse call for a pen", i);
        const PenFrame& frame = calls[i].pen;
        const bool tipDown = Holds(frame.buttons, MouseButton::Left);
        if (frame.x < 0 || frame.x > TABLET_MAX_X || frame.y < 0 || frame.y > TABLET_MAX_Y)
            Breach("a pen position beyond its axes", i);
        if (tipDown != (frame.pressure > 0) || frame.pressure < 0 || frame.pressure > 2047)
            Breach("a pressure that does not match the tip", i);
        if (frame.buttons != 0 && !frame.inRange)
            Breach("a button held out of range", i);
        held = frame.buttons;
    }
    return held;
}
