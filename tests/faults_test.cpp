// Each fault the program can meet, run end to end on build/tablet-bridge,
// with the outcome it must have.
#include "native_bridge.h"
#include "x_event_recorder.h"
#include "x_pointer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int COM = 7;

TEST(Faults, PortThatCannotBeOpenedEndsWithMinusOne)
{
    for (const long n : {99L, 0L, -3L, 2147483647L, -2147483648L}) {  // no such device, 0, negative
        NativeBridge bridge;
        bridge.Type(std::to_string(n) + "\n");
        EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 255) << n;
        EXPECT_EQ(bridge.OutputOf(1000, WAIT_MS), PROMPT + Opening(n) + OpenError(n));
    }
}

TEST(Faults, PortHeldByAnotherCopyDoesNotOpenAndTheFirstGoesOn)
{
    XEventRecorder recorder;
    PseudoTerminal line;
    NativeBridge first(line, COM);
    first.Type("7\n");
    ASSERT_TRUE(first.SaidOk());

    NativeBridge second(line, COM);
    second.Type("7\n");
    EXPECT_EQ(second.ExitStatus(WAIT_MS), 255);
    EXPECT_EQ(second.OutputOf(1000, WAIT_MS), PROMPT + Opening(COM) + OpenError(COM));

    line.Send(Report(0xA0, 3000, 3000));
    EXPECT_TRUE(recorder.WaitForLast("move 1004 840 0", WAIT_MS)) << "the first copy stopped working";
}

// A line whose hardware flow control is locked on (root can lock termios
// fields): the settings do not take, and the program must see it.
TEST(Faults, LineRefusedItsSettingsIsClosedAndEndsWithMinusOne)
{
    PseudoTerminal line;
    termios tio;
    ASSERT_EQ(tcgetattr(line.master(), &tio), 0);
    tio.c_cflag |= CRTSCTS;
    ASSERT_EQ(tcsetattr(line.master(), TCSANOW, &tio), 0);
    termios lock = {};
    lock.c_cflag = CRTSCTS;
    ASSERT_EQ(ioctl(line.master(), TIOCSLCKTRMIOS, &lock), 0) << "locking the line's settings needs root";

    NativeBridge bridge(line, COM);
    bridge.Type("7\n");
    EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 255);
    EXPECT_EQ(bridge.OutputOf(1000, WAIT_MS),
              PROMPT + Opening(COM) + "Erreur lors de la configuration du port COM7");
}

TEST(Faults, TabletGoingAwayIsReportedForEachFailedReadAndTheProgramLivesOn)
{
    PseudoTerminal line;
    NativeBridge bridge(line, COM);
    bridge.Type("7\n");
    ASSERT_TRUE(bridge.SaidOk());
    line.HangUp();
    const std::string failing = PROMPT + Opening(COM) + OK + RECEPTION_ERROR + RECEPTION_ERROR + RECEPTION_ERROR;
    EXPECT_EQ(bridge.OutputOf(failing.size(), WAIT_MS).substr(0, failing.size()), failing);
    EXPECT_TRUE(bridge.Running());
}

TEST(Faults, ConsoleInputOfAnyKindAsksAgainOrEndsWithMinusOne)
{
    const std::string megabyteOfJunk(1 << 20, '#');
    const struct {
        const char* what;
        std::string typed;
        std::string output;
    } CASES[] = {
        {"nothing at all", "", PROMPT},
        {"blanks, then the end", " \n\t\n", PROMPT},
        {"a megabyte of junk on one line", megabyteOfJunk + "\n", PROMPT + PROMPT},
        {"non-ASCII bytes", "\xE9\xFF\x80\x01\n", PROMPT + PROMPT},
        {"too large for 32 bits", "2147483648\n", PROMPT + PROMPT},
        {"junk, then a number", megabyteOfJunk + "\n\xFF\n99\n", PROMPT + PROMPT + PROMPT + Opening(99) + OpenError(99)},
    };
    for (const auto& c : CASES) {
        NativeBridge bridge;
        bridge.Type(c.typed);
        bridge.CloseInput();
        EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 255) << c.what;
        EXPECT_EQ(bridge.OutputOf(c.output.size() + 1, WAIT_MS), c.output) << c.what;
    }
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Faults, WithoutADisplayItSaysSoOnceAndStillReadsThePort)
{
    char errors[] = "/tmp/tablet-bridge-errors-XXXXXX";
    close(mkstemp(errors));
    PseudoTerminal line;
    NativeBridge bridge(line, COM, "DISPLAY=:4999", errors);
    bridge.Type("7\n");
    ASSERT_TRUE(bridge.SaidOk());

    // Far more reports than the line holds: they all go only if the program reads them.
    auto sending = std::async(std::launch::async, [&] {
        for (int i = 0; i < 20000; ++i)
            line.Send(Report(0xA0, i % 16000, i % 16000));
    });
    EXPECT_EQ(sending.wait_for(std::chrono::milliseconds(60000)), std::future_status::ready) << "the port is not read";
    EXPECT_TRUE(bridge.Running());

    const std::string said = "Impossible d'ouvrir l'affichage X \":4999\" : le pointeur ne suivra pas la tablette.\n";
    for (int waited = 0; waited < WAIT_MS && FileText(errors).size() < said.size(); ++waited)
        usleep(1000);
    EXPECT_EQ(FileText(errors), said);
    if (sending.valid() && sending.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        line.HangUp();  // lets the sender go
    unlink(errors);
}

TEST(Faults, DisplayLostMidRunIsSaidOnceAndThePortIsStillRead)
{
    // An X server of the test's own, to be stopped under the program.
    auto server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp"}, "/dev/null");
    ASSERT_TRUE(server->WaitForOutput([](const std::string& s) { return s.find('\n') != std::string::npos; }, WAIT_MS));
    const std::string display = ":" + server->output.substr(0, server->output.find('\n'));

    char errors[] = "/tmp/tablet-bridge-errors-XXXXXX";
    close(mkstemp(errors));
    PseudoTerminal line;
    NativeBridge bridge(line, COM, "DISPLAY=" + display, errors);
    bridge.Type("7\n");
    ASSERT_TRUE(bridge.SaidOk());
    {
        ScreenPointer pointer(display.c_str());
        line.Send(Report(0xA0, 3000, 3000));
        ASSERT_TRUE(pointer.WaitAt(1004, 840, WAIT_MS)) << "the program does not drive that display";
    }
    server.reset();  // the X server goes away

    auto sending = std::async(std::launch::async, [&] {
        for (int i = 0; i < 20000; ++i)
            line.Send(Report(0xA0, i % 16000, i % 16000));
    });
    EXPECT_EQ(sending.wait_for(std::chrono::milliseconds(60000)), std::future_status::ready) << "the port is not read";
    EXPECT_TRUE(bridge.Running());
    const std::string said =
        "La connexion avec l'affichage X \"" + display + "\" est perdue : le pointeur ne suivra plus la tablette.\n";
    for (int waited = 0; waited < WAIT_MS && FileText(errors).size() < said.size(); ++waited)
        usleep(1000);
    EXPECT_EQ(FileText(errors), said);
    if (sending.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        line.HangUp();
    unlink(errors);
}

}  // namespace
