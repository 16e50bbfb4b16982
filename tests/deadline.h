// Time limits for the tests' waits: a deadline, and what is left of it to
// hand to poll().
#pragma once

#include <algorithm>
#include <chrono>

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
