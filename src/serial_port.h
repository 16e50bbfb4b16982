// The one serial port of the program: opened and set up once with fixed
// line settings, then read by blocking transfers; opened again, the same way,
// when its line comes back after going away.
#pragma once

#include "system/port.h"

#include <cstdint>

constexpr std::uint32_t RX_SIZE = 8;        // input queue asked of the port
constexpr std::uint32_t TX_SIZE = 4096;     // output queue asked of the port
constexpr std::uint32_t MAX_WAIT_READ = 0;  // no time-out: a read waits for its whole count

// How long an end asked from outside may take before the system gives the
// port back itself and ends the process (the program waits on something
// that cannot be woken: a display server that does not answer, or under
// Wine a serial read).
constexpr std::uint32_t END_GRACE_MS = 700;

// The tablet's line: 9600 bit/s, 8 data bits, no parity, one stop bit, and
// no time-out. The finder listens with it too.
constexpr LineSettings TABLET_LINE = {
    .bitsPerSecond = 9600,
    .dataBits = 8,
    .parity = Parity::None,
    .stopBits = 1,
    .inputQueue = RX_SIZE,
    .outputQueue = TX_SIZE,
    .readTimeoutMs = MAX_WAIT_READ,
};

// Opens COMnId, puts the line settings and time-outs in force, empties the
// port and raises DTR. Returns 1, or 0 after writing its own error message.
std::int32_t OpenCOM(std::int32_t nId);
// OpenCOM for a port that may not be there yet: without a word when COMnId
// does not open, and with OpenCOM's own message when it opens but refuses
// its settings.
enum class PortOpening : char { NotOpen, NotSetUp, Ready };
PortOpening OpenCOMIfThere(std::int32_t nId);
// The same for a serial device named by its path, not by a COM number; the
// messages name it.
std::int32_t OpenDeviceCOM(const char* szDevice);
// The same for the port whose line went away, once it is back, without a
// message: 1, or 0 while it is not back.
std::int32_t ReopenCOM();
// Gives the port back; always 1.
std::int32_t CloseCOM();
// One blocking read of nBytesToRead bytes: 1 once they have all arrived, 0
// when the read failed (the line went away, or an end of the program was asked).
std::int32_t ReadCOM(void* buffer, std::int32_t nBytesToRead, std::uint32_t* pBytesRead);
// One blocking write of nBytesToWrite bytes: 1, or 0 when it failed.
std::int32_t WriteCOM(const void* buffer, std::int32_t nBytesToWrite, std::uint32_t* pBytesWritten);
