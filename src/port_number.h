// The dialogue's question: the number of the COM port the tablet is on.
#pragma once

#include <cstdint>

// Writes the prompt and reads the port number typed on standard input,
// asking again with the same prompt after an entry that is not a 32-bit
// decimal integer, once a line on standard error has said to type the
// number alone. False at end of input before any number.
bool ReadPortNumber(std::int32_t& nId);
