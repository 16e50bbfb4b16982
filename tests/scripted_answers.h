// The answers a test scripts for a fake, given in turn.
#pragma once

#include <deque>

// The next scripted answer, or `whenUsedUp` once they are all given.
template <class T>
T NextAnswer(std::deque<T>& answers, T whenUsedUp)
{
    if (answers.empty())
        return whenUsedUp;
    const T answer = answers.front();
    answers.pop_front();
    return answer;
}
