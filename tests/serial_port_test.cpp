// The serial module against the fake system: what it asks of the port, in
// which order, and what it says.
#include "console_capture.h"
#include "fake_system.h"
#include "serial_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

using ::testing::ElementsAre;

const std::string SET_UP = "SetUpPort(9600 8N1, queues 8 4096, time-out 0)";

struct Opening {
    std::int32_t result;
    std::string output;
};

Opening Open(std::int32_t nId)
{
    Opening opening{};
    opening.output = RunWithConsole("", [&] { opening.result = OpenCOM(nId); });
    return opening;
}

class SerialPort : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_F(SerialPort, OpensWithTheTabletsLineThenEmptiesAndRaisesDtrAndSaysNothing)
{
    const Opening opening = Open(3);
    EXPECT_EQ(opening.result, 1);
    EXPECT_EQ(opening.output, "");
    // 9600 bit/s, 8N1, the queues of 8 and 4096 bytes, and no time-out: a read waits for its whole count.
    EXPECT_THAT(fake::g_system.calls, ElementsAre("OpenPort(3)", SET_UP, "EmptyPort()", "RaiseDtr()"));
}

// The messages name the port as the user knows it, whatever the number.
TEST_F(SerialPort, FailedOpenNamesThePortAsTypedAndAsksNothingElse)
{
    for (const std::int32_t nId : {3, 10, 12, 0, -1, INT_MAX, INT_MIN}) {
        fake::Reset();
        fake::g_system.openResult = false;
        const Opening opening = Open(nId);
        EXPECT_EQ(opening.result, 0);
        EXPECT_EQ(opening.output, "Erreur lors de l'ouverture du port COM" + std::to_string(nId));
        EXPECT_THAT(fake::g_system.calls, ElementsAre("OpenPort(" + std::to_string(nId) + ")"));
    }
}

TEST_F(SerialPort, RefusedSettingsAreSaidThenThePortIsGivenBack)
{
    fake::g_system.setUpResults = {false};
    const Opening opening = Open(3);
    const std::string message = "Erreur lors de la configuration du port COM3";
    EXPECT_EQ(opening.result, 0);
    EXPECT_EQ(opening.output, message);
    EXPECT_THAT(fake::g_system.calls, ElementsAre("OpenPort(3)", SET_UP, "ClosePort()"));
    EXPECT_EQ(fake::g_system.outputAt.back(), static_cast<long>(message.size())) << "message before the close";
}

TEST_F(SerialPort, ReopeningIsTheSameOpeningWithoutAWord)
{
    const struct {
        bool back;
        bool setUp;
        std::int32_t result;
        std::vector<std::string> calls;
    } CASES[] = {
        {true, true, 1, {"OpenPortAgain()", SET_UP, "EmptyPort()", "RaiseDtr()"}},
        {false, true, 0, {"OpenPortAgain()"}},
        {true, false, 0, {"OpenPortAgain()", SET_UP, "ClosePort()"}},
    };
    for (const auto& c : CASES) {
        fake::Reset();
        fake::g_system.openAgainResults = {c.back};
        fake::g_system.setUpResults = {c.setUp};
        std::int32_t result = -1;
        EXPECT_EQ(RunWithConsole("", [&] { result = ReopenCOM(); }), "");
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(fake::g_system.calls, c.calls);
    }
}

TEST_F(SerialPort, ReadHandsOnItsCountAndResultAndAddsNoTerminator)
{
    for (const bool result : {true, false}) {
        fake::Reset();
        fake::g_system.reads.push_back({{1, 2, 3}, result});
        char buffer[8];
        std::memset(buffer, 'x', sizeof buffer);
        std::uint32_t nRead = 99;
        EXPECT_EQ(ReadCOM(buffer, 3, &nRead), result ? 1 : 0);
        EXPECT_EQ(nRead, 3u);
        EXPECT_EQ(std::string(buffer, 8), std::string("\x01\x02\x03xxxxx", 8));
        EXPECT_THAT(fake::g_system.calls, ElementsAre("ReadPort(3)"));
    }
}

}  // namespace
