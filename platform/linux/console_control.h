// The layer's own side of the console's control events (console_control.cpp):
// its blocking waits watch ConsoleControlDescriptor() beside what they wait
// for, and call RunConsoleControl() when it becomes readable.
#pragma once

// Readable when an end of the process has been asked for; -1 while no
// handler routine is installed.
int ConsoleControlDescriptor();

// Gives the waiting event to the handler routines, on the calling thread.
// When none of them handles it, the process ends by the signal that asked.
void RunConsoleControl();
