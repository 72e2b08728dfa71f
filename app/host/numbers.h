// Numbers in text, as people type them and as the library prints them back.
#pragma once
#include <string>
#include <vector>
#include "platform/core/time.h"

// Whole-string conversions; false when the text is not one number of that kind.
bool ParseFloat(const std::string& s, float& out);
bool ParseInt(const std::string& s, int& out);
bool ParseBool(const std::string& s, int& out);
std::vector<std::string> Split(const std::string& s, char sep);
std::string FormatFloat(float v);  // shortest form that reads back to the same float
// The number of cores, the default thread count.
int CoreCount();
// Frames as ticks, rounded to the nearest; refuses a time that is not finite or beyond 10^7 frames
// with an InputError naming `where`.
TimeValue FramesToTime(float frames, const std::string& where);
