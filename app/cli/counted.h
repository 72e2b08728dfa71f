// A count as the verbs' output says it.
#pragma once
#include <string>

// "1 thread", "4 threads": a count with its noun, plural when it is not one.
std::string Counted(long long n, const std::string& noun);
