// tablet-bridge --find, the Linux program as a user runs it, in a /dev of the
// test's own (private_dev.h) where the serial ports are links to
// pseudo-terminals that talk as a tablet or a GPS would (talking_lines.h):
// the port that appears while it waits is found and the others are not
// opened; with --all the tablet's line is told from a text talker, and the
// console, a modem and the ports other programs hold are left alone; nothing
// is ever written to a line, and every line's settings are as before.
#include "child_process.h"
#include "find_texts.h"
#include "native_bridge.h"
#include "private_dev.h"
#include "talking_lines.h"
#include "user_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FIND_MS = 30000;  // a minute's wait is not waited for in full here: the ports come sooner


std::string Com(int n, const TalkingLine& line)
{
    return "COM" + std::to_string(n) + " (" + line.device() + ")";
}

std::string FoundOn(int n, const std::string& device)
{
    const std::string number = std::to_string(n);
    return "Tablette trouv\xE9" "e sur le port COM" + number + " (" + device + ") : tapez " + number +
           " quand tablet-bridge demande le num\xE9ro du port, ou lancez tablet-bridge " + number + AUTOSTART + device +
           "\n";
}

// Makes `name` in the private /dev lead to `target`, its folders made first.
void Link(const std::string& target, const std::string& name)
{
    for (std::size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1))
        mkdir(name.substr(0, slash).c_str(), 0755);
    unlink(name.c_str());
    ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0) << name;
}

// Removes the serial ports a test made in the private /dev, so that the next
// one starts without them (a pseudo-terminal's number is soon another's).
void ClearPorts()
{
    for (const char* folder : {"/dev/serial/by-id", "/dev/serial/by-path", "/dev"}) {
        if (DIR* entries = opendir(folder)) {
            while (const dirent* entry = readdir(entries)) {
                const std::string name = entry->d_name;
                for (const char* start : {"com", "tty", "usb-", "pci-"})
                    if (name.rfind(start, 0) == 0 && name != "tty")
                        unlink((std::string(folder) + "/" + name).c_str());
            }
            closedir(entries);
        }
    }
    rmdir("/dev/serial/by-id");
    rmdir("/dev/serial/by-path");
    rmdir("/dev/serial");
    if (DIR* locks = opendir("/var/lock")) {
        while (const dirent* entry = readdir(locks))
            if (entry->d_name[0] != '.')
                unlink((std::string("/var/lock/") + entry->d_name).c_str());
        closedir(locks);
    }
}

class Find : public ::testing::Test {
protected:
    void SetUp() override { ClearPorts(); }
    void TearDown() override { ClearPorts(); }
};

class Finder : public ChildProcess {
public:
    explicit Finder(const std::vector<std::string>& options) : ChildProcess(Command(options)) {}

    // What it says once it waits for a port to appear.
    bool Waits()
    {
        const std::string waits = Utf8(PLUG_IN);
        return WaitForOutput([&](const std::string& s) { return s.size() >= waits.size(); }, FIND_MS) &&
               output == waits;
    }

    std::string All(int status)
    {
        EXPECT_EQ(ExitStatus(FIND_MS), status);
        return Latin1(OutputOf(SIZE_MAX, 1000));
    }

private:
    static std::vector<std::string> Command(std::vector<std::string> options)
    {
        options.insert(options.begin(), BridgeProgram());
        return options;
    }
};

TEST_F(Find, APortThatAppearsIsFoundAndNoOtherIsOpened)
{
    TalkingLine tabletThereBefore(TalkingLine::TabletReports), gps(TalkingLine::NmeaText),
        tablet(TalkingLine::TabletReports);
    Link(tabletThereBefore.device(), "/dev/com1");
    Link(gps.device(), "/dev/com2");
    OpenWatch watch({tabletThereBefore.device(), gps.device()});
    Finder finder({"--find"});
    ASSERT_TRUE(finder.Waits()) << finder.output;

    const std::string stable = "/dev/serial/by-id/usb-Test_Tablet_Adapter_0042-if00-port0";
    Link(tablet.device(), stable);
    Link(tablet.device(), "/dev/com3");
    EXPECT_EQ(finder.All(0), PLUG_IN + NewPort(Com(3, tablet)) + "Tablette trouv\xE9" "e sur le port COM3 (" +
                                 tablet.device() + ", nom stable " + stable + ") : tapez 3 quand tablet-bridge demande "
                                 "le num\xE9ro du port, ou lancez tablet-bridge 3" + AUTOSTART + tablet.device() + "\n");
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{}) << "a port that was there before was opened";
    ExpectLeftAsFound({&tabletThereBefore, &gps, &tablet}, SettingsCompared::All);
}

