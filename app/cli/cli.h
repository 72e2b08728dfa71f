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
// --frame-offset N: a whole number of frames, up to 10^7 either way; frame F is graded at scene
// frame F - N.
int ParseFrameOffset(const std::string& text);
// "1 thread", "4 threads": a count with its noun, plural when it is not one.
std::string Counted(long long n, const std::string& noun);
