// The Windows program, tablet-bridge.exe, run under Wine as a user would run
// it: the port number typed on its standard input, COMn linked in the Wine
// prefix to a pseudo-terminal that plays the tablet, and a window of ours
// (mouse-recorder.exe) covering the screen and recording the mouse messages
// it receives.
#include "child_process.h"
#include "pseudo_terminal.h"
#include "x_pointer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int WAIT_MS = 30000;  // Wine starts slowly on a busy machine
const std::string PROMPT = "Entrez le numero du port COM : ";

std::string Opening(int n)
{
    return "Ouverture et configuration du port COM" + std::to_string(n) + "...\r\r\n";
}
const std::string OK = "...OK\r\r\n";

std::string DosDevice(int n)
{
    return std::string(WINE_PREFIX) + "/dosdevices/com" + std::to_string(n);
}

// Makes COMn of the Wine prefix name the pseudo-terminal's near end.
void LinkInWine(const PseudoTerminal& line, int n)
{
    unlink(DosDevice(n).c_str());
    ASSERT_EQ(symlink(line.nearEnd().c_str(), DosDevice(n).c_str()), 0);
}

// The program under test: the build's tablet-bridge.exe, or the one
// TABLET_BRIDGE_EXE names (the packages' test runs it unpacked from the zip).
std::string WindowsProgram()
{
    const char* given = std::getenv("TABLET_BRIDGE_EXE");
    return given != nullptr && given[0] != '\0' ? given : WINDOWS_BRIDGE;
}

class WindowsBridge : public ChildProcess {
public:
    WindowsBridge() : ChildProcess({WINE_LOADER, WindowsProgram()}, "/dev/null") {}
    bool Started(int n)
    {
        const std::string started = PROMPT + Opening(n) + OK;
        return WaitForOutput([&](const std::string& s) { return s.size() >= started.size(); }, WAIT_MS) &&
               output == started;
    }
};

// The recorder's lines. Under Wine a pointer move reaches a window twice:
// once from Wine itself and once more, later, as the X server's echo of the
// move, so a window may see an old position again after newer ones. The
// tests use a new position for every move and leave out moves to a position
// already seen.
class MouseRecorder : public ChildProcess {
public:
    MouseRecorder() : ChildProcess({WINE_LOADER, MOUSE_RECORDER}, "/dev/null")
    {
        EXPECT_TRUE(WaitForOutput([](const std::string& s) { return s.find('\n') != std::string::npos; }, WAIT_MS))
            << "the recorder's window did not come up";
    }

    bool WaitForLine(const std::string& line)
    {
        return WaitForOutput([&](const std::string& s) { return s.find(line + "\n") != std::string::npos; }, WAIT_MS);
    }

    // The messages after the first `from` line.
    std::vector<std::string> MessagesAfter(const std::string& from)
    {
        std::vector<std::string> messages;
        std::istringstream lines(output);
        bool started = false;
        std::string line;
        std::set<std::string> seen;
        while (std::getline(lines, line)) {
            const std::string position = Position(line);
            const bool move = line.rfind("move ", 0) == 0;
            const bool known = !seen.insert(position).second;
            if (!started) {
                started = line == from;
                continue;
            }
            if (!(move && known))
                messages.push_back(line);
        }
        return messages;
    }

private:
    static std::string Position(const std::string& line)
    {
        int x = 0, y = 0;
        char what[8];
        if (std::sscanf(line.c_str(), "%7s %d %d", what, &x, &y) != 3)
            return "";
        return std::to_string(x) + " " + std::to_string(y);
    }
};

TEST(WindowsProgram, DialogueAndLineAreAsOnWindows)
{
    PseudoTerminal line;
    LinkInWine(line, 7);
    WindowsBridge bridge;
    bridge.Type("7\n");
    ASSERT_TRUE(bridge.Started(7)) << bridge.output;

    termios tio;
    ASSERT_EQ(tcgetattr(line.master(), &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), B9600);
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << "not raw";
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u) << "not raw";
}

TEST(WindowsProgram, PortThatCannotBeOpenedEndsWithMinusOne)
{
    unlink(DosDevice(9).c_str());
    for (const int n : {9, 0, -3}) {  // maps to nothing, 0, negative
        WindowsBridge bridge;
        bridge.Type(std::to_string(n) + "\n");
        EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 255) << n;
        EXPECT_EQ(bridge.OutputOf(1000, WAIT_MS),
                  PROMPT + Opening(n) + "Erreur lors de l'ouverture du port COM" + std::to_string(n));
    }
}

// A second copy holding the same port is not tried here: Wine does not
// carry share mode 0 over to the serial device, so both copies open it.

TEST(WindowsProgram, EndOfInputBeforeANumberEndsWithMinusOne)
{
    WindowsBridge bridge;
    bridge.Type("pas un nombre\n");
    bridge.CloseInput();
    EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 255);
    EXPECT_EQ(bridge.OutputOf(1000, WAIT_MS), PROMPT + PROMPT);
}

