// The system's pointer and pause, doing nothing: what is left to time is the
// report handling's own work.
#include "system/pointer.h"
#include "system/process.h"

void MovePointerTo(std::int32_t, std::int32_t) {}
void PressLeftButton() {}
void ReleaseLeftButton() {}
void NotePressLevel(std::int32_t) {}
void Pause(std::uint32_t) {}
