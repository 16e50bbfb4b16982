// The serial port on Linux: a tty through termios.
//
// COMn is COM_LINK_FOLDER/comn when that name exists (a link that a udev
// rule or the administrator makes to any serial device), otherwise
// SERIAL_DEVICE_PREFIX followed by n-1: COM1 is /dev/ttyS0. A comn link that
// leads nowhere (its adapter unplugged, most likely) is an error naming the
// link, not a reason to open some other device.
//
// The port is held by this process alone: flock keeps out another copy of
// the program, root included, TIOCEXCL any later opener but root, and the
// lock file serial programs share (serial_lock_file.h) those that look for
// it. Its line's own settings are kept when it opens and put back when it is
// given back. After its line went away, the port opens again only when that
// same line is back: a device back under its name (a USB adapter plugged in
// again), or a COMn name pointed anew. A pseudo-terminal never comes back
// once its far end has closed; another one that gets its number is someone
// else's and is left alone.
//
// A path is never cut to fit: one past the system's limit (PATH_MAX), given
// or reached through links, is refused as too long, since what its first
// bytes name is some other file. The terminal the program runs in is never
// taken as the tablet's line: raw, exclusive and silent, it would be lost to
// its user, for good if the program were killed. The system's console is
// taken when asked for, and said: no tablet is there.
#include "end_request.h"
#include "opened_device.h"
#include "port_trouble.h"
#include "serial_device_names.h"
#include "serial_lock_file.h"
#include "system/port.h"
#include "termios_line.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/major.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The majors of the pseudo-terminals' near ends (Unix98 ptys).
constexpr unsigned int FIRST_PTY_MAJOR = 136;
constexpr unsigned int LAST_PTY_MAJOR = 143;

// The links COMn's name went through to its device. A link made anew (ln
// -sf, or udev when an adapter comes back) is a new choice of line; it is
// told from the one there before by its inode, its change time and where it
// leads, since a link removed and made again at once may get the same inode.
constexpr int MOST_LINKS = 8;
struct Link {
    dev_t device;
    ino_t inode;
    timespec changed;
    std::uint64_t target;  // a hash of where it leads
    bool operator==(const Link& other) const
    {
        return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec && target == other.target;
    }
};
struct LinkChain {
    int count = 0;
    bool tooLong = false;  // a link leads to a path past the system's limit
    Link links[MOST_LINKS] = {};
    bool operator==(const LinkChain& other) const
    {
        return count == other.count && std::equal(links, links + count, other.links);
    }
};

std::uint64_t Hash(const char* text)
{
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (; *text != '\0'; ++text)
        hash = (hash ^ static_cast<unsigned char>(*text)) * 1099511628211u;
    return hash;
}

// A path too long to show whole, by its first and last bytes around
// "[...]", each end cut between two characters of UTF-8.
void ShortForm(const char* szPath, std::size_t length, char* szShort, std::size_t size)
{
    constexpr std::size_t HEAD = 48, TAIL = 32;
    if (length <= HEAD + TAIL) {
        std::snprintf(szShort, size, "%s", szPath);
        return;
    }
    std::size_t head = HEAD, tail = length - TAIL;
    while (head > 0 && (static_cast<unsigned char>(szPath[head]) & 0xC0) == 0x80)
        --head;
    while (tail < length && (static_cast<unsigned char>(szPath[tail]) & 0xC0) == 0x80)
        ++tail;
    std::snprintf(szShort, size, "%.*s[...]%s", static_cast<int>(head), szPath, szPath + tail);
}

// Which line the port held, to know it when it comes back.
struct LineIdentity {
    bool pseudoTerminal = false;
    LinkChain chain;
};

