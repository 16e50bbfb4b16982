// The serial calls of the Linux layer, on a tty through termios.
//
// "COMn" names SERIAL_DEVICE_PREFIX followed by n-1 (COM1 is /dev/ttyS0 by
// default). The port is held by this process alone, the line is raw, and
// reads and writes block until their whole count has passed, or fail.
#include "tty_handle.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#ifndef SERIAL_DEVICE_PREFIX
#define SERIAL_DEVICE_PREFIX "/dev/ttyS"
#endif

namespace {

constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;
constexpr long LARGEST_PORT_NUMBER = 1000000;

// "COMn" (any letter case, n from 1 without a leading zero) to the device path.
bool SerialDevicePath(const char* szName, char* szPath, std::size_t nPathSize)
{
    if (szName == nullptr || strncasecmp(szName, "COM", 3) != 0)
        return false;
    const char* digits = szName + 3;
    if (*digits < '1' || *digits > '9')
        return false;
    long number = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        number = number * 10 + (*p - '0');
        if (number > LARGEST_PORT_NUMBER)
            return false;
    }
    const int written = std::snprintf(szPath, nPathSize, "%s%ld", SERIAL_DEVICE_PREFIX, number - 1);
    return written > 0 && static_cast<std::size_t>(written) < nPathSize;
}

// The descriptor behind a handle, or -1 when the handle is no open tty.
int TtyOf(HANDLE h)
{
    if (h == INVALID_HANDLE_VALUE || h == nullptr)
        return -1;
    const int fd = DescriptorFromHandle(h);
    return isatty(fd) ? fd : -1;
}

bool SpeedFor(DWORD nBaudRate, speed_t& speed)
{
    static constexpr struct {
        DWORD rate;
        speed_t speed;
    } SPEEDS[] = {
        {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
        {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto& entry : SPEEDS) {
        if (entry.rate == nBaudRate) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

// Raises (on) or lowers the given modem lines. A device with no modem lines
// at all, such as a pseudo-terminal, has nothing to set and succeeds.
bool SetModemLines(int fd, int lines, bool on)
{
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines) == 0)
        return true;
    return errno == ENOTTY || errno == EINVAL;
}

// The termios form of a line-settings record; false for what a Linux tty
// cannot carry.
bool TermiosFromDcb(const DCB& dcb, termios& tio)
{
    speed_t speed;
    if (!SpeedFor(dcb.BaudRate, speed))
        return false;
    if (!dcb.fBinary)  // Windows itself only transfers in binary mode
        return false;
    if (dcb.fOutxDsrFlow || dcb.fDsrSensitivity || dcb.fDtrControl == DTR_CONTROL_HANDSHAKE)
        return false;  // no DSR/DTR handshake on Linux
    if (dcb.fRtsControl == RTS_CONTROL_TOGGLE)
        return false;
    if (dcb.fOutxCtsFlow != (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE))
        return false;  // CRTSCTS handshakes both ways or neither
    if (dcb.fNull || dcb.fAbortOnError)
        return false;  // Linux neither drops null bytes nor stops on line errors
    if (dcb.fInX && !dcb.fTXContinueOnXoff)
        return false;  // Linux goes on sending after it sent XOFF
    const bool replaceBadBytes = dcb.fParity && dcb.fErrorChar;
    if (replaceBadBytes && dcb.ErrorChar != '\0')
        return false;  // Linux can only put a zero in place of a byte with a parity error

    tcflag_t size;
    switch (dcb.ByteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
    }
    tcflag_t parity;
    switch (dcb.Parity) {
    case NOPARITY: parity = 0; break;
    case ODDPARITY: parity = PARENB | PARODD; break;
    case EVENPARITY: parity = PARENB; break;
    case MARKPARITY: parity = PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: parity = PARENB | CMSPAR; break;
    default: return false;
    }
    tcflag_t stopBits;
    switch (dcb.StopBits) {
    case ONESTOPBIT: stopBits = 0; break;
    case TWOSTOPBITS: stopBits = CSTOPB; break;
    default: return false;
    }

    // Raw: every byte delivered as received, nothing echoed, edited or translated.
    tio.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                     IXANY | IMAXBEL | IUCLC);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | NOFLSH | TOSTOP);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CREAD | CLOCAL | size | parity | stopBits | (dcb.fOutxCtsFlow ? CRTSCTS : 0);
    if (replaceBadBytes)
        tio.c_iflag |= INPCK;
    if (dcb.fOutX)
        tio.c_iflag |= IXON;
    if (dcb.fInX)
        tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    tio.c_cc[VMIN] = 1;  // a read waits for at least one byte, and no timer runs
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return true;
}

