// Shared pieces of the verbs' output (the option values they parse alike are in numbers.h).
#pragma once
#include <string>
#include "app/host/input_error.h"
#include "app/host/numbers.h"
#include "platform/core/time.h"

// "1 thread", "4 threads": a count with its noun, plural when it is not one.
std::string Counted(long long n, const std::string& noun);
