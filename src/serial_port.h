// The one serial port of the program: opened and set up once with fixed
// line settings, then read by blocking transfers.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr DWORD RX_SIZE = 8;        // input queue asked of the port
constexpr DWORD TX_SIZE = 4096;     // output queue asked of the port
constexpr DWORD MAX_WAIT_READ = 0;  // no time-out: a read waits for its whole count

extern HANDLE g_hCOM;
extern DCB g_dcb;
extern COMMTIMEOUTS g_cto;

// Opens "COMnId", puts the line settings and time-outs in force, empties the
// port and raises DTR. Returns 1, or 0 after writing its own error message.
BOOL OpenCOM(std::int32_t nId);
// Gives the port back; always 1.
BOOL CloseCOM();
// One blocking read of nBytesToRead bytes; the platform read's result.
BOOL ReadCOM(void* buffer, std::int32_t nBytesToRead, DWORD* pBytesRead);
// One blocking write of nBytesToWrite bytes; the platform write's result.
BOOL WriteCOM(const void* buffer, std::int32_t nBytesToWrite, DWORD* pBytesWritten);
