// The serial calls of the Linux layer, on a tty through termios.
//
// "COMn" and "\\.\COMn" name /dev/comn when it exists (a link that a udev
// rule or the administrator makes to any serial device), otherwise
// SERIAL_DEVICE_PREFIX followed by n-1 (COM1 is /dev/ttyS0 by default). The
// port is held by this process alone, the line is raw, and reads and writes
// block until their whole count has passed, or fail. A port that cannot be
// opened or set up is explained in one line on standard error. A line that
// goes away (a USB adapter pulled, the far end of a pseudo-terminal closed)
// fails the read under way; the next read waits for the device to come back
// under the same name and opens it again as it was.
#include "console_control.h"
#include "serial_device_names.h"
#include "serial_lock_file.h"
#include "serial_port_trouble.h"
#include "tty_handle.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;
constexpr long LARGEST_PORT_NUMBER = 1000000;
constexpr int LOOK_AGAIN_MS = 250;  // a line that went away is looked for four times a second
constexpr int MAX_PORTS = 4;

// What the layer keeps of each open port, to open it again and to give it back.
struct Port {
    int fd = -1;  // the handle's descriptor; it stays the same through a re-opening
    int access = 0;
    bool gone = false;     // the line went away: the next read waits for it
    bool hasLine = false;  // SetCommState put `line` in force
    termios line = {};
    char szName[32] = "";  // as the program asked for it, for what is said about it
    char szPath[256] = "";
    char szLockFile[256] = "";
};
Port g_ports[MAX_PORTS];

Port* PortOf(HANDLE h)
{
    const int fd = DescriptorFromHandle(h);
    if (fd < 0)
        return nullptr;
    for (Port& port : g_ports)
        if (port.fd == fd)
            return &port;
    return nullptr;
}

Port* FreePort()
{
    for (Port& port : g_ports)
        if (port.fd < 0)
            return &port;
    return nullptr;
}

// The descriptor of an open port that is a tty, or -1.
int TtyOf(HANDLE h)
{
    const Port* port = PortOf(h);
    return port != nullptr && isatty(port->fd) ? port->fd : -1;
}

// Whether an open port is a tty; says so when it is not, since the line
// cannot be set up then.
bool IsSerialLine(const Port* port)
{
    if (port == nullptr)
        return false;
    if (isatty(port->fd))
        return true;
    SayPortTrouble(PortTrouble::NotASerialLine, port->szName, port->szPath);
    return false;
}

// The number in "COMn" or "\\.\COMn" (any letter case, n from 1 without a
// leading zero), or 0 when the name is no such thing.
long ComPortNumber(const char* szName)
{
    if (szName != nullptr && std::strncmp(szName, R"(\\.\)", 4) == 0)
        szName += 4;
    if (szName == nullptr || strncasecmp(szName, "COM", 3) != 0)
        return 0;
    const char* digits = szName + 3;
    if (*digits < '1' || *digits > '9')
        return 0;
    long number = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        number = number * 10 + (*p - '0');
        if (number > LARGEST_PORT_NUMBER)
            return 0;
    }
    return number;
}

bool Exists(const char* szPath)
{
    struct stat status;
    return stat(szPath, &status) == 0;
}

// The device COMn names: the link comn when it leads somewhere, otherwise
// the prefix followed by n-1. szLinkPath receives the link's path either way.
bool SerialDevicePath(long number, char* szPath, char* szLinkPath, std::size_t nPathSize)
{
    const int linkLength = std::snprintf(szLinkPath, nPathSize, "%s/com%ld", COM_LINK_FOLDER, number);
    if (linkLength > 0 && static_cast<std::size_t>(linkLength) < nPathSize && Exists(szLinkPath)) {
        std::memcpy(szPath, szLinkPath, static_cast<std::size_t>(linkLength) + 1);
        return true;
    }
    const int written = std::snprintf(szPath, nPathSize, "%s%ld", SERIAL_DEVICE_PREFIX, number - 1);
    return written > 0 && static_cast<std::size_t>(written) < nPathSize;
}

// A pseudo-terminal keeps its exclusive mode for as long as its far end is
// open, so it is given up with the device, unless another copy of the
// program holds the device.
void GiveUpExclusiveMode(int fd)
{
    if (isatty(fd) && flock(fd, LOCK_EX | LOCK_NB) == 0)
        ioctl(fd, TIOCNXCL);
}

// Closes a device this layer opened.
void CloseDevice(int fd)
{
    GiveUpExclusiveMode(fd);
    close(fd);
}

// What a failed open says about the device.
PortTrouble TroubleOfOpen(int error)
{
    switch (error) {
    case ENOENT:
        return PortTrouble::NoSuchDevice;
    case ENXIO:
    case ENODEV:
    case EIO:
        return PortTrouble::NothingBehind;
    case EACCES:
    case EPERM:
        return PortTrouble::NoRight;
    case EBUSY:
        return PortTrouble::Busy;
    default:
        return PortTrouble::Other;
    }
}