// What the port keeps of the line it holds, to give it back, and of the
// line it held, to know it again. The give-up undoes only what the open of
// the line it gives up did: each open notes it afresh, in atomics, since a
// signal handler may give the line up.
struct Port {
    std::atomic<int> fd{-1};
    std::atomic<bool> madeExclusive{false};  // our TIOCEXCL made the line exclusive
    termios original = {};                   // the line's settings as they were found
    std::atomic<bool> settingsChanged{false};
    serial_struct serial = {};               // the driver's own, when we asked it for low latency
    std::atomic<bool> lowLatencyAsked{false};
    std::int32_t nId = 0;          // COMn; 0 for a device named by its path
    char szName[PATH_MAX] = "";    // how the messages name the port: "COM3", or that path
    char szPath[PATH_MAX] = "";    // the name COMn gave: the comn link or the prefixed device
    char szDevice[PATH_MAX] = "";  // the device it led to
    LineIdentity held;
    bool again = false;            // opening the port after its line went away
    PortTrouble lastSaid = PortTrouble::Other;
    bool saidSinceOpen = false;    // whether lastSaid was said since the port was last open
    SerialLock lock;
    bool staleLockKept = false;    // opened without a lock file: a stale lock we may not replace has its name
    FoundLock foundLock;           // the lock file found under its name: a stale one's process, or one not obeyed
    bool console = false;          // the device opened is the system's console
    int pathLength = 0;            // the length of a path given past the system's limit, refused; else 0
    // WaitForPortInput has just seen the line readable: the read that
    // follows need not wait on it again (one system call less a report).
    bool inputSeen = false;
};
Port g_port;

// What an open or set-up step found wrong, to be said.
struct Trouble {
    PortTrouble what = PortTrouble::Other;
    const char* szPath = "";
    const char* szOther = nullptr;
    int number = 0;  // the process holding the lock, or the path's length
    int error = 0;
};

// Said each time the port is opened anew; while it is waited for after its
// line went away, said only when the reason changes.
void Say(const Trouble& t)
{
    if (g_port.again && g_port.saidSinceOpen && t.what == g_port.lastSaid)
        return;
    g_port.lastSaid = t.what;
    g_port.saidSinceOpen = true;
    SayPortTrouble(t.what, g_port.szName, g_port.nId == 0, t.szPath, t.szOther, t.number, t.error);
}

bool IsPseudoTerminal(dev_t device)
{
    return major(device) >= FIRST_PTY_MAJOR && major(device) <= LAST_PTY_MAJOR;
}

// The links `szPath` goes through, following them one by one as the open
// will. A link whose target, read whole or put after its folder, does not
// fit a path marks the chain too long, and ends it.
LinkChain LinksOf(const char* szPath)
{
    LinkChain chain;
    char szAt[PATH_MAX];
    std::snprintf(szAt, sizeof szAt, "%s", szPath);  // szPath fits: it is one of g_port's
    struct stat entry;
    while (chain.count < MOST_LINKS && lstat(szAt, &entry) == 0 && S_ISLNK(entry.st_mode)) {
        char szTarget[PATH_MAX + 1];
        const ssize_t n = readlink(szAt, szTarget, PATH_MAX);
        if (n <= 0)
            break;
        // A relative target is relative to the link's own folder.
        const char* slash = std::strrchr(szAt, '/');
        const std::size_t folder = szTarget[0] == '/' || slash == nullptr ? 0 : slash - szAt + 1;
        if (n == PATH_MAX || folder + static_cast<std::size_t>(n) >= sizeof szAt) {
            chain.tooLong = true;
            break;
        }
        szTarget[n] = '\0';
        chain.links[chain.count++] = {entry.st_dev, entry.st_ino, entry.st_ctim, Hash(szTarget)};
        std::memcpy(szAt + folder, szTarget, static_cast<std::size_t>(n) + 1);
    }
    return chain;
}

// The name COMn gives, into g_port.szPath: the comn link (szLink) when that
// name exists, else the prefixed device. A device named by its path is that
// path. And the links it goes through.
void FindComName(char* szLink, std::size_t nLinkSize, LineIdentity& line)
{
    const int n = static_cast<int>(g_port.nId);
    szLink[0] = '\0';
    if (n > 0) {
        std::snprintf(szLink, nLinkSize, "%s/com%d", COM_LINK_FOLDER, n);
        struct stat entry;
        if (lstat(szLink, &entry) == 0)
            std::snprintf(g_port.szPath, sizeof g_port.szPath, "%s", szLink);
        else  // n - 1 cannot overflow: n is at least 1 here
            std::snprintf(g_port.szPath, sizeof g_port.szPath, "%s%d", SERIAL_DEVICE_PREFIX, n - 1);
    }
    line.chain = LinksOf(g_port.szPath);
}

