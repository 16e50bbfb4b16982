// tablet-bridge.exe --find under Wine, as a user runs it: the COM ports are
// the prefix's dosdevices links to pseudo-terminals that talk as a tablet or
// a GPS would (talking_lines.h). The port linked while it waits is found and
// the others are not opened; with --all the tablet's line is told from text;
// nothing is ever written to a line, and every line is as before as far as
// a DCB tells a line (TalkingLine::LineAsBefore says why no further). Wine runs in a /dev of the test's own (private_dev.h), its server
// started there too, so that the machine's own serial ports are neither
// listed nor opened.
#include "child_process.h"
#include "find_texts.h"
#include "private_dev.h"
#include "talking_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int WAIT_MS = 60000;  // Wine starts slowly on a busy machine

// As the Windows program writes it: Latin-1, each line ended by "\r\n".
std::string Windows(const std::string& text)
{
    std::string crlf;
    for (const char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

const std::string PLUG_IN_ON_WINDOWS = Windows(PLUG_IN);
const std::string EVERY_PORT_ON_WINDOWS = Windows(EVERY_PORT);

std::string ListeningTo(int n)
{
    return Windows(Listening("COM" + std::to_string(n)));
}

std::string FoundOn(int n)
{
    const std::string number = std::to_string(n);
    return Windows("Tablette trouv\xE9" "e sur le port COM" + number + " : tapez " + number + " quand tablet-bridge "
                   "demande le num\xE9ro du port, ou lancez tablet-bridge " + number + ".\n");
}

std::string DosDevice(int n)
{
    return std::string(WINE_PREFIX) + "/dosdevices/com" + std::to_string(n);
}

// Makes COMn of the Wine prefix lead to the line.
void LinkInWine(const TalkingLine& line, int n)
{
    unlink(DosDevice(n).c_str());
    ASSERT_EQ(symlink(line.device().c_str(), DosDevice(n).c_str()), 0);
}

// The links of an earlier test go, and the Wine server, so that the next
// one starts in this /dev, and the other tests in theirs.
void Clear()
{
    for (int n = 1; n <= 9; ++n)
        unlink(DosDevice(n).c_str());
    [[maybe_unused]] const int status = std::system("wineserver -k 2>/dev/null; wineserver -w 2>/dev/null");
}

class Find : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
};

class WindowsFinder : public ChildProcess {
public:
    explicit WindowsFinder(const std::vector<std::string>& options) : ChildProcess(Command(options), "/dev/null") {}

    bool Waits()
    {
        return WaitForOutput([](const std::string& s) { return s.size() >= PLUG_IN_ON_WINDOWS.size(); }, WAIT_MS) &&
               output == PLUG_IN_ON_WINDOWS;
    }

    std::string All(int status)
    {
        EXPECT_EQ(ExitStatus(WAIT_MS), status);
        return OutputOf(SIZE_MAX, 1000);
    }

private:
    static std::vector<std::string> Command(std::vector<std::string> options)
    {
        options.insert(options.begin(), {WINE_LOADER, WINDOWS_BRIDGE});
        return options;
    }
};

TEST_F(Find, APortLinkedWhileItWaitsIsFoundAndNoOtherIsOpened)
{
    TalkingLine tabletThereBefore(TalkingLine::TabletReports), gps(TalkingLine::NmeaText),
        tablet(TalkingLine::TabletReports);
    LinkInWine(tabletThereBefore, 5);
    LinkInWine(gps, 6);
    OpenWatch watch({tabletThereBefore.device(), gps.device()});
    WindowsFinder finder({"--find"});
    ASSERT_TRUE(finder.Waits()) << finder.output;
    LinkInWine(tablet, 7);
    EXPECT_EQ(finder.All(0), PLUG_IN_ON_WINDOWS + Windows(NewPort("COM7")) + FoundOn(7));
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{}) << "a port that was there before was opened";
    ExpectLeftAsFound({&tabletThereBefore, &gps, &tablet}, SettingsCompared::AsADcbSaysThem);
}

TEST_F(Find, EveryPortIsListenedToAndTheTabletToldFromText)
{
    TalkingLine gps(TalkingLine::NmeaText), tablet(TalkingLine::TabletReports);
    LinkInWine(gps, 5);
    LinkInWine(tablet, 6);
    WindowsFinder finder({"--find", "--all"});
    EXPECT_EQ(finder.All(0), EVERY_PORT_ON_WINDOWS + ListeningTo(5) + ListeningTo(6) + FoundOn(6));
    ExpectLeftAsFound({&gps, &tablet}, SettingsCompared::AsADcbSaysThem);
}

TEST_F(Find, WithoutATabletOneLineAndStatusOne)
{
    TalkingLine gps(TalkingLine::NmeaText);
    LinkInWine(gps, 5);
    WindowsFinder finder({"--find", "--all"});
    EXPECT_EQ(finder.All(1), EVERY_PORT_ON_WINDOWS + ListeningTo(5) + Windows(NothingHeard("COM5")));
    ExpectLeftAsFound({&gps}, SettingsCompared::AsADcbSaysThem);
}

}  // namespace