// Opens the port's device, an existing character device, for this process
// alone: flock keeps out another copy of the program, root included, and
// TIOCEXCL any later opener but root. Transfers then wait for their count
// whatever the carrier says. -1 on failure, with its trouble in *pTrouble.
int OpenDevice(const Port& port, PortTrouble* pTrouble)
{
    // Non-blocking so that the open does not wait for a carrier signal.
    const int fd = open(port.szPath, port.access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *pTrouble = TroubleOfOpen(errno);
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
        *pTrouble = PortTrouble::NotASerialLine;
        close(fd);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *pTrouble = PortTrouble::Busy;
        close(fd);
        return -1;
    }
    bool usable = true;
    if (isatty(fd)) {
        termios tio;
        usable = ioctl(fd, TIOCEXCL) == 0 && tcgetattr(fd, &tio) == 0;
        tio.c_cflag |= CLOCAL;
        usable = usable && tcsetattr(fd, TCSANOW, &tio) == 0;
    }
    const int flags = usable ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *pTrouble = PortTrouble::SettingsRefused;
        CloseDevice(fd);
        return -1;
    }
    return fd;
}

// The one line this layer carries, the program's own: 9600 bit/s, 8 data
// bits, no parity, one stop bit, binary, no flow control, no byte dropped or
// replaced, DTR and RTS simply on. Any other record is refused whole rather
// than half carried. The XON/XOFF characters and limits and the error, end
// and event characters have no effect on such a line and are not looked at.
bool IsTheProgramsLine(const DCB& d)
{
    return d.BaudRate == CBR_9600 && d.ByteSize == 8 && d.Parity == NOPARITY && d.StopBits == ONESTOPBIT &&
           d.fBinary && !d.fParity && !d.fOutxCtsFlow && !d.fOutxDsrFlow && d.fDtrControl == DTR_CONTROL_ENABLE &&
           !d.fDsrSensitivity && !d.fOutX && !d.fInX && !d.fErrorChar && !d.fNull &&
           d.fRtsControl == RTS_CONTROL_ENABLE && !d.fAbortOnError;
}

// That line in termios terms: raw, every byte delivered as received, nothing
// echoed, edited or translated; a read waits for at least one byte, no timer.
void MakeTheProgramsLine(termios& tio)
{
    tio.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                     IXANY | IMAXBEL | IUCLC);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | NOFLSH | TOSTOP);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CREAD | CLOCAL | CS8;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
}

bool SameLine(const termios& wanted, const termios& got)
{
    constexpr tcflag_t CFLAGS = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CREAD | CLOCAL;
    return (wanted.c_cflag & CFLAGS) == (got.c_cflag & CFLAGS) && wanted.c_iflag == got.c_iflag &&
           wanted.c_lflag == got.c_lflag && (wanted.c_oflag & OPOST) == (got.c_oflag & OPOST) &&
           cfgetispeed(&wanted) == cfgetispeed(&got) && cfgetospeed(&wanted) == cfgetospeed(&got) &&
           got.c_cc[VMIN] == 1 && got.c_cc[VTIME] == 0;
}

// Raises modem lines. A device with none at all, such as a pseudo-terminal,
// has nothing to raise and succeeds.
bool RaiseModemLines(int fd, int lines)
{
    return ioctl(fd, TIOCMBIS, &lines) == 0 || errno == ENOTTY || errno == EINVAL;
}

// Puts the line in force and reads it back: what did not take is a failure.
bool PutLineInForce(int fd, const termios& line)
{
    termios applied;
    return tcsetattr(fd, TCSANOW, &line) == 0 && tcgetattr(fd, &applied) == 0 && SameLine(line, applied) &&
           RaiseModemLines(fd, TIOCM_DTR | TIOCM_RTS);
}

// The line went away. Its device is closed at once, so that its name is free
// for the adapter when it comes back, while the handle's descriptor stays
// taken (on /dev/null) for the re-opening.
void LetGoOfDeadLine(Port& port)
{
    GiveUpExclusiveMode(port.fd);
    const int placeholder = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (placeholder >= 0) {
        dup3(placeholder, port.fd, O_CLOEXEC);
        close(placeholder);
    }
    port.gone = true;
}

// Waits, with a few wake-ups a second, until the device that went away can
// be opened again under the same name, and opens it as the first time:
// exclusive, with the same line, emptied. An end of the process asked for
// meanwhile is acted on at once.
void OpenAgainWhenBack(Port& port)
{
    for (;;) {
        pollfd endAsked = {ConsoleControlDescriptor(), POLLIN, 0};
        if (poll(&endAsked, 1, LOOK_AGAIN_MS) > 0) {
            RunConsoleControl();
            continue;
        }
        PortTrouble trouble;
        const int fd = OpenDevice(port, &trouble);
        if (fd < 0)
            continue;
        if ((!port.hasLine || PutLineInForce(fd, port.line)) && tcflush(fd, TCIOFLUSH) == 0 &&
            dup3(fd, port.fd, O_CLOEXEC) == port.fd) {
            close(fd);
            port.gone = false;
            return;
        }
        CloseDevice(fd);
    }
}

