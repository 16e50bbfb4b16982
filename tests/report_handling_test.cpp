// The report handling against the recording fake of the system's pointer.
#include "fake_system.h"
#include "pointer_actions.h"
#include "report.h"
#include "report_format.h"
#include "screen_mapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::string LEFT_DOWN = fake::ButtonCall(MouseButton::Left, true);
const std::string LEFT_UP = fake::ButtonCall(MouseButton::Left, false);
const std::string PAUSE = "Pause(10)";

std::string MoveTo(int x, int y)
{
    return "MovePointerTo(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

struct Report {
    std::uint8_t status, xHigh, xLow, level, yHigh, yLow, unused = 0, afterReport = 0;
};

void HandleBytes(const Report& r)
{
    const std::uint8_t bytes[NB_OCTETS] = {r.status, r.xHigh, r.xLow, r.level, r.yHigh, r.yLow, r.unused, r.afterReport};
    std::int8_t buffer[NB_OCTETS];
    for (int i = 0; i < NB_OCTETS; ++i)
        buffer[i] = static_cast<std::int8_t>(bytes[i]);
    HandleReport(buffer);
}

// A fresh mouse on the fixed rules, its button held or not.
void FreshMouse(bool held)
{
    SetPressThreshold(DEFAULT_PRESS_THRESHOLD);
    ChooseTabletPart({});
    StartPointer(PointerKind::Mouse);
    MapWithFixedRules();
    LetGo();
    if (held)
        HandleBytes({0xE8, 0, 0, 20, 0, 0});
    fake::Reset();
}

// Hands one report to the handling, the button held or not before, and
// returns the calls it made.
std::vector<std::string> Handle(const Report& r, bool held = false)
{
    FreshMouse(held);
    HandleBytes(r);
    return fake::g_system.calls;
}

struct ScalingCase {
    std::uint8_t xHigh, xLow, yHigh, yLow;
    int posX, posY;
};

class Scaling : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(Scaling, MovesThePointerToTheScaledTabletPosition)
{
    const ScalingCase c = GetParam();
    EXPECT_THAT(Handle({0xA0, c.xHigh, c.xLow, 0, c.yHigh, c.yLow}), ElementsAre(MoveTo(c.posX, c.posY)));
}

INSTANTIATE_TEST_SUITE_P(TellingPoints, Scaling, ::testing::Values(
    ScalingCase{0x4E, 0x2D, 0x3A, 0x44, 3358, 2098},    // 10029 and 7492
    ScalingCase{0x4E, 0xAD, 0x3A, 0xC4, 3358, 2098},    // bit 7 of a low part is ignored
    ScalingCase{0x00, 0x00, 0x00, 0x00, 0, 0},
    ScalingCase{0x00, 0x05, 0x00, 0x07, 0, 0},          // truncated to 0...
    ScalingCase{0x00, 0x06, 0x00, 0x08, 2, 2},          // ...until the first even step
    ScalingCase{0x00, 0x01, 0x00, 0x01, 0, 0},
    ScalingCase{0x7F, 0x7F, 0x7F, 0x7F, 5484, 4586},    // largest coordinates
    ScalingCase{0xFF, 0x00, 0xFF, 0x00, -42, -34},      // -128
    ScalingCase{0x80, 0x00, 0x80, 0x00, -5484, -4588},  // smallest coordinates
    ScalingCase{0xFF, 0x7B, 0xFF, 0x79, 0, 0},          // -5 and -7 truncate toward zero
    ScalingCase{0xFF, 0x7A, 0xFF, 0x78, -2, -2}));      // -6 and -8

// Every coordinate a report can carry: positions even, inside their ranges,
// and never decreasing as the tablet coordinate grows.
TEST(ScalingOfEveryCoordinate, IsEvenBoundedAndMonotonic)
{
    int previousX = -1000000, previousY = -1000000;
    for (int data = -16384; data <= 16383; ++data) {
        const ReportBytes r = EncodeReport(STATUS_HOVERING, data, data);
        const std::vector<std::string> calls =
            Handle({r[STATUS_AT], r[X_HIGH_AT], r[X_LOW_AT], r[LEVEL_AT], r[Y_HIGH_AT], r[Y_LOW_AT]});
        ASSERT_EQ(calls.size(), 1u) << data;
        int x, y;
        ASSERT_EQ(std::sscanf(calls[0].c_str(), "MovePointerTo(%d, %d)", &x, &y), 2);
        ASSERT_TRUE(x % 2 == 0 && y % 2 == 0) << data;
        ASSERT_TRUE(x >= -5484 && x <= 5484 && y >= -4588 && y <= 4586) << data;
        ASSERT_TRUE(x >= previousX && y >= previousY) << data;
        previousX = x;
        previousY = y;
    }
    EXPECT_EQ(previousX, 5484);
    EXPECT_EQ(previousY, 4586);
}

struct PressCase {
    std::uint8_t status;
    std::uint8_t level;
    bool heldBefore;
    std::vector<std::string> buttonCalls;  // before the move
    bool heldAfter;
};

class PressFlag : public ::testing::TestWithParam<PressCase> {};

TEST_P(PressFlag, ButtonEventsComeBeforeTheMoveAndSetTheFlag)
{
    const PressCase c = GetParam();
    std::vector<std::string> expected = c.buttonCalls;
    expected.push_back(MoveTo(3358, 2098));
    EXPECT_THAT(Handle({c.status, 0x4E, 0x2D, c.level, 0x3A, 0x44}, c.heldBefore), ElementsAreArray(expected));
    EXPECT_EQ(Holds(ButtonsHeld(), MouseButton::Left), c.heldAfter);
}

INSTANTIATE_TEST_SUITE_P(StateTable, PressFlag, ::testing::Values(
    PressCase{0xE8, 8, false, {LEFT_DOWN}, true},
    PressCase{0xE8, 0x7F, false, {LEFT_DOWN}, true},
    PressCase{0xE8, 7, false, {}, false},               // the threshold itself does not press
    PressCase{0xE8, 0x80, false, {}, false},            // levels with bit 7 set are negative
    PressCase{0xE8, 0xFF, false, {}, false},
    PressCase{0xE8, 20, true, {}, true},                // no second press
    PressCase{0xE8, 3, true, {}, true},                 // only status 0xE0 releases
    PressCase{0xE0, 7, true, {LEFT_UP, PAUSE}, false},
    PressCase{0xE0, 0, true, {LEFT_UP, PAUSE}, false},
    PressCase{0xE0, 0x80, true, {LEFT_UP, PAUSE}, false},
    PressCase{0xE0, 0xFF, true, {LEFT_UP, PAUSE}, false},
    PressCase{0xE0, 8, true, {}, true},
    PressCase{0xE0, 0, false, {}, false},               // nothing to release
    PressCase{0xA0, 20, false, {}, false},
    PressCase{0xA0, 0, true, {}, true}));

// --threshold N: a level above N presses, one at N or below releases, at
// the edges of the range too.
TEST(Threshold, PressesAboveItAndReleasesAtItOrBelow)
{
    const struct {
        std::int32_t threshold;
        std::uint8_t status, level;
        bool heldBefore, heldAfter;
    } CASES[] = {
        {30, 0xE8, 31, false, true},  {30, 0xE8, 30, false, false}, {30, 0xE8, 8, false, false},
        {30, 0xE0, 30, true, false},  {30, 0xE0, 31, true, true},   {30, 0xE0, 7, true, false},
        {0, 0xE8, 1, false, true},    {0, 0xE8, 0, false, false},   {0, 0xE0, 0, true, false},
        {0, 0xE0, 1, true, true},     {126, 0xE8, 127, false, true}, {126, 0xE8, 126, false, false},
        {126, 0xE0, 126, true, false}, {126, 0xE0, 127, true, true},
    };
    for (const auto& c : CASES) {
        FreshMouse(c.heldBefore);
        SetPressThreshold(c.threshold);
        HandleBytes({c.status, 0x4E, 0x2D, c.level, 0x3A, 0x44});
        EXPECT_EQ(Holds(ButtonsHeld(), MouseButton::Left), c.heldAfter) << "threshold " << c.threshold << ", status " << int(c.status)
                                             << ", level " << int(c.level);
    }
    SetPressThreshold(DEFAULT_PRESS_THRESHOLD);
}

TEST(UnknownStatus, DropsTheReportWhateverTheLevelAndTheButton)
{
    for (std::uint8_t status : {0x00, 0x20, 0x60, 0x80, 0xA1, 0xA8, 0xE1, 0xE9, 0xF0, 0xFF}) {
        for (bool before : {false, true}) {
            for (std::uint8_t level : {0, 20}) {
                EXPECT_THAT(Handle({status, 0x4E, 0x2D, level, 0x3A, 0x44}, before), IsEmpty())
                    << "status " << int(status);
                EXPECT_EQ(Holds(ButtonsHeld(), MouseButton::Left), before);
            }
        }
    }
}

TEST(ThreeReports, PressAtTheFirstPositionAndReleaseAtTheSecond)
{
    FreshMouse(false);
    for (const Report& r : {Report{0xA0, 0x00, 0x06, 0, 0x00, 0x08},     // P1 (2, 2)
                            Report{0xE8, 0x4E, 0x2D, 20, 0x3A, 0x44},    // P2 (3358, 2098)
                            Report{0xE0, 0x7F, 0x7F, 0, 0x7F, 0x7F}})    // P3 (5484, 4586)
        HandleBytes(r);
    EXPECT_THAT(fake::g_system.calls,
                ElementsAre(MoveTo(2, 2), LEFT_DOWN, MoveTo(3358, 2098), LEFT_UP, PAUSE, MoveTo(5484, 4586)));
    EXPECT_FALSE(Holds(ButtonsHeld(), MouseButton::Left));
}

TEST(UnusedBytes, ChangeNothing)
{
    const auto plain = Handle({0xE8, 0x12, 0x34, 9, 0x23, 0x45, 0x00, 0x00});
    for (std::uint8_t filler : {0x01, 0x7F, 0xE0, 0xFF})
        EXPECT_EQ(Handle({0xE8, 0x12, 0x34, 9, 0x23, 0x45, filler, filler}), plain);
}

}  // namespace
