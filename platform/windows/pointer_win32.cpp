// The pointer on Windows: the system's own, through user32.
#include "system/pointer.h"
#include "system/process.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace {

// Whether the program holds the left button down. Exchanged when it is let
// go: the console's control thread may let go of it while the main thread waits.
std::atomic<bool> g_leftHeld{false};

}  // namespace

bool OpenPointer(PointerKind kind)
{
    if (kind == PointerKind::Pen) {
        std::fputs("Le stylet (--pen) n'existe que sous Linux : sous Windows, la tablette pilote la souris.\n", stderr);
        return false;
    }
    return true;  // the system's pointer is always there
}

void MovePointerTo(std::int32_t x, std::int32_t y)
{
    // The system stops the pointer at the edge of the screen.
    SetCursorPos(x, y);
}

void PressLeftButton()
{
    if (EndRequested())
        return;  // the program is ending: a press now would only be let go again, or not at all
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    g_leftHeld = true;
    // The console's control thread may have let go meanwhile, on its way to
    // ending the process, before this press reached the system: let go of
    // it here, or it would stay held.
    if (EndRequested())
        ReleaseLeftButton();
}

void ReleaseLeftButton()
{
    // mouse_event puts the release in the system's input before it returns.
    if (g_leftHeld.exchange(false))
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
}

// A mouse has no pressure and no range.
void NotePressLevel(std::int32_t)
{
}

void PointerOutOfRange()
{
}
