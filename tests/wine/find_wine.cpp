// The finder suite's Wine adapter (find_suite.h): tablet-bridge.exe under
// Wine, COMn a link of the prefix's dosdevices, made while it waits for the
// ports that appear; its text Latin-1 with lines ended by "\r\n"; a port
// named by its COM number alone; a line given back as far as a DCB tells a
// line (TalkingLine::LineAsBefore says why no further). Wine runs in a /dev
// of the test's own (private_dev.h), its server started there too, so that
// the machine's own serial ports are neither listed nor opened.
#include "find_suite.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string DosDevice(int n)
{
    return std::string(WINE_PREFIX) + "/dosdevices/com" + std::to_string(n);
}

}  // namespace

namespace adapter {

const int WAIT_MS = 60000;  // Wine starts slowly on a busy machine
const SettingsCompared COMPARED = SettingsCompared::AsADcbSaysThem;
const char* const ERRORS_TO = "/dev/null";

std::vector<std::string> Command(const std::vector<std::string>& options)
{
    std::vector<std::string> command = {WINE_LOADER, WINDOWS_BRIDGE};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

std::string Heard(const std::string& bytes)
{
    return bytes;
}

std::string Said(const std::string& text)
{
    std::string crlf;
    for (const char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

void LinkPort(const std::string& device, int n)
{
    unlink(DosDevice(n).c_str());
    ASSERT_EQ(symlink(device.c_str(), DosDevice(n).c_str()), 0);
}

void UnlinkPort(int n)
{
    unlink(DosDevice(n).c_str());
}

std::string LinkStableName(const std::string&)
{
    return "";
}

std::string PortName(int n, const std::string&, const std::string&)
{
    return "COM" + std::to_string(n);
}

std::string AfterTheCommand(const std::string&)
{
    return ".\n";
}

// The links of an earlier case go, and the Wine server, so that the next
// one starts in this /dev, and the other tests in theirs.
void Clear()
{
    for (int n = 1; n <= 9; ++n)
        UnlinkPort(n);
    [[maybe_unused]] const int status = std::system("wineserver -k 2>/dev/null; wineserver -w 2>/dev/null");
}

}  // namespace adapter