// Where COMn's name leads, into g_port.szDevice. False, with the trouble,
// when it leads nowhere.
bool FindDevice(const char* szLink, bool throughLink, Trouble& trouble)
{
    if (realpath(g_port.szPath, g_port.szDevice) != nullptr)
        return true;
    const int error = errno;
    std::snprintf(g_port.szDevice, sizeof g_port.szDevice, "%s", g_port.szPath);  // as long as szPath
    static char szTarget[PATH_MAX + 1];
    const ssize_t n = throughLink && error == ENOENT ? readlink(g_port.szPath, szTarget, PATH_MAX) : 0;
    struct stat entry;
    // Too long where the links lead, not in the name itself (a part of it past the limit of a file's name).
    const bool leadsTooFar = error == ENAMETOOLONG && lstat(g_port.szPath, &entry) == 0;
    if (leadsTooFar || n == PATH_MAX) {
        trouble = {PortTrouble::LeadsTooFar, g_port.szPath};
    } else if (error != ENOENT) {
        trouble = {PortTrouble::Other, g_port.szPath, nullptr, 0, error};
    } else if (throughLink) {
        szTarget[n > 0 ? n : 0] = '\0';
        trouble = {PortTrouble::LinkLeadsNowhere, g_port.szPath, szTarget};
    } else {
        const bool linkLooked = szLink[0] != '\0' && std::strcmp(szLink, g_port.szPath) != 0;
        trouble = {PortTrouble::NoSuchDevice, g_port.szPath, linkLooked ? szLink : nullptr};
    }
    return false;
}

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
    case EISDIR:
        return PortTrouble::NotASerialLine;
    default:
        return PortTrouble::Other;
    }
}

// Gives up a device OpenDevice had opened, as it was found: what this open
// changed put back (its driver's latency, its line's settings, its
// exclusive mode), and its lock file removed. A line this open did not make
// exclusive is left so: another program holds it that way, and root, whom
// the hold does not keep out, must not clear it on its way out. Only atomics
// and system calls: the end's watchdog may call it from a signal handler.
void GiveUpDevice(int fd)
{
    if (g_port.lowLatencyAsked.exchange(false))
        ioctl(fd, TIOCSSERIAL, &g_port.serial);
    if (g_port.settingsChanged.exchange(false))
        tcsetattr(fd, TCSANOW, &g_port.original);
    if (g_port.madeExclusive.exchange(false))
        ioctl(fd, TIOCNXCL);
    close(fd);
    ReleaseSerialLock(g_port.lock);
}

// Makes the line exclusive: no later opener but root gets in. A line found
// exclusive already is another program's hold (root passes it): it stays
// as it is, and is not ours to clear.
bool MakeExclusive(int fd)
{
    int already = 0;
    if (ioctl(fd, TIOCGEXCL, &already) == 0 && already != 0)
        return true;
    if (ioctl(fd, TIOCEXCL) != 0)
        return false;
    g_port.madeExclusive = true;
    return true;
}

// A USB adapter's driver may hold what it receives for a while before
// passing it on (the most common one, up to 16 ms by default: more than two
// reports); asked for low latency, it passes it on at once (that one's timer
// goes down to 1 ms). A driver that has no such setting, or refuses it, is
// no matter.
void AskForLowLatency(int fd)
{
    serial_struct serial;
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY) != 0)
        return;
    g_port.serial = serial;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (ioctl(fd, TIOCSSERIAL, &serial) == 0)
        g_port.lowLatencyAsked = true;
}

// The controlling terminal's device, by the kernel's word in /proc; 0 when
// the process has none.
dev_t ControllingTerminal()
{
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    char text[512];
    const ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0)
        close(fd);
    text[n > 0 ? n : 0] = '\0';
    // The fields after the program's name, which may hold anything but ends at the last ')':
    // state, parent, process group, session, then the terminal.
    const char* name = std::strrchr(text, ')');
    unsigned int terminal = 0;
    if (name == nullptr || std::sscanf(name + 1, " %*c %*d %*d %*d %u", &terminal) != 1)
        return 0;
    return makedev((terminal >> 8) & 0xFFF, (terminal & 0xFF) | ((terminal >> 12) & 0xFFF00));
}

