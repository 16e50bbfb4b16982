// The Linux system's pointer on a real X server (XTest; this machine has no
// uinput, which the virtual machine's tests cover).
#include "pointer_reasons.h"
#include "system/pointer.h"
#include "x_pointer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int WAIT_MS = 5000;

// The pointer is opened once, as the program opens it at its start.
class Pointer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OpenPointer(PointerKind::Mouse, PenAxes{}); }
};

TEST_F(Pointer, GoesWhereItIsPutAndStopsAtTheEdges)
{
    ScreenPointer pointer;
    ASSERT_TRUE(pointer.connected());
    const int right = pointer.screenWidth() - 1, bottom = pointer.screenHeight() - 1;
    const struct {
        int x, y, wantedX, wantedY;
    } CASES[] = {
        {100, 100, 100, 100}, {3358, 2098, 3358, 2098}, {0, 0, 0, 0},
        {-42, -34, 0, 0},                                      // the server stops it at the edge
        {100000, 100000, right, bottom},
    };
    for (const auto& c : CASES) {
        pointer.MoveTo(1, 1);
        MovePointerTo(c.x, c.y);
        EXPECT_TRUE(pointer.WaitAt(c.wantedX, c.wantedY, WAIT_MS)) << c.x << ", " << c.y;
    }
}

// Each button is X's own, and that one alone goes down. A release is the X
// server's by the time it returns: a client asking right after sees the
// button up, without waiting.
TEST_F(Pointer, ButtonsGoDownWhereThePointerStandsAndAreReleasedOnceConfirmed)
{
    ScreenPointer pointer;
    ASSERT_TRUE(pointer.connected());
    const struct {
        MouseButton button;
        unsigned int x11;  // X's number for it
    } BUTTONS[] = {{MouseButton::Left, 1}};
    for (const auto& b : BUTTONS) {
        const unsigned int alone = 1u << (b.x11 - 1);
        for (int trial = 0; trial < 100; ++trial) {
            MovePointerTo(200 + trial, 300);
            SetMouseButton(b.button, true);
            ASSERT_TRUE(pointer.WaitFor(
                [&](const PointerState& s) { return s.buttonsDown == alone && s.x == 200 + trial && s.y == 300; },
                WAIT_MS))
                << "button " << b.x11 << ", trial " << trial;
            SetMouseButton(b.button, false);
            ASSERT_EQ(pointer.Query().buttonsDown, 0u)
                << "the release was not confirmed, button " << b.x11 << ", trial " << trial;
        }
    }
}

// Without a display, the pointer tells why once, when it is opened (the
// program says it in its words), and its calls do nothing. Run in a fresh copy of this program, since the pointer
// is opened once per process.
void DriveWithoutDisplay()
{
    setenv("DISPLAY", ":4999", 1);  // no server there
    OpenPointer(PointerKind::Mouse, PenAxes{});
    const PointerReasons& found = PointerReasonsFound();
    for (int i = 0; i < found.count; ++i)
        SayPointerReason(found.reasons[i]);
    for (int i = 0; i < 3; ++i) {
        MovePointerTo(10, 10);
        SetMouseButton(MouseButton::Left, true);
        SetMouseButton(MouseButton::Left, false);
    }
    std::exit(0);
}

TEST(PointerDeathTest, WithoutADisplaySaysSoOnceAndGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DriveWithoutDisplay(), ::testing::ExitedWithCode(0),
                ::testing::Eq("Impossible d'ouvrir l'affichage X \":4999\" : le pointeur ne suivra pas la tablette.\n"));
}

}  // namespace
