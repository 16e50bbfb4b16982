// The line the program asks for, in the records kernel32 takes: shared by
// the port the program holds (port_win32.cpp) and the ports the finder
// listens to (port_finding_win32.cpp).
#pragma once

#include "system/port.h"

#include <windows.h>

// Every field 0 but the ones a read time-out sets: no time-out at all.
inline COMMTIMEOUTS TimeoutsFor(const LineSettings& line)
{
    COMMTIMEOUTS cto = {};
    cto.ReadIntervalTimeout = line.readTimeoutMs;
    cto.ReadTotalTimeoutConstant = line.readTimeoutMs;
    return cto;
}

// Binary, no flow control of any kind, no byte dropped or replaced, DTR and
// RTS simply on; the characters and limits that only flow control, error
// replacement or event waits use keep the system's customary values.
inline DCB DcbFor(const LineSettings& line)
{
    DCB dcb = {};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = line.bitsPerSecond;
    dcb.fBinary = 1;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.XonLim = 0x100;
    dcb.XoffLim = 0x100;
    dcb.ByteSize = line.dataBits;
    dcb.Parity = line.parity == Parity::Odd ? ODDPARITY : line.parity == Parity::Even ? EVENPARITY : NOPARITY;
    dcb.StopBits = line.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.ErrorChar = '?';
    dcb.EofChar = 0x1A;
    dcb.EvtChar = 0x10;
    return dcb;
}
