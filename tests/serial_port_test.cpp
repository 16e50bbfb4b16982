// The serial module against the recording fake of the platform calls.
#include "console_capture.h"
#include "fake_platform.h"
#include "serial_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

using ::testing::ElementsAre;

const std::string OPEN_COM3 = R"(CreateFileA(\\.\COM3, 0xC0000000, 0, null, 3, 0x4, null))";
const std::string SETUP = "SetupComm(PORT, 8, 4096)";
const std::string TIMEOUTS = "SetCommTimeouts(PORT)";
const std::string STATE = "SetCommState(PORT)";
const std::string PURGE_ALL = "PurgeComm(PORT, 0xF)";
const std::string RAISE_DTR = "EscapeCommFunction(PORT, 5)";
const std::string CLOSE = "CloseHandle(PORT)";

struct Opening {
    BOOL result;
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
    void SetUp() override
    {
        fake::Reset();
        g_hCOM = nullptr;
    }
};

TEST_F(SerialPort, OpensWithTheFixedArgumentsInOrderAndSaysNothing)
{
    const Opening opening = Open(3);
    EXPECT_EQ(opening.result, 1);
    EXPECT_EQ(opening.output, "");
    EXPECT_EQ(g_hCOM, fake::PORT);
    EXPECT_THAT(fake::g_platform.calls, ElementsAre(OPEN_COM3, SETUP, TIMEOUTS, STATE, PURGE_ALL, RAISE_DTR));
}

TEST_F(SerialPort, PutsTheLineSettingsAndNoTimeOutsInForce)
{
    Open(3);
    const DCB& d = fake::g_platform.dcbGiven;
    const struct {
        const char* field;
        unsigned long given, wanted;
    } FIELDS[] = {
        {"DCBlength", d.DCBlength, 28},     {"BaudRate", d.BaudRate, 9600},
        {"fBinary", d.fBinary, 1},          {"fParity", d.fParity, 0},
        {"fOutxCtsFlow", d.fOutxCtsFlow, 0}, {"fOutxDsrFlow", d.fOutxDsrFlow, 0},
        {"fDtrControl", d.fDtrControl, 1},  {"fDsrSensitivity", d.fDsrSensitivity, 0},
        {"fTXContinueOnXoff", d.fTXContinueOnXoff, 0}, {"fOutX", d.fOutX, 0},
        {"fInX", d.fInX, 0},                {"fErrorChar", d.fErrorChar, 0},
        {"fNull", d.fNull, 0},              {"fRtsControl", d.fRtsControl, 1},
        {"fAbortOnError", d.fAbortOnError, 0}, {"fDummy2", d.fDummy2, 0},
        {"wReserved", d.wReserved, 0},      {"XonLim", d.XonLim, 256},
        {"XoffLim", d.XoffLim, 256},        {"ByteSize", d.ByteSize, 8},
        {"Parity", d.Parity, 0},            {"StopBits", d.StopBits, 0},
        {"XonChar", static_cast<unsigned char>(d.XonChar), 0x11},
        {"XoffChar", static_cast<unsigned char>(d.XoffChar), 0x13},
        {"ErrorChar", static_cast<unsigned char>(d.ErrorChar), 0x3F},
        {"EofChar", static_cast<unsigned char>(d.EofChar), 0x1A},
        {"EvtChar", static_cast<unsigned char>(d.EvtChar), 0x10},
        {"wReserved1", d.wReserved1, 0},
    };
    for (const auto& f : FIELDS)
        EXPECT_EQ(f.given, f.wanted) << f.field;

    const COMMTIMEOUTS& t = fake::g_platform.timeoutsGiven;
    EXPECT_EQ(t.ReadIntervalTimeout | t.ReadTotalTimeoutMultiplier | t.ReadTotalTimeoutConstant |
                  t.WriteTotalTimeoutMultiplier | t.WriteTotalTimeoutConstant,
              0u);
}

