// Float-to-integer conversion with a defined answer for every input. A plain cast of a value that
// does not fit is undefined in C++; this gives what x86 hardware gives: the value truncated toward
// zero when it fits in 32 bits, otherwise 0x80000000 (NaN included).
#pragma once
#include <climits>

inline int TruncToInt(float x) {
    if (!(x > -2147483904.0f && x < 2147483648.0f)) return INT_MIN;
    return static_cast<int>(x);
}

inline int TruncToInt(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT_MIN;
    return static_cast<int>(x);
}
