// tablet-bridge --find: which port the tablet is on, opening as little as
// possible, writing nothing, and giving back what it opened as it was found.
#pragma once

#include "report_format.h"

#include <cstdint>

// The finder's times, in milliseconds, and the run of reports that accepts a port.
constexpr std::uint32_t FIND_WAIT_FOR_PORT_MS = 60000;  // a plug-in is waited for a minute
constexpr std::uint32_t FIND_LISTEN_MS = 3000;          // each port is listened to for three seconds
constexpr int FIND_REPORTS_IN_A_ROW = 20;               // well-framed reports back to back, 0.15 s of pen

// Without `everyPort`: waits for a serial port that was not there when it
// started (the tablet's adapter plugged in) and listens to it alone. With it:
// listens to every serial port that is free, one after the other. Says, as
// the last line, the port the tablet is on and how to start with it: returns
// 0; or why none was found: returns 1. An end asked from outside gives back
// the port listened to and ends as asked.
int FindTablet(bool everyPort);

// Whether these bytes, as they arrived on a line, hold FIND_REPORTS_IN_A_ROW
// reports back to back, each as a tablet sends it (report_format.h), wherever
// listening started. Fed piece by piece, as reads give them.
struct FramingState {
    std::uint8_t next = 0;         // the next byte's place in the stream, modulo REPORT_SIZE
    bool fits[REPORT_SIZE] = {};   // for reports starting at each such place: the one under way fits so far
    int inARow[REPORT_SIZE] = {};  // and how many before it fitted, back to back
};
bool HeardReportsInARow(FramingState& state, const std::uint8_t* bytes, std::uint32_t count);
