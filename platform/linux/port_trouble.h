// What the Linux port says on standard error, in one French line that names
// the device: why it did not open or set up, or that it opened, and what it
// found there that the user should know (a lock file not obeyed, the
// system's console). Standard output is the program's dialogue and stays as
// it is. Like the dialogue, the lines go through Say, in the user's encoding.
#pragma once

#include "serial_lock_file.h"

enum class PortTrouble {
    NoSuchPort,        // a COM number that is 0 or negative
    NoSuchDevice,      // nothing under either name
    LinkLeadsNowhere,  // the comn link is there, but what it names is not (its adapter unplugged, most likely)
    NothingBehind,     // the device node exists, but no line answers behind it
    NoRight,           // the user may not open the device
    Busy,              // another program holds the line
    NotASerialLine,    // a file, a folder, or a device that takes no line settings
    SettingsRefused,   // the line did not take its settings
    NotTheSameLine,    // a pseudo-terminal that went away does not come back: another one has its name now
    OwnTerminal,       // the terminal the program runs in: its controlling terminal, or one of its standard streams
    PathTooLong,       // a path given with --device past the system's limit (the port's name is then a short form)
    LeadsTooFar,       // a name whose links lead to a path past the system's limit
    Other,             // any other failure of the open; the error number tells which
};

// szPath is the device tried (or the link, for LinkLeadsNowhere); szOther is
// the other name looked at first (NoSuchDevice), what the link names
// (LinkLeadsNowhere), or the link to point anew (NotTheSameLine; null when
// the name is no link: the program can then only be started again on the
// new line); or null. nNumber is the process holding the shared lock file
// (Busy; 0 when none is known), or the path's length in bytes
// (PathTooLong); nError the error number, for Other.
// szPort names the port as the user named it: "COM3", or a device's path
// (byPath: given with --device, so there is no port number to check).
void SayPortTrouble(PortTrouble trouble, const char* szPort, bool byPath, const char* szPath,
                    const char* szOther = nullptr, int nNumber = 0, int nError = 0);

// The port opened without a lock file: a stale lock under its name,
// szLockFile, could not be replaced (another user's, in the sticky lock
// folder). nOwner is the process it names, or 0 when it names none.
void SayStaleLockKept(const char* szPort, const char* szLockFile, int nOwner);

// The port opened, but the lock file under its name, szLockFile, was not
// obeyed (serial_lock_file.h says when one is): whose it was and why.
// szDevice is the device held.
void SayLockNotObeyed(const char* szPort, const char* szLockFile, const FoundLock& found, const char* szDevice);

// The port opened without a lock file: a lock that was not obeyed could not
// be replaced either (another user's, in the sticky lock folder).
void SayLockNotObeyedKept(const char* szPort, const char* szLockFile);

// The port opened on the system's console (szPath): said, and the port
// kept, since it is the one asked for.
void SayConsole(const char* szPort, const char* szPath);

// The port opened: szPath as COMn named it, and szDevice where it led when
// that is another name. `again`: it came back after its line went away.
void SayPortOpened(const char* szPort, const char* szPath, const char* szDevice, bool again);