// The device namespace name opens every port, COM10 and above included; the
// messages name the port as the user knows it.
TEST_F(SerialPort, FailedOpenNamesThePortAsTypedAndCallsNothingElse)
{
    const struct {
        std::int32_t nId;
        const char* name;
    } CASES[] = {{3, "COM3"}, {10, "COM10"}, {12, "COM12"}, {0, "COM0"}, {-1, "COM-1"},
                 {INT_MAX, "COM2147483647"}, {INT_MIN, "COM-2147483648"}};
    for (const auto& c : CASES) {
        fake::Reset();
        fake::g_platform.openResult = INVALID_HANDLE_VALUE;
        const Opening opening = Open(c.nId);
        EXPECT_EQ(opening.result, 0);
        EXPECT_EQ(opening.output, std::string("Erreur lors de l'ouverture du port ") + c.name);
        EXPECT_EQ(g_hCOM, INVALID_HANDLE_VALUE);
        EXPECT_THAT(fake::g_platform.calls,
                    ElementsAre(std::string(R"(CreateFileA(\\.\)") + c.name + ", 0xC0000000, 0, null, 3, 0x4, null)"));
    }
}

TEST_F(SerialPort, RefusedSettingsAreReportedThenThePortIsClosed)
{
    const struct {
        BOOL timeouts, state;
        std::vector<std::string> calls;
    } CASES[] = {
        {FALSE, TRUE, {OPEN_COM3, SETUP, TIMEOUTS, CLOSE}},  // the line settings are then not tried
        {TRUE, FALSE, {OPEN_COM3, SETUP, TIMEOUTS, STATE, CLOSE}},
    };
    const std::string message = "Erreur lors de la configuration du port COM3";
    for (const auto& c : CASES) {
        fake::Reset();
        fake::g_platform.timeoutsResult = c.timeouts;
        fake::g_platform.stateResult = c.state;
        const Opening opening = Open(3);
        EXPECT_EQ(opening.result, 0);
        EXPECT_EQ(opening.output, message);
        EXPECT_EQ(fake::g_platform.calls, c.calls);
        EXPECT_EQ(fake::g_platform.outputAt.back(), static_cast<long>(message.size())) << "message before the close";
        EXPECT_EQ(g_hCOM, fake::PORT);
    }
}

TEST_F(SerialPort, FailuresOfTheUncheckedStepsGoUnnoticed)
{
    fake::g_platform.setupResult = FALSE;
    fake::g_platform.purgeResult = FALSE;
    fake::g_platform.escapeResult = FALSE;
    const Opening opening = Open(3);
    EXPECT_EQ(opening.result, 1);
    EXPECT_EQ(opening.output, "");
    EXPECT_THAT(fake::g_platform.calls, ElementsAre(OPEN_COM3, SETUP, TIMEOUTS, STATE, PURGE_ALL, RAISE_DTR));
}

TEST_F(SerialPort, ReadHandsOnItsArgumentsAndResultAndAddsNoTerminator)
{
    Open(3);
    for (BOOL result : {TRUE, FALSE}) {
        fake::Reset();
        fake::g_platform.reads.push_back({{1, 2, 3}, result});
        char buffer[8];
        std::memset(buffer, 'x', sizeof buffer);
        DWORD nRead = 99;
        EXPECT_EQ(ReadCOM(buffer, 3, &nRead), result);
        EXPECT_EQ(nRead, 3u);
        EXPECT_EQ(std::string(buffer, 8), std::string("\x01\x02\x03xxxxx", 8));
        EXPECT_THAT(fake::g_platform.calls, ElementsAre("ReadFile(PORT, 3, null)"));
    }
}

TEST_F(SerialPort, WriteAndCloseUseTheOpenPort)
{
    Open(3);
    fake::Reset();
    fake::g_platform.closeResult = FALSE;
    DWORD nWritten = 0;
    EXPECT_EQ(WriteCOM("abcd", 4, &nWritten), TRUE);
    EXPECT_EQ(nWritten, 4u);
    EXPECT_EQ(CloseCOM(), 1) << "even when the close fails";
    EXPECT_THAT(fake::g_platform.calls, ElementsAre("WriteFile(PORT, 4, null)", CLOSE));
}

}  // namespace
