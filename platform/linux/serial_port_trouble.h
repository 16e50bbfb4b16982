// Why a port could not be opened or set up, said on standard error in one
// French line that names the device tried. Standard output is the
// program's dialogue and stays as it is.
#pragma once

enum class PortTrouble {
    NoSuchPort,       // not a COM name with a number from 1
    NoSuchDevice,     // nothing under either name
    NothingBehind,    // the device node exists but no line answers behind it
    NoRight,          // the user may not open the device
    Busy,             // another program holds the line
    NotASerialLine,   // a file, or a device that takes no line settings
    SettingsRefused,  // the line did not take 9600 bit/s 8N1 raw
    Other,            // any other failure of the open; errno tells which
};

// szName is the name the program asked for ("\\.\COM3"); szPath the device
// tried; szOtherPath the other name looked at first, or null. nLockOwner is
// the process holding the shared lock file, or 0. errno is read for Other.
void SayPortTrouble(PortTrouble trouble, const char* szName, const char* szPath, const char* szOtherPath = nullptr,
                    int nLockOwner = 0);
