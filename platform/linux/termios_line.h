// The program's line in termios terms, shared by the port the program holds
// (port_linux.cpp) and the ports the finder listens to
// (port_finding_linux.cpp).
#pragma once

#include "system/port.h"

#include <termios.h>

// Makes `tio` the line asked for: raw, every byte delivered as received,
// nothing echoed, edited or translated, no flow control; a read waits for at
// least one byte, with no timer. False for a line termios cannot carry.
bool MakeLine(const LineSettings& line, termios& tio);

// Whether the settings read back after tcsetattr are those MakeLine asked
// for: a driver may take a call and leave out what it cannot do.
bool SameLine(const termios& wanted, const termios& got);
