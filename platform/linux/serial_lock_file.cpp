#include "serial_lock_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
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

// Whether `user` is in `group`: as their primary group, or as a member in
// the group database.
bool InGroup(uid_t user, gid_t group)
{
    const passwd* account = getpwuid(user);
    if (account == nullptr)
        return false;
    if (account->pw_gid == group)
        return true;
    const struct group* entry = getgrgid(group);
    for (char* const* member = entry != nullptr ? entry->gr_mem : nullptr; member != nullptr && *member != nullptr;
         ++member)
        if (std::strcmp(*member, account->pw_name) == 0)
            return true;
    return false;
}

// Whether `user` may read and write the device by its mode, in the
// kernel's order: its owner's bits for its owner, its group's for the
// group's members, the others' for the rest.
bool MayOpen(uid_t user, const struct stat& device)
{
    const mode_t bits = user == device.st_uid           ? device.st_mode >> 6
                        : InGroup(user, device.st_gid) ? device.st_mode >> 3
                                                        : device.st_mode;
    return (bits & 6) == 6;
}

// Whether process `pid`'s real user is `user`, by the kernel's word in
// /proc (a process's name there cannot forge a line: the kernel escapes its
// line feeds). A process the system does not show us (gone, or hidden by
// /proc's hidepid) is not shown to be the user's.
bool IsProcessOf(pid_t pid, uid_t user)
{
    char szStatus[32];
    std::snprintf(szStatus, sizeof szStatus, "/proc/%d/status", static_cast<int>(pid));
    const int fd = open(szStatus, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[2048];  // the real user comes in its first lines
    std::size_t n = 0;
    ssize_t got;
    while (n < sizeof text - 1 && (got = read(fd, text + n, sizeof text - 1 - n)) > 0)
        n += static_cast<std::size_t>(got);
    close(fd);
    text[n] = '\0';
    const char* line = std::strstr(text, "\nUid:");
    if (line == nullptr)
        return false;
    char* end = nullptr;
    const unsigned long real = std::strtoul(line + 5, &end, 10);
    return end != line + 5 && real == user;
}

// Whether a lock naming a live process is obeyed, and why not.
NotObeyed Judge(const FoundLock& found, const char* szDevice)
{
    if (found.owner == 0)
        return NotObeyed::No;
    struct stat device;
    if (stat(szDevice, &device) != 0 || !MayOpen(found.owner, device))
        return NotObeyed::OwnerCannotOpen;
    return IsProcessOf(found.pid, found.owner) ? NotObeyed::No : NotObeyed::NotOwnersProcess;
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

enum class Outcome { Ours, HeldByOther, Again, NoLockFile, StaleKept };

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
    // Stale, or not obeyed: ours takes its place, and what we got back in exchange must be
    // the very entry judged stale. If it is not (another copy put its own
    // lock there meanwhile), that one is given back its place. Refused (in
    // the sticky lock folder, another user's entry to a user who is not
    // root), the stale lock stays.
    if (renameat2(AT_FDCWD, szOwn, AT_FDCWD, szLock, RENAME_EXCHANGE) != 0)
        return errno == ENOENT ? Outcome::Again : Outcome::StaleKept;
    struct stat gotBack;
    if (lstat(szOwn, &gotBack) == 0 && SameEntry(entry, gotBack)) {
        unlink(szOwn);  // the stale entry, now under our own name
        return Outcome::Ours;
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
    if (outcome == Outcome::Ours) {
        lock.fd = fd;
        return LockTaken::Ours;
    }
    close(fd);
    switch (outcome) {
    case Outcome::StaleKept:
        return LockTaken::StaleKept;  // found: the stale lock
    case Outcome::HeldByOther:
        return LockTaken::Held;  // found.pid: its owner
    case Outcome::NoLockFile:
        found = {};
        return LockTaken::NoLockFile;
    default:
        found = {};
        return LockTaken::Held;  // changing hands faster than we can look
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
