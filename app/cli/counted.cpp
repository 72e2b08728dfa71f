/*
 * Adds an s unless the count is 1: "0 threads".
 */
#include "app/cli/counted.h"

std::string Counted(long long n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

