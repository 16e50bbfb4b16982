// The tablet's report: seven bytes, the status byte first, and what the
// program makes of one (a press or a release of the left button, then a move
// of the pointer to the scaled tablet position).
#pragma once

#include <cstdint>

constexpr int NB_OCTETS = 8;                // report buffer: 7 report bytes and the stored zero
constexpr int REPORT_SIZE = NB_OCTETS - 1;  // bytes asked of each read

// Turns one report into pointer actions: a left-button press or release as
// the status byte, the press level and appui say, then a move to the scaled
// tablet position. Reports with an unknown status byte are dropped.
void HandleReport(const std::int8_t (&buffer)[NB_OCTETS], std::int32_t& appui);

// After a block of nInBlock bytes was read: when it was dropped for its
// status byte and holds one of the three status bytes further on, that byte
// starts the next report, so a byte lost on the line, or a start in the
// middle of a report, costs one dropped block, not the session. That report's
// bytes are moved to the buffer's start; returns how many, 0 meaning the next
// read is a whole report.
std::uint32_t KeepNextReport(std::int8_t (&buffer)[NB_OCTETS], std::uint32_t nInBlock);
