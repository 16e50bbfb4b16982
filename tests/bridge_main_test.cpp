// The whole run of the program, start-up and read loop, against the fake
// platform: the console dialogue as typed and shown, the opening, and the
// loop until the scripted reads are used up.
#include "console_capture.h"
#include "fake_platform.h"
#include "serial_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

int TabletBridgeMain();

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::string PROMPT = "Entrez le numero du port COM : ";
const std::string OK = "...OK\r\n";
const std::string RECEPTION_ERROR = "Erreur lors de la r\xE9" "ception.\r\n";
const std::string READ = "ReadFile(PORT, 7, null)";
const std::string INSTALL_HANDLER = "SetConsoleCtrlHandler(routine, 1)";

std::string OpenCall(const std::string& number)
{
    return R"(CreateFileA(\\.\COM)" + number + ", 0xC0000000, 0, null, 3, 0x4, null)";
}

std::string Opening(const std::string& number)
{
    return "Ouverture et configuration du port COM" + number + "...\r\n";
}

struct ProgramRun {
    std::string output;
    int exitCode = 0;
    bool stillLooping = false;  // the run was in its read loop when the reads ran out
};

ProgramRun RunProgram(const std::string& input)
{
    ProgramRun run;
    run.output = RunWithConsole(input, [&] {
        try {
            run.exitCode = TabletBridgeMain();
        } catch (const fake::ReadsExhausted&) {
            run.stillLooping = true;
        }
    });
    return run;
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::Reset();
        g_hCOM = nullptr;
    }
};

TEST_F(Bridge, AsksOpensAndPutsThePointerAtItsStartBeforeTheFirstRead)
{
    fake::g_platform.reads.push_back({{0xA0, 0x4E, 0x2D, 0, 0x3A, 0x44, 0}});
    const ProgramRun run = RunProgram("3\n");
    EXPECT_TRUE(run.stillLooping);
    EXPECT_EQ(run.output, PROMPT + Opening("3") + OK);
    EXPECT_THAT(fake::g_platform.calls,
                ElementsAre(INSTALL_HANDLER, OpenCall("3"), "SetupComm(PORT, 8, 4096)",
                            "SetCommTimeouts(PORT)", "SetCommState(PORT)", "PurgeComm(PORT, 0xF)",
                            "EscapeCommFunction(PORT, 5)", "SetCursorPos(100, 100)", READ,
                            "SetCursorPos(3358, 2098)", READ));
}

TEST_F(Bridge, FailedOpenEndsWithMinusOneAndLeavesThePointerAlone)
{
    fake::g_platform.openResult = INVALID_HANDLE_VALUE;
    const ProgramRun run = RunProgram("4\n");
    EXPECT_FALSE(run.stillLooping);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.output, PROMPT + Opening("4") + "Erreur lors de l'ouverture du port COM4");
    EXPECT_THAT(fake::CallsNamed("SetCursorPos"), IsEmpty());
    EXPECT_THAT(fake::CallsNamed("ReadFile"), IsEmpty());
}

TEST_F(Bridge, RefusedSettingsEndWithMinusOne)
{
    fake::g_platform.stateResult = FALSE;
    const ProgramRun run = RunProgram("2\n");
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.output, PROMPT + Opening("2") + "Erreur lors de la configuration du port COM2");
    EXPECT_THAT(fake::CallsNamed("SetCursorPos"), IsEmpty());
}

struct EntryCase {
    const char* what;
    std::string typed;
    int prompts;         // how many times the prompt was written
    const char* number;  // the port number used, or null when the input ended first
};

class PortNumberEntry : public ::testing::TestWithParam<EntryCase> {
protected:
    void SetUp() override
    {
        fake::Reset();
        fake::g_platform.openResult = INVALID_HANDLE_VALUE;  // ends the run right after the opening
    }
};

