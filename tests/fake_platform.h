// A recording fake of the platform calls the bridge makes: each call is
// logged as text with its arguments, with how much standard output held at
// that moment, and answers as the test scripted it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace fake {

// The handle the fake's CreateFileA gives by default.
inline HANDLE const PORT = reinterpret_cast<HANDLE>(std::intptr_t{0x5A});

struct Read {
    std::vector<std::uint8_t> bytes;  // placed in the caller's buffer
    BOOL result = TRUE;
};

// Thrown by ReadFile when the scripted reads are used up: the only way out of the read loop.
struct ReadsExhausted {};

// A pointer call, kept in a form that is quick to check in bulk.
struct PointerCall {
    enum Kind : char { Move = 'm', LeftDown = 'd', LeftUp = 'u', Pause = 's', OtherButton = 'o' };
    Kind kind;
    int x = 0;  // Move: the position; Pause: the milliseconds
    int y = 0;
    bool locked = false;  // made inside a critical section
};

struct Platform {
    bool recordText = true;  // the text log, for tests; the fuzzers need only `pointer`
    std::vector<std::string> calls;
    std::vector<PointerCall> pointer;
    std::vector<long> outputAt;  // bytes on standard output when each call came

    HANDLE openResult = PORT;
    BOOL setupResult = TRUE;
    BOOL timeoutsResult = TRUE;
    BOOL stateResult = TRUE;
    BOOL purgeResult = TRUE;
    BOOL escapeResult = TRUE;
    BOOL closeResult = TRUE;
    std::deque<Read> reads;

    DCB dcbGiven = {};
    COMMTIMEOUTS timeoutsGiven = {};

    PHANDLER_ROUTINE ctrlHandler = nullptr;  // the routine installed last
    int sectionDepth = 0;                    // critical sections entered and not left
};

extern Platform g_platform;

// A fresh fake for each test.
void Reset();

// The calls whose text starts with the given name.
std::vector<std::string> CallsNamed(const std::string& name);

}  // namespace fake
