// Shared pieces of the command line: errors and number parsing.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>
#include "platform/core/time.h"

// A problem with what the user gave; printed as "tintrix: WHAT" with exit status 2.
class CliError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whole-string conversions; false when the text is not one number of that kind.
bool ParseFloat(const std::string& s, float& out);
bool ParseInt(const std::string& s, int& out);
bool ParseBool(const std::string& s, int& out);
std::vector<std::string> Split(const std::string& s, char sep);
std::string FormatFloat(float v);  // shortest form that reads back to the same float
// A render thread count, 1 to 1024, as --threads takes it.
int ParseThreads(const std::string& text);
// The number of cores, the default thread count.
int CoreCount();
// A time given in frames (160 ticks each), as --time takes it.
TimeValue ParseTime(const std::string& text);
// Frames as ticks, rounded to the nearest; refuses a time that is not finite or beyond 10^7 frames.
TimeValue FramesToTime(float frames, const std::string& where);
