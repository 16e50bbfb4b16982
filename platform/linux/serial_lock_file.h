// The lock file that serial programs on Linux share to keep off a line that
// another one is using: /var/lock/LCK..NAME, NAME the base name of the
// device, holding the owner's process id as ten characters and a line feed.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Takes the lock of the device that szDevicePath leads to. A lock file whose
// process is gone is taken over. False when a live process, this one
// included, holds it; *pnOwner is then that process. When the lock folder cannot be written, the device is
// taken without a lock file. szLockFile receives the path of the file made,
// or an empty text when none was.
bool TakeSerialLock(const char* szDevicePath, char* szLockFile, std::size_t nLockFileSize, pid_t* pnOwner);

// Removes the lock file taken, if it still names this process, and empties szLockFile.
void ReleaseSerialLock(char* szLockFile);
