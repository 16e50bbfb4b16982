/*
 * Opens the default X display, covers the whole screen with an input-only, override-redirect
 * window, and turns the pointer motion and left-button events it receives into text lines, each
 * with the server's timestamp. Take drains whatever is queued without blocking. WaitFor repeats
 * Take and sleeps in poll on the connection's socket until the caller's predicate holds or the
 * deadline passes. Since slices the recorded lines.
 */
#include "x_event_recorder.h"

#include "deadline.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>

#include <poll.h>

XEventRecorder::XEventRecorder() : display_(XOpenDisplay(nullptr))
{
    EXPECT_NE(display_, nullptr) << "these tests need an X server in DISPLAY; scripts/test.sh starts one";
    if (display_ == nullptr)
        return;
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    attributes.event_mask = PointerMotionMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, DisplayWidth(display_, screen),
                            DisplayHeight(display_, screen), 0, 0, InputOnly, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display_, window_);
    // Recording starts once the window is up.
    XEvent event;
    // XWindowEvent blocks until an event matching the mask arrives, and other structure events
    // such as ConfigureNotify are skipped until MapNotify. The constructor therefore returns only
    // once the window is mapped and able to receive pointer events.
    do
        XWindowEvent(display_, window_, StructureNotifyMask, &event);
    while (event.type != MapNotify);
}

XEventRecorder::~XEventRecorder()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

void XEventRecorder::Take()
{
    // XPending flushes the output buffer and returns the number of queued events, so the loop
    // stops as soon as the queue is empty and Take never blocks.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        const bool left = (event.type == ButtonPress || event.type == ButtonRelease) && event.xbutton.button == Button1;
        // The counters are updated before the countOnly check, so soak runs still count events
        // while keeping no lines or times.
        moves += event.type == MotionNotify ? 1 : 0;
        downs += left && event.type == ButtonPress ? 1 : 0;
        ups += left && event.type == ButtonRelease ? 1 : 0;
        if (countOnly)
            continue;
        char line[64];
        if (event.type == MotionNotify) {
            const XMotionEvent& m = event.xmotion;
            std::snprintf(line, sizeof line, "move %d %d %d", m.x_root, m.y_root, (m.state & Button1Mask) != 0 ? 1 : 0);
            times.push_back(m.time);
        } else if ((event.type == ButtonPress || event.type == ButtonRelease) && event.xbutton.button == Button1) {
            const XButtonEvent& b = event.xbutton;
            std::snprintf(line, sizeof line, "%s %d %d", event.type == ButtonPress ? "down" : "up", b.x_root, b.y_root);
            times.push_back(b.time);
        } else {
            continue;
        }
        events.push_back(line);
    }
}

bool XEventRecorder::WaitFor(const std::function<bool(const std::vector<std::string>&)>& done, int timeoutMs)
{
    const auto deadline = DeadlineIn(timeoutMs);
    for (;;) {
        Take();
        if (done(events))
            return true;
        const int left = MillisecondsLeft(deadline);
        pollfd p = {ConnectionNumber(display_), POLLIN, 0};
        // When poll times out it returns 0, and the loop runs once more so a final Take and
        // predicate check happen. Only then does MillisecondsLeft reach 0 and end the wait. A poll
        // error ends it at once with false.
        if (left == 0 || poll(&p, 1, left) < 0)
            return false;
    }
}

bool XEventRecorder::WaitForLast(const std::string& line, int timeoutMs)
{
    return WaitFor([&](const std::vector<std::string>& e) { return !e.empty() && e.back() == line; }, timeoutMs);
}

std::vector<std::string> XEventRecorder::Since(std::size_t mark) const
{
    // The mark is clamped to the size, so mark 10 with 4 events recorded gives an empty vector,
    // not an iterator past the end.
    return std::vector<std::string>(events.begin() + static_cast<long>(std::min(mark, events.size())), events.end());
}