// The program on COM7 past its dialogue, with our window recording what it
// does. The pointer is placed before the window comes up, so that no late
// echo of that move reaches the window after the program's first.
class WindowsBridgeAtWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pointer.connected());
        pointer.MoveTo(7, 7);
        recorder.emplace();
        LinkInWine(line, 7);
        bridge.emplace();
        bridge->Type("7\n");
        ASSERT_TRUE(bridge->Started(7)) << bridge->output;
        EXPECT_TRUE(pointer.WaitAt(100, 100, WAIT_MS)) << "the X pointer is not at its start";
        ASSERT_TRUE(recorder->WaitForLine("move 100 100 0")) << recorder->output;
    }

    ScreenPointer pointer;
    std::optional<MouseRecorder> recorder;
    PseudoTerminal line;
    std::optional<WindowsBridge> bridge;
};

TEST_F(WindowsBridgeAtWork, ReportsBecomeMouseMessagesInTheirOrder)
{

    // One report at a time, each once its move has reached the window and the
    // X server: Wine's own cursor lags behind a burst of moves.
    const struct {
        std::vector<std::uint8_t> report;
        std::string move;
        int x, y;
    } STEPS[] = {
        {{0xA0, 0x00, 0x06, 0, 0x00, 0x08, 0}, "move 2 2 0", 2, 2},
        {{0xE8, 0x4E, 0x2D, 20, 0x3A, 0x44, 0}, "move 3358 2098 1", 3358, 2098},  // press at P1 first
        {{0xE0, 0x7F, 0x7F, 0, 0x7F, 0x7F, 0}, "move 5484 4586 0", 5484, 4586},   // release at P2 first
        {{0x55, 0x10, 0x10, 20, 0x10, 0x10, 0}, "", 0, 0},                        // unknown status: nothing
        {{0xA0, 0x20, 0x00, 0, 0x20, 0x00, 0}, "move 1370 1146 0", 1370, 1146},
        {{0xE8, 0x01, 0x01, 7, 0x01, 0x01, 0}, "move 42 36 0", 42, 36},           // level 7: no press
        {{0xA0, 0x02, 0x02, 0, 0x02, 0x02, 0}, "move 86 72 0", 86, 72},
    };
    for (const auto& step : STEPS) {
        line.Send(step.report);
        if (step.move.empty())
            continue;
        ASSERT_TRUE(recorder->WaitForLine(step.move)) << recorder->output;
        ASSERT_TRUE(pointer.WaitAt(step.x, step.y, WAIT_MS)) << "the X pointer did not follow to " << step.move;
    }

    EXPECT_EQ(recorder->MessagesAfter("move 100 100 0"),
              (std::vector<std::string>{"move 2 2 0", "down 2 2", "move 3358 2098 1", "up 3358 2098",
                                        "move 5484 4586 0", "move 1370 1146 0", "move 42 36 0", "move 86 72 0"}));
}

// USB serial adapters on Windows often get COM10 and above, which only the
// device namespace name ("\\.\COM10") opens.
TEST(WindowsProgram, OpensComTenAndAboveAndFollowsTheTablet)
{
    ScreenPointer pointer;
    ASSERT_TRUE(pointer.connected());
    const struct {
        int n;
        std::vector<std::uint8_t> report;
        int x, y;
    } PORTS[] = {
        {10, {0xA0, 0x4E, 0x2D, 0, 0x3A, 0x44, 0}, 3358, 2098},
        {12, {0xA0, 0x20, 0x00, 0, 0x20, 0x00, 0}, 1370, 1146},
    };
    for (const auto& port : PORTS) {
        pointer.MoveTo(7, 7);
        PseudoTerminal line;
        LinkInWine(line, port.n);
        WindowsBridge bridge;
        bridge.Type(std::to_string(port.n) + "\n");
        ASSERT_TRUE(bridge.Started(port.n)) << bridge.output;
        line.Send(port.report);
        EXPECT_TRUE(pointer.WaitAt(port.x, port.y, WAIT_MS)) << "COM" << port.n << " is not followed";
        unlink(DosDevice(port.n).c_str());
    }
}

