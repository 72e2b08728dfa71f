// Shared pieces of the command line: the values of the options every verb spells the same way.
#pragma once
#include <string>
#include "input_error.h"
#include "numbers.h"
#include "platform/core/time.h"

// "1 thread", "4 threads": a count with its noun, plural when it is not one.
std::string Counted(long long n, const std::string& noun);
