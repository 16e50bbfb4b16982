#include "serial_port.h"

#include "say.h"
#include "system/port.h"

#include <cstdio>


namespace {

// Once open: the settings, then whatever the tablet sent before this moment
// is stale and dropped, then DTR up (the settings keep it on already).
bool SetUp()
{
    if (!SetUpPort(TABLET_LINE))
        return false;
    EmptyPort();
    RaiseDtr();
    return true;
}

// What follows a first opening, `opened` its outcome; szName names the port
// in the messages, "COM3" or a device's path.
std::int32_t SetUpOrSay(bool opened, const char* szName)
{
    if (!opened) {
        Say(stdout, "Erreur lors de l'ouverture du port %s", szName);
        return 0;
    }
    if (!SetUp()) {
        Say(stdout, "Erreur lors de la configuration du port %s", szName);
        ClosePort();
        return 0;
    }
    return 1;
}

struct ComName {
    char sz[sizeof "COM-2147483648"];  // the longest there can be
};

ComName NameOf(std::int32_t nId)
{
    ComName name;
    std::snprintf(name.sz, sizeof name.sz, "COM%d", static_cast<int>(nId));
    return name;
}

}  // namespace

std::int32_t OpenCOM(std::int32_t nId)
{
    return SetUpOrSay(OpenPort(nId), NameOf(nId).sz);
}

PortOpening OpenCOMIfThere(std::int32_t nId)
{
    if (!OpenPort(nId))
        return PortOpening::NotOpen;
    return SetUpOrSay(true, NameOf(nId).sz) ? PortOpening::Ready : PortOpening::NotSetUp;
}

std::int32_t OpenDeviceCOM(const char* szDevice)
{
    return SetUpOrSay(OpenPortAt(szDevice), szDevice);
}

std::int32_t ReopenCOM()
{
    if (!OpenPortAgain())
        return 0;
    if (!SetUp()) {
        ClosePort();
        return 0;
    }
    return 1;
}

std::int32_t CloseCOM()
{
    ClosePort();
    return 1;
}

std::int32_t ReadCOM(void* buffer, std::int32_t nBytesToRead, std::uint32_t* pBytesRead)
{
    return ReadPort(buffer, static_cast<std::uint32_t>(nBytesToRead), pBytesRead) ? 1 : 0;
}

std::int32_t WriteCOM(const void* buffer, std::int32_t nBytesToWrite, std::uint32_t* pBytesWritten)
{
    return WritePort(buffer, static_cast<std::uint32_t>(nBytesToWrite), pBytesWritten) ? 1 : 0;
}
