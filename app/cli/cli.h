// Shared pieces of the command line: the values of the options every verb spells the same way.
#pragma once
#include <string>
#include "input_error.h"
#include "numbers.h"
#include "platform/core/time.h"

// A render thread count, 1 to 1024, as --threads takes it.
int ParseThreads(const std::string& text);
// A time given in frames (160 ticks each), as --time takes it.
TimeValue ParseTime(const std::string& text);
