// A recording fake of the system headers the program is written against
// (src/system/): each call is logged as text with its arguments, with how
// much standard output held at that moment, and answers as the test
// scripted it.
#pragma once

#include "system/pointer.h"
#include "system/port.h"
#include "system/process.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace fake {

struct Read {
    std::vector<std::uint8_t> bytes;  // placed in the caller's buffer
    bool result = true;
    bool endAsked = false;  // an end is asked while this read waits (it then fails, whatever `result` says)
};

// Thrown by ReadPort when the scripted reads are used up: the way out of the
// read loop for a test.
struct ReadsExhausted {};
// Thrown by EndAsAsked: the run ended as asked.
struct Ended {};

// A pointer call, kept in a form that is quick to check in bulk.
struct PointerCall {
    enum Kind : char { Move = 'm', LeftDown = 'd', LeftUp = 'u', Pause = 's', Pen = 'p' };
    Kind kind;
    int x = 0;  // Move, Pen: the position; Pause: the milliseconds
    int y = 0;
    PenFrame pen = {};
};

// A monitor the fake system has.
struct Monitor {
    std::string name;
    ScreenArea area;
};

struct System {
    bool recordText = true;  // the text log, for tests; the fuzzers need only `pointer`
    std::vector<std::string> calls;
    std::vector<PointerCall> pointer;
    std::vector<long> outputAt;  // bytes on standard output when each call came

    bool openResult = true;
    bool pointerResult = true;  // OpenPointer's answer
    PenAxes penAxes = {};       // what OpenPointer was given
    bool desktopKnown = true;   // FindDesktop's answer, with `desktop`
    ScreenArea desktop = {0, 0, 3360, 2100};
    bool monitorsKnowable = true;  // false: FindMonitor answers NotWithThisPointer
    std::vector<Monitor> monitors;
    TextEncoding encoding = TextEncoding::Latin1;
    void (*letGo)() = nullptr;  // what WatchForEndRequests was given
    std::deque<bool> inputWithin;  // WaitForPortInput's answers in turn; true once used up
    std::deque<bool> openAgainResults;  // OpenPortAgain's answers in turn; true once used up
    std::deque<bool> setUpResults;      // SetUpPort's answers in turn; true once used up
    std::deque<Read> reads;
    int waitsBeforeEnd = -1;  // an end is asked during this many-th WaitUnlessEndRequested from now; -1: never
    bool endRequested = false;

    LineSettings lineGiven = {};
};

extern System g_system;

// A fresh fake for each test.
void Reset();

// The calls whose text starts with the given name.
std::vector<std::string> CallsNamed(const std::string& name);

}  // namespace fake
