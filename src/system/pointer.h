// The system's pointer, as the program drives it: absolute moves in screen
// pixels and the left button.
//
// platform/windows/pointer_win32.cpp: SetCursorPos and mouse_event (user32).
// platform/linux/pointer_linux.cpp: the X server's pointer through XTest, or
// a virtual pointer of our own through the kernel's uinput.
#pragma once

#include <cstdint>

enum class PointerKind : char {
    Mouse,  // the system's pointer and its left button
    Pen,    // a pen with pressure, for drawing programs (Linux, through uinput)
};

// Makes the pointer ready before its first move: on Linux the way to drive
// it is chosen here (what was chosen, and what stood in the way of the
// other, is said on standard error), and a uinput device is made early
// enough for its readers to see the first move. False when that kind of
// pointer cannot be had (a pen without uinput, or on Windows), after one
// line on standard error that says why and what to do; a mouse always is.
bool OpenPointer(PointerKind kind);

// Puts the pointer at that position; one beyond an edge of the screen stops
// at the edge.
void MovePointerTo(std::int32_t x, std::int32_t y);

// Presses the left button where the pointer stands; a pen's tip goes down.
void PressLeftButton();

// Lets go of the left button (a pen's tip goes up), if the program holds it
// down, and returns once the display server or the kernel has the release:
// what follows (the end of the process, say) cannot overtake it. Does
// nothing otherwise, so that a second call is harmless, from any thread.
void ReleaseLeftButton();

// What only a pen makes use of; the mouse passes over it. The press level of
// a report the program acts on, before its button and move: the pen comes
// over the tablet if it was not, and presses that hard while its tip is down.
void NotePressLevel(std::int32_t level);
// The pen is no longer over the tablet: its tip goes up first.
void PointerOutOfRange();