bool SameLine(const termios& wanted, const termios& got)
{
    constexpr tcflag_t CFLAGS = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CREAD | CLOCAL;
    return (wanted.c_cflag & CFLAGS) == (got.c_cflag & CFLAGS) && wanted.c_iflag == got.c_iflag &&
           wanted.c_lflag == got.c_lflag && (wanted.c_oflag & OPOST) == (got.c_oflag & OPOST) &&
           cfgetispeed(&wanted) == cfgetispeed(&got) && cfgetospeed(&wanted) == cfgetospeed(&got) &&
           got.c_cc[VMIN] == 1 && got.c_cc[VTIME] == 0;
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    char szPath[256];
    if (!SerialDevicePath(lpFileName, szPath, sizeof szPath))
        return INVALID_HANDLE_VALUE;
    // A serial device can only be opened as it exists, and this layer only does blocking transfers.
    if (dwCreationDisposition != OPEN_EXISTING || (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0)
        return INVALID_HANDLE_VALUE;

    const bool reading = (dwDesiredAccess & GENERIC_READ) != 0;
    const bool writing = (dwDesiredAccess & GENERIC_WRITE) != 0;
    const int access = reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;

    // Non-blocking so that the open does not wait for a carrier signal.
    const int fd = open(szPath, access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;

    bool usable = isatty(fd) != 0;
    if (usable && dwShareMode == 0) {
        // TIOCEXCL keeps other openers out, except root; the lock keeps out
        // another copy of this program, root included.
        usable = ioctl(fd, TIOCEXCL) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    termios tio;
    if (usable && tcgetattr(fd, &tio) == 0) {
        tio.c_cflag |= CLOCAL;  // carrier or not, transfers go on
        usable = tcsetattr(fd, TCSANOW, &tio) == 0;
    } else {
        usable = false;
    }
    const int status = usable ? fcntl(fd, F_GETFL) : -1;
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    return HandleFromDescriptor(fd);
}

BOOL SetupComm(HANDLE hFile, DWORD, DWORD)
{
    // The tty driver sizes its own queues; there is nothing to ask of it.
    return TtyOf(hFile) >= 0;
}

BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    if (TtyOf(hFile) < 0 || lpCommTimeouts == nullptr)
        return FALSE;
    // Only "no time-out at all" is carried: every read and write waits for its whole count.
    const COMMTIMEOUTS& cto = *lpCommTimeouts;
    return cto.ReadIntervalTimeout == 0 && cto.ReadTotalTimeoutMultiplier == 0 &&
           cto.ReadTotalTimeoutConstant == 0 && cto.WriteTotalTimeoutMultiplier == 0 &&
           cto.WriteTotalTimeoutConstant == 0;
}

BOOL SetCommState(HANDLE hFile, LPDCB lpDCB)
{
    const int fd = TtyOf(hFile);
    termios tio;
    if (fd < 0 || lpDCB == nullptr || tcgetattr(fd, &tio) != 0)
        return FALSE;
    if (!TermiosFromDcb(*lpDCB, tio))
        return FALSE;
    termios applied;
    if (tcsetattr(fd, TCSANOW, &tio) != 0 || tcgetattr(fd, &applied) != 0 || !SameLine(tio, applied))
        return FALSE;

    const bool dtr = lpDCB->fDtrControl == DTR_CONTROL_ENABLE;
    const bool rts = lpDCB->fRtsControl != RTS_CONTROL_DISABLE;
    return SetModemLines(fd, TIOCM_DTR, dtr) && SetModemLines(fd, TIOCM_RTS, rts);
}

BOOL PurgeComm(HANDLE hFile, DWORD dwFlags)
{
    const int fd = TtyOf(hFile);
    constexpr DWORD ALL = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
    if (fd < 0 || (dwFlags & ~ALL) != 0)
        return FALSE;
    // Transfers are blocking calls of this one thread, so none is pending to abort.
    const bool input = (dwFlags & PURGE_RXCLEAR) != 0;
    const bool output = (dwFlags & PURGE_TXCLEAR) != 0;
    if (!input && !output)
        return TRUE;
    return tcflush(fd, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH) == 0;
}

BOOL EscapeCommFunction(HANDLE hFile, DWORD dwFunc)
{
    const int fd = TtyOf(hFile);
    if (fd < 0)
        return FALSE;
    switch (dwFunc) {
    case SETDTR: return SetModemLines(fd, TIOCM_DTR, true);
    case CLRDTR: return SetModemLines(fd, TIOCM_DTR, false);
    case SETRTS: return SetModemLines(fd, TIOCM_RTS, true);
    case CLRRTS: return SetModemLines(fd, TIOCM_RTS, false);
    case SETBREAK: return ioctl(fd, TIOCSBRK) == 0;
    case CLRBREAK: return ioctl(fd, TIOCCBRK) == 0;
    case SETXOFF: return tcflow(fd, TCOOFF) == 0;
    case SETXON: return tcflow(fd, TCOON) == 0;
    default: return FALSE;
    }
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped)
{
    const int fd = DescriptorFromHandle(hFile);
    DWORD nRead = 0;
    bool failed = lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0);
    while (!failed && nRead < nNumberOfBytesToRead) {
        const ssize_t n = read(fd, static_cast<char*>(lpBuffer) + nRead, nNumberOfBytesToRead - nRead);
        if (n > 0)
            nRead += static_cast<DWORD>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            failed = true;  // 0 is a hang-up (the other end went away); below 0 a line failure
    }
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = nRead;
    return failed ? FALSE : TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped)
{
    const int fd = DescriptorFromHandle(hFile);
    DWORD nWritten = 0;
    bool failed = lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite > 0);
    while (!failed && nWritten < nNumberOfBytesToWrite) {
        const ssize_t n =
            write(fd, static_cast<const char*>(lpBuffer) + nWritten, nNumberOfBytesToWrite - nWritten);
        if (n > 0)
            nWritten += static_cast<DWORD>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            failed = true;
    }
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = nWritten;
    return failed ? FALSE : TRUE;
}

BOOL CloseHandle(HANDLE hObject)
{
    if (hObject == INVALID_HANDLE_VALUE || hObject == nullptr)
        return FALSE;
    const int fd = DescriptorFromHandle(hObject);
    // A pseudo-terminal keeps its exclusive mode for as long as its far end
    // is open: give it up with the port, unless another copy holds the port.
    if (isatty(fd) && flock(fd, LOCK_EX | LOCK_NB) == 0)
        ioctl(fd, TIOCNXCL);
    return close(fd) == 0;
}
