// tablet-bridge --find as a user runs it, the cases both programs share, run
// against each through its adapter (find_suite.h): the COM ports are links
// to pseudo-terminals that talk as a tablet or a GPS would
// (talking_lines.h); the port that appears while it waits is found and the
// ports there before are not opened; with --all the tablet's line is told
// from a text talker; without a tablet, one line and status 1; nothing is
// ever written to a line, and every line's settings are as before (as far
// as the system lets a program give them back).
#include "find_suite.h"

#include <string>
#include <vector>

namespace {

using adapter::Said;

TEST_F(Find, APortThatAppearsIsFoundAndNoOtherIsOpened)
{
    TalkingLine tabletThereBefore(TalkingLine::TabletReports), gps(TalkingLine::NmeaText),
        tablet(TalkingLine::TabletReports);
    adapter::LinkPort(tabletThereBefore.device(), 5);
    adapter::LinkPort(gps.device(), 6);
    OpenWatch watch({tabletThereBefore.device(), gps.device()});
    Finder finder({"--find"});
    ASSERT_TRUE(finder.Waits()) << finder.output;

    const std::string stable = adapter::LinkStableName(tablet.device());
    adapter::LinkPort(tablet.device(), 7);
    EXPECT_EQ(finder.All(0),
              Said(PLUG_IN + NewPort(adapter::PortName(7, tablet.device())) + FoundOn(7, tablet.device(), stable)));
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{}) << "a port that was there before was opened";
    ExpectLeftAsFound({&tabletThereBefore, &gps, &tablet}, adapter::COMPARED);
}

TEST_F(Find, EveryPortIsListenedToAndTheTabletToldFromText)
{
    TalkingLine gps(TalkingLine::NmeaText), tablet(TalkingLine::TabletReports);
    adapter::LinkPort(gps.device(), 5);
    adapter::LinkPort(tablet.device(), 6);
    Finder finder({"--find", "--all"});
    EXPECT_EQ(finder.All(0), Said(EVERY_PORT + Listening(adapter::PortName(5, gps.device())) +
                                  Listening(adapter::PortName(6, tablet.device())) + FoundOn(6, tablet.device())));
    ExpectLeftAsFound({&gps, &tablet}, adapter::COMPARED);
}

// Without a tablet, with --all and waiting for a port: one line that says
// what was listened to and what to check, and status 1.
TEST_F(Find, WithoutATabletOneLineAndStatusOne)
{
    TalkingLine gps(TalkingLine::NmeaText);
    const std::string port = adapter::PortName(5, gps.device());
    {
        adapter::LinkPort(gps.device(), 5);
        Finder finder({"--find", "--all"});
        EXPECT_EQ(finder.All(1), Said(EVERY_PORT + Listening(port) + NothingHeard(port)));
        adapter::UnlinkPort(5);
    }
    {
        Finder finder({"--find"});
        ASSERT_TRUE(finder.Waits()) << finder.output;
        adapter::LinkPort(gps.device(), 5);
        EXPECT_EQ(finder.All(1), Said(PLUG_IN + NewPort(port) + NothingHeard(port)));
        adapter::UnlinkPort(5);
    }
    ExpectLeftAsFound({&gps}, adapter::COMPARED);
}

}  // namespace
