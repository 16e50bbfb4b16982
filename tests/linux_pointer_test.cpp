// The Linux layer's pointer calls on a real X server.
#include "x_pointer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int WAIT_MS = 5000;

TEST(Pointer, GoesWhereSetCursorPosPutsIt)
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
        EXPECT_EQ(SetCursorPos(c.x, c.y), TRUE);
        EXPECT_TRUE(pointer.WaitAt(c.wantedX, c.wantedY, WAIT_MS)) << c.x << ", " << c.y;
    }
}

TEST(Pointer, LeftButtonGoesDownAndUpWhereThePointerStands)
{
    ScreenPointer pointer;
    ASSERT_TRUE(pointer.connected());
    SetCursorPos(200, 300);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    EXPECT_TRUE(pointer.WaitFor([](const PointerState& s) { return s.leftDown && s.x == 200 && s.y == 300; }, WAIT_MS));
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    EXPECT_TRUE(pointer.WaitFor([](const PointerState& s) { return !s.leftDown; }, WAIT_MS));
}

// Without a display the calls fail quietly but for one line on standard
// error, however many are made. Run in a fresh copy of this program, since
// the layer opens its display once per process.
void MoveAndPressWithoutDisplay()
{
    setenv("DISPLAY", ":4999", 1);  // no server there
    int moved = 0;
    for (int i = 0; i < 3; ++i) {
        moved += SetCursorPos(10, 10);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    }
    std::exit(moved == 0 ? 0 : 1);
}

TEST(PointerDeathTest, WithoutADisplaySaysSoOnceAndGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MoveAndPressWithoutDisplay(), ::testing::ExitedWithCode(0),
                ::testing::Eq("Impossible d'ouvrir l'affichage X \":4999\" : le pointeur ne suivra pas la tablette.\n"));
}

}  // namespace
