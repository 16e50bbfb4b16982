// Why the pointer is not driven the way one would expect, in French, on
// standard error: one line each. The system only tells which reason it is
// (PointerReason, in system/pointer.h); the words are here, once, for every
// system.
#pragma once

#include "system/pointer.h"

void SayPointerReason(const PointerReason& reason);
