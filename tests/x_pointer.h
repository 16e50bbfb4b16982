// Watches the X server's pointer for the tests: where it stands and which of
// its buttons are down, waiting for a wanted state with a time limit.
#pragma once

#include <functional>
#include <string>

struct PointerState {
    int x = 0;
    int y = 0;
    bool leftDown = false;
    unsigned int buttonsDown = 0;  // every button of X's that is down: bit N - 1 for button N (1 to 5)
};

class ScreenPointer {
public:
    // On the display named, or DISPLAY's; fails the test when it cannot be reached.
    explicit ScreenPointer(const char* displayName = nullptr);
    ~ScreenPointer();
    ScreenPointer(const ScreenPointer&) = delete;
    ScreenPointer& operator=(const ScreenPointer&) = delete;

    bool connected() const { return display_ != nullptr; }
    PointerState Query();
    void MoveTo(int x, int y);  // puts the pointer somewhere known, by our own connection
    int screenWidth() const;
    int screenHeight() const;

    // Waits until `wanted` holds for the pointer, at most timeoutMs; the last state seen.
    bool WaitFor(const std::function<bool(const PointerState&)>& wanted, int timeoutMs, PointerState* last = nullptr);
    bool WaitAt(int x, int y, int timeoutMs) { return WaitFor([=](const PointerState& s) { return s.x == x && s.y == y; }, timeoutMs); }

private:
    struct _XDisplay* display_ = nullptr;
};