// Whether `device` is the terminal the program runs in: its controlling
// terminal (/dev/tty, or that terminal under its own name), or the
// terminal of one of its standard streams. The dialogue is read and written
// there, and a process started away from its terminal (setsid) still has
// it as its streams.
bool IsOwnTerminal(dev_t device)
{
    const dev_t controlling = ControllingTerminal();
    if (controlling != 0 && (device == controlling || device == makedev(TTYAUX_MAJOR, 0)))
        return true;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        struct stat stream;
        if (isatty(fd) && fstat(fd, &stream) == 0 && S_ISCHR(stream.st_mode) && stream.st_rdev == device)
            return true;
    }
    return false;
}

// The device number in a file of the kernel's (sysfs: "major:minor"), or 0.
dev_t DeviceNumberIn(const char* szFile)
{
    const int fd = open(szFile, O_RDONLY | O_CLOEXEC);
    char text[32];
    const ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0)
        close(fd);
    text[n > 0 ? n : 0] = '\0';
    unsigned int major = 0, minor = 0;
    return std::sscanf(text, "%u:%u", &major, &minor) == 2 ? makedev(major, minor) : 0;
}

// Whether `device` is one of the system's consoles, where the kernel writes
// its messages: /dev/console itself, or a terminal the kernel lists in
// /sys/class/tty/console/active ("tty0 ttyS0"), known by its number there.
bool IsConsole(dev_t device)
{
    if (device == makedev(TTYAUX_MAJOR, 1))
        return true;
    const int fd = open("/sys/class/tty/console/active", O_RDONLY | O_CLOEXEC);
    char names[256];
    const ssize_t n = fd >= 0 ? read(fd, names, sizeof names - 1) : -1;
    if (fd >= 0)
        close(fd);
    names[n > 0 ? n : 0] = '\0';
    for (char* name = std::strtok(names, " \n"); name != nullptr; name = std::strtok(nullptr, " \n")) {
        if (std::strchr(name, '/') != nullptr || name[0] == '.')
            continue;
        char szDev[64];
        std::snprintf(szDev, sizeof szDev, "/sys/class/tty/%s/dev", name);
        if (DeviceNumberIn(szDev) == device)
            return true;
    }
    return false;
}

// Opens g_port.szDevice, through COMn's name, for this process alone, and
// keeps its line's settings. -1, with the trouble, when it cannot be had.
int OpenDevice(Trouble& trouble, dev_t& device)
{
    // The program's own terminal is left before anything is done to it, its lock file included.
    struct stat named;
    if (stat(g_port.szDevice, &named) == 0 && S_ISCHR(named.st_mode) && IsOwnTerminal(named.st_rdev)) {
        trouble = {PortTrouble::OwnTerminal, g_port.szPath};
        return -1;
    }
    const LockTaken lock = TakeSerialLock(g_port.szDevice, g_port.lock, g_port.foundLock);
    if (lock == LockTaken::Held) {
        trouble = {PortTrouble::Busy, g_port.szPath, nullptr, g_port.foundLock.pid};
        return -1;
    }
    // Said once the port is open: the line is then held without a lock file.
    g_port.staleLockKept = lock == LockTaken::StaleKept;
    // Non-blocking, so that the open does not wait for a carrier signal.
    const int fd = open(g_port.szPath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        trouble = {TroubleOfOpen(errno), g_port.szPath, nullptr, 0, errno};
        ReleaseSerialLock(g_port.lock);
        return -1;
    }
    // Nothing done to this line yet: nothing to undo if it is given up now.
    g_port.madeExclusive = false;
    g_port.settingsChanged = false;
    g_port.lowLatencyAsked = false;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode)) {
        trouble = {PortTrouble::NotASerialLine, g_port.szPath};
        GiveUpDevice(fd);
        return -1;
    }
    // The lock names the device the name led to a moment ago: it must be the one opened.
    if (stat(g_port.szDevice, &named) != 0 || named.st_rdev != opened.st_rdev) {
        trouble = {PortTrouble::NoSuchDevice, g_port.szPath};
        GiveUpDevice(fd);
        return -1;
    }
    if (IsOwnTerminal(opened.st_rdev)) {
        trouble = {PortTrouble::OwnTerminal, g_port.szPath};
        GiveUpDevice(fd);
        return -1;
    }
    g_port.console = IsConsole(opened.st_rdev);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        trouble = {PortTrouble::Busy, g_port.szPath};
        GiveUpDevice(fd);
        return -1;
    }
    bool usable = true;
    if (isatty(fd)) {
        termios tio;
        usable = MakeExclusive(fd) && tcgetattr(fd, &tio) == 0;
        if (usable) {
            g_port.original = tio;
            // Transfers then wait for their count whatever the carrier says.
            tio.c_cflag |= CLOCAL;
            usable = tcsetattr(fd, TCSANOW, &tio) == 0;
            // From here on the set-up changes the settings too: the give-up puts them back.
            g_port.settingsChanged = usable;
        }
        if (usable)
            AskForLowLatency(fd);
    }
    const int flags = usable ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        trouble = {PortTrouble::SettingsRefused, g_port.szPath};
        GiveUpDevice(fd);
        return -1;
    }
    device = opened.st_rdev;
    return fd;
}

