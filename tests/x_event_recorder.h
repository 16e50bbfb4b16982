// An X client that records, in their order, the pointer events any program
// causes: a window over the whole screen that takes pointer motion and
// button events. Each event is one line:
//   move X Y B   (B is 1 while the left button is down, else 0)
//   down X Y     (left button)
//   up X Y
#pragma once

#include <functional>
#include <string>
#include <vector>

class XEventRecorder {
public:
    XEventRecorder();  // fails the test when no X server can be reached
    ~XEventRecorder();
    XEventRecorder(const XEventRecorder&) = delete;
    XEventRecorder& operator=(const XEventRecorder&) = delete;

    // Takes the events that have come, until `done` holds for all recorded so
    // far or timeoutMs has passed; says whether `done` held.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done, int timeoutMs);
    // Waits until the last event recorded is `line`.
    bool WaitForLast(const std::string& line, int timeoutMs);
    // The events recorded after the first `mark` ones.
    std::vector<std::string> Since(std::size_t mark) const;

    // Recording every event as text is too slow for a soak: counting only, it keeps none.
    bool countOnly = false;
    long moves = 0;
    long downs = 0;
    long ups = 0;

    std::vector<std::string> events;
    std::vector<unsigned long> times;  // the X server's time of each event, in milliseconds

private:
    void Take();
    struct _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};