// The console, as the machine has it: a node of the same device in the
// private /dev, under the same name ("" when the machine says of none).
std::string ConsoleNode()
{
    std::ifstream active("/sys/class/tty/console/active");
    std::string name, numbers;
    if (!(active >> name) || name.find('/') != std::string::npos)
        return "";
    std::ifstream dev("/sys/class/tty/" + name + "/dev");
    unsigned int major_ = 0, minor_ = 0;
    if (!std::getline(dev, numbers) || std::sscanf(numbers.c_str(), "%u:%u", &major_, &minor_) != 2)
        return "";
    const std::string node = "/dev/" + name;
    return mknod(node.c_str(), S_IFCHR | 0600, makedev(major_, minor_)) == 0 ? node : "";
}

TEST_F(Find, EveryFreePortIsListenedToAndTheTabletToldFromText)
{
    TalkingLine locked(TalkingLine::TabletReports), held(TalkingLine::TabletReports), gps(TalkingLine::NmeaText),
        tablet(TalkingLine::TabletReports);
    const std::string console = ConsoleNode();
    ASSERT_EQ(mknod("/dev/ttyACM0", S_IFCHR | 0600, makedev(166, 0)), 0);
    if (!console.empty())
        Link(console, "/dev/com1");
    Link("/dev/ttyACM0", "/dev/com2");
    Link(locked.device(), "/dev/com3");
    Link(held.device(), "/dev/com4");
    Link(gps.device(), "/dev/com5");
    Link(tablet.device(), "/dev/com6");
    // A live process's lock file (the test's), and another program's exclusive hold (the test's too).
    const std::string lockFile = "/var/lock/LCK.." + locked.device().substr(locked.device().rfind('/') + 1);
    std::ofstream(lockFile) << std::to_string(getpid()) << "\n";
    const int holder = open(held.device().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
    std::vector<std::string> notOpened = {locked.device(), held.device()};
    if (!console.empty())
        notOpened.push_back(console);
    OpenWatch watch(notOpened);

    Finder finder({"--find", "--all"});
    const std::string consoleSaid =
        console.empty() ? "" : "COM1 (" + console + ") n'est pas \xE9" "cout\xE9 : c'est la console du syst\xE8me.\n";
    EXPECT_EQ(finder.All(0),
              EVERY_PORT + consoleSaid +
                  "COM2 (/dev/ttyACM0) n'est pas \xE9" "cout\xE9 : c'est un modem, pas un port s\xE9rie ordinaire.\n" +
                  Listening(Com(3, locked)) + Com(3, locked) + " n'est pas \xE9" "cout\xE9 : le processus " +
                  std::to_string(getpid()) + " s'en sert, d'apr\xE8s son fichier de verrou.\n" +
                  Listening(Com(4, held)) + Com(4, held) + " n'est pas \xE9" "cout\xE9 : le processus " +
                  std::to_string(getpid()) + " (find_tests) l'a ouvert.\n" +
                  Listening(Com(5, gps)) + Listening(Com(6, tablet)) + FoundOn(6, tablet.device()));
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{}) << "the console, a locked or a held port was opened";
    int exclusive = 0;
    EXPECT_EQ(ioctl(holder, TIOCGEXCL, &exclusive), 0);
    EXPECT_NE(exclusive, 0) << "another program's exclusive hold was cleared";
    EXPECT_TRUE(std::ifstream(lockFile).good()) << "another's lock file was removed";
    close(holder);
    ExpectLeftAsFound({&locked, &held, &gps, &tablet}, SettingsCompared::All);
}

// What is no tablet's line to take is never opened, even with --all, and is
// named with why: the system's console and the program's own terminal
// behind a comN link, and a line another program has open (without a lock
// file or an exclusive hold: a terminal program, say). A link named com01
// is not COM1, which is com1: the port is named by its device.
TEST_F(Find, WhatIsNoLineToTakeIsNeverOpenedAndComNIsOnlyCom1)
{
    TalkingLine inUse(TalkingLine::NmeaText), tablet(TalkingLine::TabletReports);
    struct stat node;
    if (stat("/dev/console", &node) != 0) {
        ASSERT_EQ(mknod("/dev/console", S_IFCHR | 0600, makedev(5, 1)), 0);
    }
    Link("/dev/console", "/dev/com1");
    Link("/dev/tty", "/dev/com2");
    Link(inUse.device(), "/dev/com3");
    Link(tablet.device(), "/dev/com01");
    // Another program's plain open: no lock file, no exclusive hold.
    const int other = open(inUse.device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    OpenWatch watch({"/dev/console", "/dev/tty", inUse.device()});

    Finder finder({"--find", "--all"});
    const std::string notListened = " n'est pas \xE9" "cout\xE9 : ";
    EXPECT_EQ(finder.All(0),
              EVERY_PORT + "COM1 (/dev/console)" + notListened + "c'est la console du syst\xE8me.\n" +
                  "COM2 (/dev/tty)" + notListened + "c'est le terminal de tablet-bridge lui-m\xEAme.\n" +
                  Listening(Com(3, inUse)) + Com(3, inUse) + notListened + "le processus " +
                  std::to_string(getpid()) + " (find_tests) l'a ouvert.\n" + Listening(tablet.device()) +
                  "Tablette trouv\xE9" "e sur " + tablet.device() + " : lancez tablet-bridge --device " +
                  tablet.device() + AUTOSTART + tablet.device() + "\n");
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{}) << "the console, the terminal or a line in use was opened";
    close(other);
    ExpectLeftAsFound({&inUse, &tablet}, SettingsCompared::All);
}