// Opens the port: the first time, or again once its line is back.
bool Open(bool again)
{
    g_port.again = again;
    if (g_port.pathLength > 0) {
        Say({PortTrouble::PathTooLong, "", nullptr, g_port.pathLength});
        return false;
    }
    if (g_port.nId < 0 || (g_port.nId == 0 && g_port.szPath[0] == '\0')) {
        Say({PortTrouble::NoSuchPort});
        return false;
    }
    char szLink[PATH_MAX];
    LineIdentity line;
    Trouble trouble;
    FindComName(szLink, sizeof szLink, line);
    if (line.chain.tooLong) {
        Say({PortTrouble::LeadsTooFar, g_port.szPath});
        return false;
    }
    if (!FindDevice(szLink, line.chain.count > 0, trouble)) {
        Say(trouble);
        return false;
    }
    if (again && g_port.held.pseudoTerminal && line.chain == g_port.held.chain) {
        // Only a name that is a link can be pointed at the tablet's new line.
        Say({PortTrouble::NotTheSameLine, g_port.szDevice, line.chain.count > 0 ? g_port.szPath : nullptr});
        return false;
    }
    dev_t device = 0;
    const int fd = OpenDevice(trouble, device);
    if (fd < 0) {
        Say(trouble);
        return false;
    }
    line.pseudoTerminal = IsPseudoTerminal(device);
    g_port.held = line;
    g_port.fd = fd;
    return true;
}

// Raises modem lines. A device with none at all, such as a pseudo-terminal,
// has nothing to raise and succeeds.
bool RaiseModemLines(int fd, int lines)
{
    return ioctl(fd, TIOCMBIS, &lines) == 0 || errno == ENOTTY || errno == EINVAL;
}

// Waits until the port has something to give (bytes, or news of a hang-up);
// false when an end of the program is asked for first.
bool WaitForInput(int fd)
{
    for (;;) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {EndRequestDescriptor(), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        return waits[1].revents == 0;
    }
}

}  // namespace

bool OpenPort(std::int32_t nId)
{
    g_port.nId = nId;
    g_port.pathLength = 0;
    std::snprintf(g_port.szName, sizeof g_port.szName, "COM%d", static_cast<int>(nId));
    g_port.szPath[0] = '\0';
    g_port.held = {};
    g_port.saidSinceOpen = false;
    return Open(false);
}

bool OpenPortAt(const char* szDevice)
{
    g_port.nId = 0;
    g_port.pathLength = 0;
    const std::size_t length = std::strlen(szDevice);
    if (length < sizeof g_port.szPath) {
        std::memcpy(g_port.szName, szDevice, length + 1);
        std::memcpy(g_port.szPath, szDevice, length + 1);
    } else {
        // Refused whole; the messages name it by its first and last bytes.
        g_port.pathLength = length > INT_MAX ? INT_MAX : static_cast<int>(length);
        ShortForm(szDevice, length, g_port.szName, sizeof g_port.szName);
        g_port.szPath[0] = '\0';
    }
    g_port.held = {};
    g_port.saidSinceOpen = false;
    return Open(false);
}

bool OpenPortAgain()
{
    return Open(true);
}

