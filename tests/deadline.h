// Time limits for the tests' waits: a deadline, what is left of it to hand
// to poll(), and a wait for a condition that no descriptor signals.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

inline std::chrono::steady_clock::time_point DeadlineIn(int timeoutMs)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

// The milliseconds until the deadline; 0 once it has passed.
inline int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

// Looks at `done` every millisecond until it holds or timeoutMs has passed;
// whether it held.
template <class Condition>
bool WaitUntil(Condition done, int timeoutMs)
{
    const auto deadline = DeadlineIn(timeoutMs);
    while (!done()) {
        if (MillisecondsLeft(deadline) == 0)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