// Without --all, a modem that appears is named and left alone: opening it
// would raise its DTR.
TEST_F(Find, AModemThatAppearsIsNamedNotOpened)
{
    ASSERT_EQ(mknod("/dev/ttyACM0", S_IFCHR | 0600, makedev(166, 0)), 0);
    OpenWatch watch({"/dev/ttyACM0"});
    Finder finder({"--find"});
    ASSERT_TRUE(finder.Waits()) << finder.output;
    Link("/dev/ttyACM0", "/dev/com5");
    const std::string modem = "COM5 (/dev/ttyACM0)";
    EXPECT_EQ(finder.All(1), PLUG_IN + NewPort(modem) + modem + " n'est pas \xE9" "cout\xE9 : c'est un modem, pas un "
                                 "port s\xE9rie ordinaire.\nAucune tablette entendue : le nouveau port " + modem +
                                 " n'a pas pu \xEAtre \xE9" "cout\xE9.\n");
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{}) << "the modem was opened";
}

// A lock file whose process is gone keeps no one off: the finder takes it
// over for the listening, says so, and leaves no lock file behind.
TEST_F(Find, AStaleLockIsTakenOverForTheListeningAndSaid)
{
    TalkingLine tablet(TalkingLine::TabletReports);
    Link(tablet.device(), "/dev/com2");
    const pid_t gone = fork();  // a process that has ended, whose id names nobody any more
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string lockFile = "/var/lock/LCK.." + tablet.device().substr(tablet.device().rfind('/') + 1);
    std::ofstream(lockFile) << std::to_string(gone) << "\n";

    Finder finder({"--find", "--all"});
    EXPECT_EQ(finder.All(0), EVERY_PORT + Listening(Com(2, tablet)) + Com(2, tablet) +
                                 " : son fichier de verrou, celui du processus " + std::to_string(gone) +
                                 " qui n'existe plus, est remplac\xE9 par celui de tablet-bridge le temps de "
                                 "l'\xE9" "coute.\n" + FoundOn(2, tablet.device()));
    EXPECT_FALSE(std::ifstream(lockFile).good()) << "a lock file was left behind";
    ExpectLeftAsFound({&tablet}, SettingsCompared::All);
}

// Without a tablet: one line that says what was listened to and what to
// check, and status 1.
TEST_F(Find, WithoutATabletOneLineAndStatusOne)
{
    TalkingLine gps(TalkingLine::NmeaText);
    {
        Link(gps.device(), "/dev/com4");
        Finder finder({"--find", "--all"});
        EXPECT_EQ(finder.All(1), EVERY_PORT + Listening(Com(4, gps)) + NothingHeard(Com(4, gps)));
        unlink("/dev/com4");
    }
    {
        Finder finder({"--find"});
        ASSERT_TRUE(finder.Waits()) << finder.output;
        Link(gps.device(), "/dev/com4");
        EXPECT_EQ(finder.All(1), PLUG_IN + NewPort(Com(4, gps)) + NothingHeard(Com(4, gps)));
        unlink("/dev/com4");
    }
    ExpectLeftAsFound({&gps}, SettingsCompared::All);
}

// As the French guide has a user try it: the virtual tablet streaming at
// once (--now), its line linked as an adapter would appear.
TEST_F(Find, TheVirtualTabletIsFoundAsTheGuideSays)
{
    ChildProcess tablet({VIRTUAL_TABLET, "--now", "--strokes", DEMO_STROKES});
    ASSERT_TRUE(tablet.WaitForOutput([](const std::string& s) { return s.find('\n') != std::string::npos; }, WAIT_MS));
    const std::string device = tablet.output.substr(0, tablet.output.find('\n'));
    Finder finder({"--find"});
    ASSERT_TRUE(finder.Waits()) << finder.output;
    Link(device, "/dev/com9");
    EXPECT_EQ(finder.All(0), PLUG_IN + NewPort("COM9 (" + device + ")") + FoundOn(9, device));
}

}  // namespace