const char* ExampleDeviceName()
{
    return "/dev/ttyUSB0";  // a USB serial adapter, as most tablets are plugged in today
}

bool SetUpPort(const LineSettings& line)
{
    const int fd = g_port.fd;
    termios tio, applied;
    if (fd < 0 || !isatty(fd)) {
        Say({PortTrouble::NotASerialLine, g_port.szPath});
        return false;
    }
    termios before;
    if (tcgetattr(fd, &before) != 0) {
        Say({PortTrouble::SettingsRefused, g_port.szPath});
        return false;
    }
    // Put in force and read back: what did not take is a refusal, and the line is left as it was.
    tio = before;
    if (!MakeLine(line, tio) || tcsetattr(fd, TCSANOW, &tio) != 0 || tcgetattr(fd, &applied) != 0 ||
        !SameLine(tio, applied) || !RaiseModemLines(fd, TIOCM_DTR | TIOCM_RTS)) {
        tcsetattr(fd, TCSANOW, &before);
        Say({PortTrouble::SettingsRefused, g_port.szPath});
        return false;
    }
    SayPortOpened(g_port.szName, g_port.szPath, g_port.szDevice, g_port.again);
    if (g_port.console)
        SayConsole(g_port.szName, g_port.szPath);
    if (g_port.foundLock.notObeyed != NotObeyed::No)
        SayLockNotObeyed(g_port.szName, g_port.lock.szPath, g_port.foundLock, g_port.szDevice);
    if (g_port.staleLockKept && g_port.foundLock.notObeyed != NotObeyed::No)
        SayLockNotObeyedKept(g_port.szName, g_port.lock.szPath);
    else if (g_port.staleLockKept)
        SayStaleLockKept(g_port.szName, g_port.lock.szPath, g_port.foundLock.pid);
    g_port.saidSinceOpen = false;
    return true;
}

void EmptyPort()
{
    tcflush(g_port.fd, TCIOFLUSH);
}

void RaiseDtr()
{
    RaiseModemLines(g_port.fd, TIOCM_DTR);
}

bool WaitForPortInput(std::uint32_t milliseconds)
{
    pollfd waits[2] = {{g_port.fd, POLLIN, 0}, {EndRequestDescriptor(), POLLIN, 0}};
    const int ready = poll(waits, 2, static_cast<int>(milliseconds));
    g_port.inputSeen = ready > 0 && waits[0].revents != 0 && waits[1].revents == 0;
    return ready != 0;
}

bool ReadPort(void* buffer, std::uint32_t nWanted, std::uint32_t* pnRead)
{
    const int fd = g_port.fd;
    std::uint32_t nRead = 0;
    bool failed = fd < 0;
    bool readable = g_port.inputSeen;  // a read of what is there does not block
    g_port.inputSeen = false;
    while (!failed && nRead < nWanted) {
        if (!readable && !WaitForInput(fd)) {
            failed = true;
            break;
        }
        readable = false;
        const ssize_t n = read(fd, static_cast<char*>(buffer) + nRead, nWanted - nRead);
        if (n > 0)
            nRead += static_cast<std::uint32_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            failed = true;  // 0 is a hang-up (the far end went away); below 0 the line or its device failed
    }
    *pnRead = nRead;
    return !failed;
}

bool WritePort(const void* buffer, std::uint32_t nBytes, std::uint32_t* pnWritten)
{
    const int fd = g_port.fd;
    std::uint32_t nWritten = 0;
    bool failed = fd < 0;
    while (!failed && nWritten < nBytes) {
        const ssize_t n = write(fd, static_cast<const char*>(buffer) + nWritten, nBytes - nWritten);
        if (n > 0)
            nWritten += static_cast<std::uint32_t>(n);
        else if (!(n < 0 && errno == EINTR))
            failed = true;
    }
    *pnWritten = nWritten;
    return !failed;
}

void ClosePort()
{
    // Taken, not read: the end's watchdog may give the port back from a
    // signal handler while the program does. System calls only from here.
    const int fd = g_port.fd.exchange(-1);
    if (fd >= 0)
        GiveUpDevice(fd);
    else
        ReleaseSerialLock(g_port.lock);
}

const char* OpenedDevice()
{
    return g_port.szDevice;
}
