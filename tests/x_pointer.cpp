/*
 * Opens its own X connection, to the named display or DISPLAY when null, to read and move the
 * screen pointer. Query reports root-window coordinates and button state, and MoveTo warps the
 * pointer. WaitFor polls Query every millisecond until a predicate holds or time runs out.
 */
#include "x_pointer.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

ScreenPointer::ScreenPointer(const char* displayName) : display_(XOpenDisplay(displayName))
{
    EXPECT_NE(display_, nullptr) << "these tests need an X server in DISPLAY; scripts/test.sh starts one";
}

ScreenPointer::~ScreenPointer()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

PointerState ScreenPointer::Query()
{
    PointerState state;
    Window root, child;
    int winX, winY;
    unsigned int mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &state.x, &state.y, &winX, &winY, &mask);
    state.leftDown = (mask & Button1Mask) != 0;
    // This is a bit set, not a count: Button1Mask is 1<<8, so with buttons 1 and 3 down the mask
    // is (1<<8)|(1<<10), which divides to 5.
    state.buttonsDown = (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) / Button1Mask;
    return state;
}

void ScreenPointer::MoveTo(int x, int y)
{
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    // XSync waits until the server has processed the warp, so a Query right after sees the new
    // position.
    XSync(display_, False);
}

int ScreenPointer::screenWidth() const
{
    return DisplayWidth(display_, DefaultScreen(display_));
}

int ScreenPointer::screenHeight() const
{
    return DisplayHeight(display_, DefaultScreen(display_));
}

bool ScreenPointer::WaitFor(const std::function<bool(const PointerState&)>& wanted, int timeoutMs, PointerState* last)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const PointerState state = Query();
        if (last != nullptr)
            *last = state;
        if (wanted(state))
            return true;
        // The deadline is tested after the predicate, so even timeoutMs 0 queries once. On false,
        // *last holds the final state seen.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
