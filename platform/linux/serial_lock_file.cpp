#include "serial_lock_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr const char* LOCK_FOLDER = "/var/lock";
constexpr std::size_t LONGEST_NAME = 200;  // device names are short; a longer one gets no lock file
constexpr off_t LARGEST_LOCK_FILE = 64;    // ten digits and a line feed, or a binary process id
constexpr int TAKE_OVER_ATTEMPTS = 8;      // a lock changing hands faster than this is held by someone

bool SameEntry(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsAlive(pid_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// Whether these bytes are a process id as text: blanks, digits, and a line
// feed at most, in that order, with at least one digit.
bool IsPidText(const char* text, std::size_t n)
{
    std::size_t i = 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::size_t digits = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        ++digits;
    if (i < n && text[i] == '\n')
        ++i;
    return digits > 0 && i == n;
}

// The process a regular lock file of sane size names, or 0, and the file's
// owner. It is opened without following a link and without blocking, and
// read only when it is still the entry lstat saw; its owner is the opened
// file's. Four bytes are the older binary form only when they are not a
// process id as text ("301\n" is the live process 301).
FoundLock ReadLock(const char* szLock, const struct stat& entry)
{
    FoundLock found;
    if (!S_ISREG(entry.st_mode) || entry.st_size > LARGEST_LOCK_FILE)
        return found;
    const int fd = open(szLock, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return found;
    struct stat opened;
    char text[LARGEST_LOCK_FILE + 1] = {};
    ssize_t n = -1;
    if (fstat(fd, &opened) == 0 && SameEntry(opened, entry)) {
        found.owner = opened.st_uid;
        n = read(fd, text, LARGEST_LOCK_FILE);
    }
    close(fd);
    if (n == static_cast<ssize_t>(sizeof(int)) && !IsPidText(text, sizeof(int))) {  // the older binary form
        int binary;
        std::memcpy(&binary, text, sizeof binary);
        found.pid = binary > 0 ? binary : 0;
        return found;
    }
    if (n <= 0)
        return found;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    found.pid = end != text && pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
    return found;
}

// A process's credentials, by the kernel's word in /proc (a process's name
// there cannot forge a line: the kernel escapes its line feeds): its real
// user, and the user, group and supplementary groups the kernel checks a
// file's access against.
constexpr int MOST_GROUPS = 64;
struct Credentials {
    uid_t realUser = 0;
    uid_t user = 0;
    gid_t group = 0;
    int groupCount = 0;
    gid_t groups[MOST_GROUPS] = {};
};

// The fourth of a /proc status line's numbers ("Uid:\treal\teffective\tsaved\tfilesystem"),
// and its first.
bool StatusIds(const char* text, const char* szKey, unsigned long& first, unsigned long& filesystem)
{
    const char* line = std::strstr(text, szKey);
    if (line == nullptr)
        return false;
    const char* p = line + std::strlen(szKey);
    unsigned long ids[4];
    for (unsigned long& id : ids) {
        char* end = nullptr;
        id = std::strtoul(p, &end, 10);
        if (end == p)
            return false;
        p = end;
    }
    first = ids[0];
    filesystem = ids[3];
    return true;
}

// A process the system does not show us (gone, or hidden by /proc's
// hidepid) has no credentials to go by.
bool CredentialsOf(pid_t pid, Credentials& credentials)
{
    char szStatus[32];
    std::snprintf(szStatus, sizeof szStatus, "/proc/%d/status", static_cast<int>(pid));
    const int fd = open(szStatus, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[4096];  // the credentials come in its first lines
    std::size_t n = 0;
    ssize_t got;
    while (n < sizeof text - 1 && (got = read(fd, text + n, sizeof text - 1 - n)) > 0)
        n += static_cast<std::size_t>(got);
    close(fd);
    text[n] = '\0';
    unsigned long realUser = 0, user = 0, realGroup = 0, group = 0;
    if (!StatusIds(text, "\nUid:", realUser, user) || !StatusIds(text, "\nGid:", realGroup, group))
        return false;
    credentials.realUser = static_cast<uid_t>(realUser);
    credentials.user = static_cast<uid_t>(user);
    credentials.group = static_cast<gid_t>(group);
    credentials.groupCount = 0;
    if (const char* line = std::strstr(text, "\nGroups:")) {
        const char* p = line + 8;
        for (;;) {
            char* end = nullptr;
            const unsigned long id = std::strtoul(p, &end, 10);
            if (end == p || *p == '\n' || credentials.groupCount == MOST_GROUPS)
                break;
            credentials.groups[credentials.groupCount++] = static_cast<gid_t>(id);
            p = end;
        }
    }
    return true;
}

// Whether the process may read and write the device by its own
// credentials and the device's mode, in the kernel's order: the owner's
// bits for its owner, the group's for a member of its group (its own group
// or a supplementary one), the others' for the rest. A device with an
// access control list (udev's uaccess gives one to the user at the seat)
// lets more in than its mode says: the process is then taken to be one of
// them.
bool MayOpen(const Credentials& process, const char* szDevice, const struct stat& device)
{
    if (getxattr(szDevice, "system.posix_acl_access", nullptr, 0) > 0)
        return true;
    if (process.user == 0)
        return true;
    const bool inGroup = process.group == device.st_gid ||
                         std::find(process.groups, process.groups + process.groupCount, device.st_gid) !=
                             process.groups + process.groupCount;
    const mode_t bits = process.user == device.st_uid ? device.st_mode >> 6
                        : inGroup                      ? device.st_mode >> 3
                                                       : device.st_mode;
    return (bits & 6) == 6;
}

// Whether a lock naming a live process is obeyed, and why not: root's is,
// and so is one whose process is its owner's and may open the device by
// its own credentials.
NotObeyed Judge(const FoundLock& found, const char* szDevice)
{
    if (found.owner == 0)
        return NotObeyed::No;
    Credentials process;
    if (!CredentialsOf(found.pid, process) || process.realUser != found.owner)
        return NotObeyed::NotOwnersProcess;
    struct stat device;
    if (stat(szDevice, &device) != 0 || !MayOpen(process, szDevice, device))
        return NotObeyed::OwnerCannotOpen;
    return NotObeyed::No;
}

// The lock file under szLock, judged: whether it keeps the line from us
// (a live process, and a claim we obey), and what was found.
bool Holds(const char* szLock, const struct stat& entry, const char* szDevice, FoundLock& found)
{
    found = ReadLock(szLock, entry);
    if (!IsAlive(found.pid))
        return false;
    found.notObeyed = Judge(found, szDevice);
    return found.notObeyed == NotObeyed::No;
}

// Our lock file, written under a name of our own in the folder; -1 when the
// folder cannot be written.
int WriteOwnLockFile(const char* szOwn)
{
    unlink(szOwn);  // left by an earlier process of the same id, or put there for us: not ours to trust
    const int fd = open(szOwn, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    if (write(fd, text, length) != length) {
        close(fd);
        unlink(szOwn);
        return -1;
    }
    return fd;
}

enum class Outcome { Ours, TookOver, HeldByOther, Again, NoLockFile, StaleKept, LiveKept };

// One attempt at putting our lock file (under szOwn) in place of szLock,
// the lock of szDevice.
Outcome PutInPlace(const char* szOwn, const char* szLock, const char* szDevice, FoundLock& found)
{
    found = {};
    if (link(szOwn, szLock) == 0)
        return Outcome::Ours;
    if (errno != EEXIST)
        return Outcome::NoLockFile;
    struct stat entry;
    if (lstat(szLock, &entry) != 0)
        return Outcome::Again;  // gone meanwhile
    if (S_ISDIR(entry.st_mode))
        return Outcome::NoLockFile;
    if (Holds(szLock, entry, szDevice, found))
        return Outcome::HeldByOther;
    // A lock naming a live process is never removed nor replaced, even one
    // not obeyed: the line is then taken without a lock file.
    if (IsAlive(found.pid))
        return Outcome::LiveKept;
    // Stale: ours takes its place, and what we got back in exchange must be
    // the very entry judged stale. If it is not (another copy put its own
    // lock there meanwhile), that one is given back its place. Refused (in
    // the sticky lock folder, another user's entry to a user who is not
    // root), the stale lock stays.
    if (renameat2(AT_FDCWD, szOwn, AT_FDCWD, szLock, RENAME_EXCHANGE) != 0)
        return errno == ENOENT ? Outcome::Again : Outcome::StaleKept;
    struct stat gotBack;
    if (lstat(szOwn, &gotBack) == 0 && SameEntry(entry, gotBack)) {
        unlink(szOwn);  // the stale entry, now under our own name
        return Outcome::TookOver;
    }
    renameat2(AT_FDCWD, szOwn, AT_FDCWD, szLock, RENAME_EXCHANGE);
    return Outcome::Again;
}

}  // namespace

LockTaken TakeSerialLock(const char* szDevice, SerialLock& lock, FoundLock& found)
{
    lock.szPath[0] = '\0';
    lock.fd = -1;
    found = {};
    const char* slash = std::strrchr(szDevice, '/');
    const char* name = slash != nullptr ? slash + 1 : szDevice;
    if (std::strlen(name) > LONGEST_NAME)
        return LockTaken::NoLockFile;
    char szOwn[sizeof lock.szPath + 16];
    std::snprintf(lock.szPath, sizeof lock.szPath, "%s/LCK..%s", LOCK_FOLDER, name);
    std::snprintf(szOwn, sizeof szOwn, "%s/.LCK..%s.%d", LOCK_FOLDER, name, static_cast<int>(getpid()));

    const int fd = WriteOwnLockFile(szOwn);
    if (fd < 0) {
        // No lock folder to write in: only a live owner we obey keeps us out.
        struct stat entry;
        return lstat(lock.szPath, &entry) == 0 && Holds(lock.szPath, entry, szDevice, found) ? LockTaken::Held
                                                                                            : LockTaken::NoLockFile;
    }
    Outcome outcome = Outcome::Again;
    for (int attempt = 0; attempt < TAKE_OVER_ATTEMPTS && outcome == Outcome::Again; ++attempt)
        outcome = PutInPlace(szOwn, lock.szPath, szDevice, found);
    unlink(szOwn);  // our file stays under the lock's name alone
    if (outcome == Outcome::Ours || outcome == Outcome::TookOver) {
        lock.fd = fd;
        return outcome == Outcome::TookOver ? LockTaken::TakenOver : LockTaken::Ours;
    }
    close(fd);
    switch (outcome) {
    case Outcome::StaleKept:
    case Outcome::LiveKept:
        return LockTaken::StaleKept;  // found: the lock left in place
    case Outcome::HeldByOther:
        return LockTaken::Held;  // found.pid: its owner
    default:
        // No folder to write in, or a lock changing hands faster than we can
        // look (anyone may write in the folder): flock and the exclusive
        // hold still keep other copies out.
        found = {};
        return LockTaken::NoLockFile;
    }
}

void ReleaseSerialLock(SerialLock& lock)
{
    // Taken, not read: a signal handler may give the lock back while the program does.
    const int fd = lock.fd.exchange(-1);
    if (fd < 0)
        return;
    struct stat ours, named;
    if (fstat(fd, &ours) == 0 && lstat(lock.szPath, &named) == 0 && SameEntry(ours, named))
        unlink(lock.szPath);
    close(fd);
}