// Waits until the port has something to give (bytes, or news of a hang-up).
// An end of the process asked for meanwhile is acted on at once.
bool WaitForInput(int fd)
{
    for (;;) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {ConsoleControlDescriptor(), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (waits[1].revents != 0) {
            RunConsoleControl();
            continue;
        }
        return true;
    }
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    Port* slot = FreePort();
    // A serial port exists already, is never shared, and this layer only does blocking transfers.
    if (slot == nullptr || lpFileName == nullptr || dwCreationDisposition != OPEN_EXISTING || dwShareMode != 0 ||
        (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0)
        return INVALID_HANDLE_VALUE;
    Port port;
    std::snprintf(port.szName, sizeof port.szName, "%s", lpFileName);
    const long number = ComPortNumber(lpFileName);
    char szLinkPath[sizeof port.szPath];
    if (number == 0 || !SerialDevicePath(number, port.szPath, szLinkPath, sizeof port.szPath)) {
        SayPortTrouble(PortTrouble::NoSuchPort, port.szName, "");
        return INVALID_HANDLE_VALUE;
    }

    const bool reading = (dwDesiredAccess & GENERIC_READ) != 0;
    const bool writing = (dwDesiredAccess & GENERIC_WRITE) != 0;
    port.access = reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
    pid_t lockOwner = 0;
    if (!TakeSerialLock(port.szPath, port.szLockFile, sizeof port.szLockFile, &lockOwner)) {
        SayPortTrouble(PortTrouble::Busy, port.szName, port.szPath, nullptr, lockOwner);
        return INVALID_HANDLE_VALUE;
    }
    PortTrouble trouble;
    port.fd = OpenDevice(port, &trouble);
    if (port.fd < 0) {
        const bool linkLooked = std::strcmp(szLinkPath, port.szPath) != 0;
        SayPortTrouble(trouble, port.szName, port.szPath, linkLooked ? szLinkPath : nullptr);
        ReleaseSerialLock(port.szLockFile);
        return INVALID_HANDLE_VALUE;
    }
    *slot = port;
    return HandleFromDescriptor(port.fd);
}

BOOL SetupComm(HANDLE hFile, DWORD, DWORD)
{
    // The tty driver sizes its own queues; there is nothing to ask of it.
    return TtyOf(hFile) >= 0;
}

BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    if (!IsSerialLine(PortOf(hFile)) || lpCommTimeouts == nullptr)
        return FALSE;
    // Only "no time-out at all" is carried: every read and write waits for its whole count.
    const COMMTIMEOUTS& cto = *lpCommTimeouts;
    return cto.ReadIntervalTimeout == 0 && cto.ReadTotalTimeoutMultiplier == 0 &&
           cto.ReadTotalTimeoutConstant == 0 && cto.WriteTotalTimeoutMultiplier == 0 &&
           cto.WriteTotalTimeoutConstant == 0;
}

BOOL SetCommState(HANDLE hFile, LPDCB lpDCB)
{
    Port* port = PortOf(hFile);
    termios line;
    if (!IsSerialLine(port) || lpDCB == nullptr || !IsTheProgramsLine(*lpDCB) || tcgetattr(port->fd, &line) != 0)
        return FALSE;
    MakeTheProgramsLine(line);
    if (!PutLineInForce(port->fd, line)) {
        SayPortTrouble(PortTrouble::SettingsRefused, port->szName, port->szPath);
        return FALSE;
    }
    port->line = line;
    port->hasLine = true;
    return TRUE;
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
    return fd >= 0 && dwFunc == SETDTR && RaiseModemLines(fd, TIOCM_DTR);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped)
{
    Port* port = PortOf(hFile);
    DWORD nRead = 0;
    bool failed = port == nullptr || lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0);
    if (!failed && port->gone)
        OpenAgainWhenBack(*port);
    while (!failed && nRead < nNumberOfBytesToRead) {
        if (!WaitForInput(port->fd)) {
            failed = true;
            break;
        }
        const ssize_t n = read(port->fd, static_cast<char*>(lpBuffer) + nRead, nNumberOfBytesToRead - nRead);
        if (n > 0) {
            nRead += static_cast<DWORD>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // 0 is a hang-up (the far end went away); below 0 the line or its device failed.
            LetGoOfDeadLine(*port);
            failed = true;
        }
    }
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = nRead;
    return failed ? FALSE : TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped)
{
    const Port* port = PortOf(hFile);
    DWORD nWritten = 0;
    // A line that went away takes nothing: its descriptor only holds the place for the re-opening.
    bool failed = port == nullptr || port->gone || lpOverlapped != nullptr ||
                  (lpBuffer == nullptr && nNumberOfBytesToWrite > 0);
    while (!failed && nWritten < nNumberOfBytesToWrite) {
        const ssize_t n =
            write(port->fd, static_cast<const char*>(lpBuffer) + nWritten, nNumberOfBytesToWrite - nWritten);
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
    Port* port = PortOf(hObject);
    if (port == nullptr)
        return FALSE;
    CloseDevice(port->fd);
    ReleaseSerialLock(port->szLockFile);
    *port = Port{};
    return TRUE;
}
