// The tablet bridge: the console dialogue, the read loop (in main) and the
// handling of one tablet report. Declared here so each can be driven alone.
#pragma once

#include <cstdint>

constexpr int NB_OCTETS = 8;                 // report buffer: 7 report bytes and the stored zero
constexpr int REPORT_SIZE = NB_OCTETS - 1;   // bytes asked of each read

// Reads the port number typed on standard input, asking again with the same
// prompt after an entry that is not a 32-bit decimal integer. Returns false
// at end of input before any number.
bool ReadPortNumber(std::int32_t& nId);

// Turns one report into pointer actions: a left-button press or release as
// the status byte, the press level and appui say, then a move to the scaled
// tablet position. Reports with an unknown status byte are dropped.
void HandleReport(const std::int8_t (&buffer)[NB_OCTETS], std::int32_t& appui);
