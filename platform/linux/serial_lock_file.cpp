#include "serial_lock_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* LOCK_FOLDER = "/var/lock";

// The process id a lock file names, or 0 when it names none that can be read.
pid_t OwnerOf(const char* szLockFile)
{
    const int fd = open(szLockFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[32] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool IsAlive(pid_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// The lock file's content for this process: its id as ten characters and a line feed.
// Whether the lock may be taken although its file is there: only when no
// live process owns it. A live owner is given back in *pnOwner.
bool MayTakeOver(const char* szLock, pid_t* pnOwner)
{
    const pid_t owner = OwnerOf(szLock);
    if (!IsAlive(owner))
        return true;
    *pnOwner = owner;
    return false;
}

bool WriteOwnLockFile(const char* szPath)
{
    const int fd = open(szPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    const bool written = write(fd, text, length) == length;
    close(fd);
    if (!written)
        unlink(szPath);
    return written;
}

}  // namespace

bool TakeSerialLock(const char* szDevicePath, char* szLockFile, std::size_t nLockFileSize, pid_t* pnOwner)
{
    szLockFile[0] = '\0';
    *pnOwner = 0;
    // The device itself names the lock, whatever link led to it.
    char szDevice[PATH_MAX];
    const char* device = realpath(szDevicePath, szDevice) != nullptr ? szDevice : szDevicePath;
    const char* slash = std::strrchr(device, '/');
    const char* name = slash != nullptr ? slash + 1 : device;

    constexpr std::size_t LONGEST_NAME = 200;  // device names are short; a longer one gets no lock file
    if (std::strlen(name) > LONGEST_NAME)
        return true;
    char szLock[LONGEST_NAME + 32];
    char szOwn[LONGEST_NAME + 48];
    const int lockLength = std::snprintf(szLock, sizeof szLock, "%s/LCK..%.200s", LOCK_FOLDER, name);
    std::snprintf(szOwn, sizeof szOwn, "%s/.LCK..%.200s.%d", LOCK_FOLDER, name, static_cast<int>(getpid()));
    if (static_cast<std::size_t>(lockLength) >= nLockFileSize)
        return MayTakeOver(szLock, pnOwner);

    // Written aside first, then linked into place: nobody ever reads a lock file half written.
    unlink(szOwn);
    if (!WriteOwnLockFile(szOwn))
        return MayTakeOver(szLock, pnOwner);  // no lock folder to write in: only a live owner keeps us out
    int linkError = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        linkError = link(szOwn, szLock) == 0 ? 0 : errno;
        if (linkError != EEXIST || IsAlive(OwnerOf(szLock)))
            break;
        unlink(szLock);  // its process is gone: take it over
    }
    unlink(szOwn);
    if (linkError == 0) {
        std::memcpy(szLockFile, szLock, static_cast<std::size_t>(lockLength) + 1);
        return true;
    }
    return MayTakeOver(szLock, pnOwner);
}

void ReleaseSerialLock(char* szLockFile)
{
    if (szLockFile[0] != '\0' && OwnerOf(szLockFile) == getpid())
        unlink(szLockFile);
    szLockFile[0] = '\0';
}
