// What the program makes of one tablet report (report_format.h): a press or
// a release of the left button, then a move of the pointer to the tablet
// position.
#pragma once

#include "report_format.h"

#include <cstdint>

constexpr int NB_OCTETS = REPORT_SIZE + 1;  // report buffer: a report's bytes and the stored zero

// The tablet's active area, in its own units: x 0 to 10029, y 0 to 7492.
// Reports may carry positions beyond it, negative ones included
// (LOWEST_COORDINATE to HIGHEST_COORDINATE on each axis).
constexpr std::int32_t TABLET_MAX_X = 10029;
constexpr std::int32_t TABLET_MAX_Y = 7492;

// Press levels: one above the threshold presses (with status 0xE8), one at
// or below it releases (with status 0xE0). A level is a signed byte, so the
// heaviest is 127.
constexpr std::int32_t PRESS_THRESHOLD = 7;
constexpr std::int32_t LIGHTEST_PRESSING_LEVEL = PRESS_THRESHOLD + 1;
constexpr std::int32_t HEAVIEST_LEVEL = HIGHEST_LEVEL;

// Turns one report into pointer actions (pointer_actions.h): a left-button
// press or release as the status byte, the press level and the button's
// state say, then a move to the tablet position. Reports with an unknown
// status byte are dropped.
void HandleReport(const std::int8_t (&buffer)[NB_OCTETS]);
