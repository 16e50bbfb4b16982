// The program run as a user runs it: the port number typed on its standard
// input, a pseudo-terminal as the tablet's line, the X server's pointer
// watched from outside.
#include "child_process.h"
#include "pseudo_terminal.h"
#include "x_pointer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int WAIT_MS = 10000;
const std::string PROMPT = "Entrez le numero du port COM : ";
const std::string RECEPTION_ERROR = "Erreur lors de la r\xE9" "ception.\r\n";

std::string Opening(int n)
{
    return "Ouverture et configuration du port COM" + std::to_string(n) + "...\r\n";
}

class Bridge : public ChildProcess {
public:
    Bridge() : ChildProcess({BRIDGE_PROGRAM}) {}
    const std::string& OutputOf(std::size_t size) { return ChildProcess::OutputOf(size, WAIT_MS); }
    int ExitStatus() { return ChildProcess::ExitStatus(WAIT_MS); }
};

TEST(EndToEnd, TabletDrivesThePointerAndTheLeftButton)
{
    ScreenPointer pointer;
    ASSERT_TRUE(pointer.connected());
    ASSERT_GT(pointer.screenWidth(), 5484) << "the X screen is too small for the tablet's whole range";
    ASSERT_GT(pointer.screenHeight(), 4586) << "the X screen is too small for the tablet's whole range";
    pointer.MoveTo(7, 7);

    PseudoTerminal line;
    line.LinkAsCom(7);
    Bridge bridge;
    bridge.Type("7\n");
    const std::string started = PROMPT + Opening(7) + "...OK\r\n";
    ASSERT_EQ(bridge.OutputOf(started.size()), started);
    EXPECT_TRUE(pointer.WaitAt(100, 100, WAIT_MS)) << "not at its start before the first report";

    line.Send({0xA0, 0x00, 0x06, 0x00, 0x00, 0x08, 0x00});  // P1 (2, 2)
    EXPECT_TRUE(pointer.WaitAt(2, 2, WAIT_MS));
    line.Send({0xE8, 0x4E, 0x2D, 20, 0x3A, 0x44, 0x00});  // press at P1, then P2 (3358, 2098)
    EXPECT_TRUE(pointer.WaitFor([](const PointerState& s) { return s.leftDown && s.x == 3358 && s.y == 2098; }, WAIT_MS));
    line.Send({0xE0, 0x7F, 0x7F, 0, 0x7F, 0x7F, 0x00});  // release at P2, then P3 (5484, 4586)
    EXPECT_TRUE(pointer.WaitFor([](const PointerState& s) { return !s.leftDown && s.x == 5484 && s.y == 4586; }, WAIT_MS));
    line.Send({0xA0, 0x80, 0x00, 0, 0x80, 0x00, 0x00});  // negative: the screen's edge
    EXPECT_TRUE(pointer.WaitAt(0, 0, WAIT_MS));

    // The tablet goes away: each failed read is reported, and the program lives on.
    line.HangUp();
    const std::string failing = started + RECEPTION_ERROR + RECEPTION_ERROR;
    EXPECT_EQ(bridge.OutputOf(failing.size()).substr(0, failing.size()), failing) << "and it goes on saying so";
    EXPECT_TRUE(bridge.Running());
}

TEST(EndToEnd, PortThatDoesNotExistEndsWithMinusOne)
{
    UnlinkCom(8);
    Bridge bridge;
    bridge.Type("8\n");
    EXPECT_EQ(bridge.ExitStatus(), 255);
    EXPECT_EQ(bridge.OutputOf(1000), PROMPT + Opening(8) + "Erreur lors de l'ouverture du port COM8");
}

TEST(EndToEnd, EndOfInputBeforeANumberEndsWithMinusOne)
{
    Bridge bridge;
    bridge.Type("pas un nombre\n");
    bridge.CloseInput();
    EXPECT_EQ(bridge.ExitStatus(), 255);
    EXPECT_EQ(bridge.OutputOf(1000), PROMPT + PROMPT);
}

}  // namespace
