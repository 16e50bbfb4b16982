// The serial port as the system gives it to the serial module: one port at
// a time, named by its COM number, set up, then read and written by blocking
// transfers, and given back as it was found.
//
// platform/windows/port_win32.cpp: the system's COMn through kernel32.
// platform/linux/port_linux.cpp: a tty through termios (which device COMn
// is, what is said when it does not open, the lock file serial programs share).
#pragma once

#include <cstdint>

enum class Parity : std::uint8_t { None, Odd, Even };

// What the port is asked to be. Beside these, the line has no flow control
// of any kind, delivers every byte as it was received, and keeps DTR and
// RTS on: the program has no use for anything else.
struct LineSettings {
    std::uint32_t bitsPerSecond;
    std::uint8_t dataBits;
    Parity parity;
    std::uint8_t stopBits;         // 1 or 2
    // Only Windows has queues to ask for and read time-outs to set; a Linux
    // tty has its own buffers, and takes no time-out but none (it refuses
    // any other). They stay here because the Windows program asks for them,
    // as it was designed to.
    std::uint32_t inputQueue;      // bytes asked of the port for its input queue
    std::uint32_t outputQueue;     // and for its output queue
    std::uint32_t readTimeoutMs;   // 0: none, a read waits for its whole count
};

// Opens COMnId for this process alone. False when it cannot be opened (on
// Linux, standard error has said why).
bool OpenPort(std::int32_t nId);
// The same for a serial device named by its path (Linux: /dev/ttyUSB0;
// Windows: \\.\COM3).
bool OpenPortAt(const char* szDevice);

// A serial device's name as this system writes it, for the help's example
// of a device named by its path.
const char* ExampleDeviceName();

// Opens again the port given back after its line went away, once that same
// line is back: a device that comes back under its name, or a COMn that the
// user has pointed anew (Linux); never something else that took its place.
// False while it is not back (on Linux, standard error says why, once each
// time the reason changes).
bool OpenPortAgain();

// Puts the queue sizes, the time-outs and the line in force, whole. False
// when the port refuses them.
bool SetUpPort(const LineSettings& line);

// Ends the transfers under way and empties both queues: what came before
// this moment is never read.
void EmptyPort();

// Raises DTR once the port is emptied. The line's settings already keep it
// on (on Linux SetUpPort raises DTR and RTS itself); Windows makes this call
// all the same, as it was designed to, and it costs nothing anywhere.
void RaiseDtr();

// One blocking read of nWanted bytes, which returns once they have all
// arrived, or fails: the line went away, or the program was asked to end
// (EndRequested() tells which). *pnRead is the count placed in buffer.
bool ReadPort(void* buffer, std::uint32_t nWanted, std::uint32_t* pnRead);

// Whether the port has something to give within that time: bytes, news of
// the line going away, or an end of the program asked for; false when it
// stays silent. Only the pen asks. (Windows: by reading the first byte,
// which the next ReadPort gives first.)
bool WaitForPortInput(std::uint32_t milliseconds);

// One blocking write of nBytes bytes; *pnWritten is the count written.
bool WritePort(const void* buffer, std::uint32_t nBytes, std::uint32_t* pnWritten);

// Gives the port back: Linux restores the line's own settings and clears the
// exclusive hold and the lock file. Does nothing when no port is open, so a
// second call is harmless, from any thread; on Linux it may also be called
// from a signal handler.
void ClosePort();