// The tablet fitted to Wine's one monitor, which spans the X screen (5600 x
// 4700 in the tests: the height's scale), by its number or as the whole
// desktop; a monitor Windows does not have is refused, naming those it has.
TEST(WindowsProgram, FitsTheTabletToWinesMonitor)
{
    ScreenPointer pointer;
    ASSERT_TRUE(pointer.connected());
    ASSERT_EQ(pointer.screenWidth(), 5600);
    ASSERT_EQ(pointer.screenHeight(), 4700);
    for (const char* fit : {"--fit", "--monitor"}) {
        pointer.MoveTo(7, 7);
        PseudoTerminal line;
        LinkInWine(line, 7);
        std::vector<std::string> argv = {WINE_LOADER, WindowsProgram(), fit};
        if (std::string(fit) == "--monitor")
            argv.push_back("1");
        argv.push_back("7");
        ChildProcess bridge(argv, "/dev/null");
        ASSERT_TRUE(bridge.WaitForOutput([](const std::string& s) { return s.find(OK) != std::string::npos; },
                                         WAIT_MS))
            << fit << ": " << bridge.output;
        EXPECT_EQ(bridge.output, Opening(7) + OK) << fit;
        EXPECT_TRUE(pointer.WaitAt(100, 100, WAIT_MS)) << fit;
        line.Send({0xA0, 0x4E, 0x2D, 0, 0x3A, 0x44, 0});  // the area's far corner
        EXPECT_TRUE(pointer.WaitAt(5599, 4699, WAIT_MS)) << fit;
        line.Send({0xA0, 0x1D, 0x22, 0, 0x1D, 0x22, 0});  // 3746, 3746
        EXPECT_TRUE(pointer.WaitAt(2350, 2350, WAIT_MS)) << fit;
    }
    char errors[] = "/tmp/tablet-bridge-wine-errors-XXXXXX";  // Latin-1, as the Windows program writes
    close(mkstemp(errors));
    ChildProcess bridge({WINE_LOADER, WindowsProgram(), "--monitor", "2", "7"}, errors);
    EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 2);
    EXPECT_EQ(bridge.output, "");
    std::ifstream said(errors, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    unlink(errors);
    EXPECT_EQ(text, "tablet-bridge : aucun \xE9" "cran ne s'appelle \xAB 2 \xBB ; les \xE9" "crans sont : 1.\r\n");
}

// Wine has no synthetic pen: --pen says so in one line, and the tablet
// drives the mouse as without it, from the same start, its press and its
// moves reaching a window.
TEST(WindowsProgram, PenFallsBackToTheMouseUnderWine)
{
    ScreenPointer pointer;
    ASSERT_TRUE(pointer.connected());
    pointer.MoveTo(7, 7);
    MouseRecorder recorder;
    PseudoTerminal line;
    LinkInWine(line, 7);
    char errors[] = "/tmp/tablet-bridge-wine-errors-XXXXXX";
    close(mkstemp(errors));
    ChildProcess bridge({WINE_LOADER, WindowsProgram(), "--pen", "7"}, errors);
    ASSERT_TRUE(bridge.WaitForOutput([](const std::string& s) { return s.find(OK) != std::string::npos; }, WAIT_MS))
        << bridge.output;
    EXPECT_EQ(bridge.output, Opening(7) + OK);
    EXPECT_TRUE(pointer.WaitAt(100, 100, WAIT_MS)) << "the X pointer is not at its start";
    ASSERT_TRUE(recorder.WaitForLine("move 100 100 0")) << recorder.output;
    line.Send({0xE8, 0x4E, 0x2D, 20, 0x3A, 0x44, 0});
    EXPECT_TRUE(recorder.WaitForLine("move 3358 2098 1")) << recorder.output;
    EXPECT_TRUE(pointer.WaitAt(3358, 2098, WAIT_MS));
    line.Send({0xE0, 0x20, 0x00, 0, 0x20, 0x00, 0});
    EXPECT_TRUE(recorder.WaitForLine("move 1370 1146 0")) << recorder.output;
    EXPECT_EQ(recorder.MessagesAfter("move 100 100 0"),
              (std::vector<std::string>{"down 100 100", "move 3358 2098 1", "up 3358 2098", "move 1370 1146 0"}));
    std::ifstream said(errors, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    unlink(errors);
    EXPECT_EQ(text, "Ce Windows ne sait pas faire de stylet avec pression (--pen) : il y faut Windows 10 version 1809 "
                    "ou plus r\xE9" "cent ; la tablette pilote la souris.\r\n");
}

// Wine gives a console program Ctrl+C (SIGINT) as CTRL_C_EVENT; its other
// signals end the process without a control event, as a killed task. The
// button is Wine's own, not the X server's: the window of ours sees it.
TEST_F(WindowsBridgeAtWork, CtrlCWhilePressingLetsGoOfTheButton)
{
    line.Send({0xE8, 0x4E, 0x2D, 20, 0x3A, 0x44, 0});
    ASSERT_TRUE(recorder->WaitForLine("move 3358 2098 1")) << recorder->output;

    kill(bridge->pid(), SIGINT);
    EXPECT_EQ(bridge->ExitStatus(WAIT_MS), 0) << "not the end Wine gives Ctrl+C";
    // Where it is let go may be an older position, that Wine's cursor takes from the X server's late echo.
    EXPECT_TRUE(recorder->WaitForOutput([](const std::string& s) { return s.find("\nup ") != std::string::npos; },
                                       WAIT_MS))
        << "the left button was left held: " << recorder->output;
    EXPECT_EQ(bridge->OutputOf(SIZE_MAX, WAIT_MS), PROMPT + Opening(7) + OK) << "something more was said";
}

}  // namespace
