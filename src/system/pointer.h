// The system's pointer, as the program drives it: absolute moves in screen
// pixels and the left button.
//
// platform/windows/pointer_win32.cpp: SetCursorPos and mouse_event (user32).
// platform/linux/pointer_linux.cpp: the X server's pointer through XTest, or
// a virtual pointer of our own through the kernel's uinput.
#pragma once

#include <cstdint>

// Makes the pointer ready before its first move: on Linux the way to drive
// it is chosen here (what was chosen, and what stood in the way of the
// other, is said on standard error), and a uinput device is made early
// enough for its readers to see the first move. Always true for now.
bool OpenPointer();

// Puts the pointer at that position; one beyond an edge of the screen stops
// at the edge.
void MovePointerTo(std::int32_t x, std::int32_t y);

// Presses the left button where the pointer stands.
void PressLeftButton();

// Lets go of the left button, if the program holds it down, and returns once
// the display server or the kernel has the release: what follows (the end
// of the process, say) cannot overtake it. Does nothing otherwise, so that
// a second call is harmless, from any thread.
void ReleaseLeftButton();
