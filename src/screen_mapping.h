// Where a tablet position lands on the screen: the rule the program was
// designed with, or the tablet's whole active area fitted onto the desktop or
// one monitor (--fit, --monitor), its proportions kept or not (--stretch).
#pragma once

#include "system/pointer.h"

#include <cstdint>

// The screen the command line asks for: nothing (the fixed rules), --fit
// (the desktop), --monitor NAME (that monitor), each with --stretch or not.
struct ScreenFit {
    bool fit = false;
    const char* szMonitor = nullptr;
    bool stretch = false;
};

struct ScreenPoint {
    std::int32_t x;
    std::int32_t y;
};

// The fixed rules (the default): x times 1679, divided by 10029, times 2;
// y times 1049, divided by 7492, times 2; in that order, in 32-bit integers,
// each quotient truncated toward zero. The active area then spans 3358 x
// 2098 pixels from the desktop's (0, 0); positions go to the system as they
// are, and it stops the pointer at the screen's edge.
void MapWithFixedRules();

// The active area onto `area`. With one scale for both axes (stretch false),
// the larger of width/10029 and height/7492, so that every pixel of the area
// is reached and a band at the tablet's far edge (right or bottom) lies
// beyond it:
//   (N, D) = (width, 10029) when width x 7492 >= height x 10029, else (height, 7492)
//   x = left + dataX x N / D        y = top + dataY x N / D
// With stretch, each axis its own scale:
//   x = left + dataX x width / 10029    y = top + dataY x height / 7492
// In 64-bit integers, each quotient truncated toward zero; then x is kept
// within [left, left + width - 1] and y within [top, top + height - 1], so a
// position beyond the area, negative ones included, stops at its edge and
// never reaches another monitor. Tablet (0, 0) is the area's top-left pixel.
void MapOnto(const ScreenArea& area, bool stretch);

// Maps as asked, once the pointer is open: the desktop's or the monitor's
// place asked of the system. False, after one line on standard error, when
// the monitor is not there or this pointer cannot tell where it is. With no
// pointer to drive, the fixed rules stay: nothing follows the tablet anyway.
bool MapAsAsked(const ScreenFit& asked);

ScreenPoint TabletToScreen(std::int32_t dataX, std::int32_t dataY);

// Where the pointer is put at the start: (100, 100) from the top-left of the
// desktop, or of the area the tablet is fitted onto, within that area.
ScreenPoint StartingPoint();