TEST_P(PortNumberEntry, UsesTheFirstWholeNumberOrEndsAtEndOfInput)
{
    const EntryCase c = GetParam();
    const ProgramRun run = RunProgram(c.typed);
    std::string expected;
    for (int i = 0; i < c.prompts; ++i)
        expected += PROMPT;
    EXPECT_EQ(run.exitCode, -1);
    if (c.number != nullptr) {
        expected += Opening(c.number) + "Erreur lors de l'ouverture du port COM" + c.number;
        EXPECT_THAT(fake::g_platform.calls, ElementsAre(INSTALL_HANDLER, OpenCall(c.number)));
    } else {
        EXPECT_THAT(fake::g_platform.calls, IsEmpty()) << "nothing may be opened";
    }
    EXPECT_EQ(run.output, expected);
}

INSTANTIATE_TEST_SUITE_P(Console, PortNumberEntry, ::testing::Values(
    EntryCase{"plain", "3\n", 1, "3"},
    EntryCase{"blanks and empty lines first", " \t\n\n  12\n", 1, "12"},
    EntryCase{"rest of the line unread", "5abc\n", 1, "5"},
    EntryCase{"plus sign", "+7\n", 1, "7"},
    EntryCase{"zero", "0\n", 1, "0"},
    EntryCase{"negative", "-1\n", 1, "-1"},
    EntryCase{"no line end", "6", 1, "6"},
    EntryCase{"largest", "2147483647\n", 1, "2147483647"},
    EntryCase{"smallest", "-2147483648\n", 1, "-2147483648"},
    EntryCase{"letters, then a number", "abc\n4\n", 2, "4"},
    EntryCase{"too large, then a number", "2147483648\n8\n", 2, "8"},
    EntryCase{"far too large", "99999999999999999999999\n9\n", 2, "9"},
    EntryCase{"too small", "-2147483649\n1\n", 2, "1"},
    EntryCase{"sign alone", "-\n+ 2\n3\n", 3, "3"},
    EntryCase{"non-ASCII bytes", "\xE9\xFF\x80 7\n2\n", 2, "2"},
    EntryCase{"a megabyte of junk", std::string(1 << 20, 'z') + "\n5\n", 2, "5"},
    EntryCase{"nothing", "", 1, nullptr},
    EntryCase{"blanks only", "  \n\t\n", 1, nullptr},
    EntryCase{"junk, then the end", "abc", 1, nullptr},
    EntryCase{"junk line, then the end", "abc\n", 2, nullptr},
    EntryCase{"sign, then the end", "-", 1, nullptr}),
    [](const auto& info) {
        std::string name;
        for (char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(Bridge, FailedReadSaysSoAndReadsAgainAtOnceKeepingTheButton)
{
    fake::g_platform.reads = {
        {{0xE8, 0x00, 0x06, 20, 0x00, 0x08, 0}},           // press at (100, 100), move to (2, 2)
        {{0x11, 0x22}, FALSE},                             // failed read, with bytes that must not be handled
        {{0xE0, 0x4E, 0x2D, 0, 0x3A, 0x44, 0}},            // the press survived: release
    };
    const ProgramRun run = RunProgram("1\n");
    EXPECT_TRUE(run.stillLooping);
    EXPECT_EQ(run.output, PROMPT + Opening("1") + OK + RECEPTION_ERROR);
    const std::vector<std::string>& calls = fake::g_platform.calls;
    const std::vector<std::string> loop(calls.begin() + 7, calls.end());
    EXPECT_THAT(loop, ElementsAre("SetCursorPos(100, 100)", READ, "mouse_event(0x2, 0, 0, 0, 0)", "SetCursorPos(2, 2)",
                                  READ, READ, "mouse_event(0x4, 0, 0, 0, 0)", "Sleep(10)",
                                  "SetCursorPos(3358, 2098)", READ));
}

TEST_F(Bridge, EveryFailedReadGivesOneMessage)
{
    for (int i = 0; i < 3; ++i)
        fake::g_platform.reads.push_back({{}, FALSE});
    const ProgramRun run = RunProgram("1\n");
    EXPECT_EQ(run.output, PROMPT + Opening("1") + OK + RECEPTION_ERROR + RECEPTION_ERROR + RECEPTION_ERROR);
    EXPECT_EQ(fake::CallsNamed("ReadFile").size(), 4u);
    EXPECT_EQ(fake::CallsNamed("SetCursorPos").size(), 1u);
}

TEST_F(Bridge, ShortReadIsEndedByAZeroInsideTheReport)
{
    fake::g_platform.reads = {
        {{0xA0, 0x00, 0x06, 20, 0x3A, 0x44, 0}},  // leaves level 20 and y 7492 in the buffer
        {{0xE8, 0x4E, 0x2D}},                     // three bytes: the zero lands on the level
    };
    RunProgram("1\n");
    // No press: the level read is the stored zero, not the 20 left by the first report;
    // y still comes from what the first read left.
    EXPECT_THAT(fake::CallsNamed("mouse_event"), IsEmpty());
    EXPECT_THAT(fake::CallsNamed("SetCursorPos"),
                ElementsAre("SetCursorPos(100, 100)", "SetCursorPos(2, 2098)", "SetCursorPos(3358, 2098)"));
}

TEST_F(Bridge, EmptyReadIsDroppedAsAnUnknownStatus)
{
    fake::g_platform.reads = {{{0xA0, 0x00, 0x06, 0, 0x00, 0x08, 0}}, {{}}};
    RunProgram("1\n");
    EXPECT_THAT(fake::CallsNamed("SetCursorPos"), ElementsAre("SetCursorPos(100, 100)", "SetCursorPos(2, 2)"));
}

// The reads and pointer calls of the loop, in their order, after the start's (100, 100).
std::vector<std::string> LoopCalls()
{
    std::vector<std::string> loop;
    for (const std::string& call : fake::g_platform.calls)
        if (call.rfind("ReadFile", 0) == 0 || call.rfind("SetCursorPos", 0) == 0 || call.rfind("mouse_event", 0) == 0)
            loop.push_back(call);
    loop.erase(loop.begin());  // SetCursorPos(100, 100)
    return loop;
}

std::vector<std::uint8_t> Bytes(std::initializer_list<std::vector<std::uint8_t>> pieces)
{
    std::vector<std::uint8_t> all;
    for (const auto& piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

const std::vector<std::uint8_t> AT_2_2 = {0xA0, 0x00, 0x06, 0x00, 0x00, 0x08, 0x00};
const std::vector<std::uint8_t> PRESS_AT_3358_2098 = {0xE8, 0x4E, 0x2D, 20, 0x3A, 0x44, 0x00};

TEST_F(Bridge, BlockStartedMidReportIsDroppedAndTheReportInsideItCompleted)
{
    // The tablet's stream cut k bytes before a report ends, as at a start while the pen moves.
    for (std::size_t k = 1; k <= 6; ++k) {
        fake::Reset();
        const std::vector<std::uint8_t> tail(PRESS_AT_3358_2098.end() - k, PRESS_AT_3358_2098.end());
        const std::vector<std::uint8_t> stream = Bytes({tail, PRESS_AT_3358_2098, AT_2_2});
        fake::g_platform.reads = {
            {{stream.begin(), stream.begin() + 7}},
            {{stream.begin() + 7, stream.begin() + 7 + k}},
            {{stream.begin() + 7 + k, stream.end()}},
        };
        RunProgram("1\n");
        EXPECT_THAT(LoopCalls(), ElementsAre(READ, "ReadFile(PORT, " + std::to_string(k) + ", null)",
                                             "mouse_event(0x2, 0, 0, 0, 0)", "SetCursorPos(3358, 2098)", READ,
                                             "SetCursorPos(2, 2)", READ))
            << k << " bytes of a report before the first whole one";
    }
}

TEST_F(Bridge, DroppedBlockIsSearchedForTheNextStatusByteOnly)
{
    const struct {
        const char* what;
        std::vector<fake::Read> reads;
        std::vector<std::string> loop;
    } CASES[] = {
        {"unknown status, ordinary data: the next read is a whole block",
         {{{0x55, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}}, {AT_2_2}},
         {READ, READ, "SetCursorPos(2, 2)", READ}},
        {"the first of several status bytes starts the next report",
         {{{0x00, 0x11, 0xA0, 0x00, 0x06, 0xE8, 0x00}}, {{0x08, 0x00}}, {AT_2_2}},
         {READ, "ReadFile(PORT, 2, null)", "SetCursorPos(2, 2)", READ, "SetCursorPos(2, 2)", READ}},
        {"a status byte in the last place: six bytes to complete",
         {{{0x13, 0x11, 0x12, 0x13, 0x14, 0x15, 0xA0}}, {{0x00, 0x06, 0x00, 0x00, 0x08, 0x00}}},
         {READ, "ReadFile(PORT, 6, null)", "SetCursorPos(2, 2)", READ}},
        {"status values inside a recognised report are data",
         {{{0xA0, 0xE8, 0x00, 0xE0, 0xA0, 0x00, 0xE8}}, {AT_2_2}},
         {READ, "SetCursorPos(-1028, -3440)", READ, "SetCursorPos(2, 2)", READ}},
        {"a failed completion read drops what was kept",
         {{{0x00, 0x00, 0x00, 0x00, 0xE8, 0x4E, 0x2D}}, {{0x14}, FALSE}, {AT_2_2}},
         {READ, "ReadFile(PORT, 4, null)", READ, "SetCursorPos(2, 2)", READ}},
    };
    for (const auto& c : CASES) {
        fake::Reset();
        fake::g_platform.reads = {c.reads.begin(), c.reads.end()};
        RunProgram("1\n");
        EXPECT_THAT(LoopCalls(), ElementsAreArray(c.loop)) << c.what;
    }
}

TEST_F(Bridge, ReportsAreHandledInsideTheButtonsCriticalSection)
{
    fake::g_platform.reads = {{PRESS_AT_3358_2098}, {{0xE0, 0x00, 0x06, 0x00, 0x00, 0x08, 0x00}}};
    RunProgram("1\n");
    const auto& pointer = fake::g_platform.pointer;
    ASSERT_EQ(pointer.size(), 6u);  // (100, 100), press, move, release, pause, move
    EXPECT_FALSE(pointer[0].locked);
    for (std::size_t i = 1; i < pointer.size(); ++i)
        EXPECT_TRUE(pointer[i].locked) << "pointer call " << i;
    EXPECT_EQ(fake::g_platform.sectionDepth, 0);
}

TEST_F(Bridge, EndedFromOutsideItLetsGoOfTheButtonAndThePortAndLeavesTheEndToTheSystem)
{
    const struct {
        const char* what;
        std::vector<std::uint8_t> lastReport;
        std::vector<std::string> calls;
    } CASES[] = {
        {"button held", PRESS_AT_3358_2098, {"mouse_event(0x4, 0, 0, 0, 0)", "CloseHandle(PORT)"}},
        {"button up", AT_2_2, {"CloseHandle(PORT)"}},
    };
    for (const auto& c : CASES) {
        fake::Reset();
        fake::g_platform.reads = {{c.lastReport}};
        RunProgram("1\n");
        ASSERT_NE(fake::g_platform.ctrlHandler, nullptr) << c.what;
        const std::size_t before = fake::g_platform.calls.size();
        EXPECT_EQ(fake::g_platform.ctrlHandler(CTRL_C_EVENT), FALSE) << c.what;
        const std::vector<std::string> after(fake::g_platform.calls.begin() + before, fake::g_platform.calls.end());
        EXPECT_THAT(after, ElementsAreArray(c.calls)) << c.what;
        EXPECT_EQ(fake::g_platform.sectionDepth, 1) << "no report may act any more: " << c.what;

        // A second event (Ctrl+C pressed twice) finds nothing more to let go of.
        const std::size_t buttonEvents = fake::CallsNamed("mouse_event").size();
        fake::g_platform.ctrlHandler(CTRL_CLOSE_EVENT);
        EXPECT_EQ(fake::CallsNamed("mouse_event").size(), buttonEvents) << c.what;
    }
}

}  // namespace
