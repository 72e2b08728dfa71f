// The lane operations of the row steps for one lane: a float, comparisons as bools. One sample (a
// row of one), the tail of a vector row and the rows of a processor without AVX2 run the same
// steps over these as the vector rows run over theirs, so each stage has one definition.
#pragma once
#include <cmath>

#include "src/engine/float_to_int.h"
#include "platform/core/color.h"

#undef TX_LANES
#undef TX_KERNEL
#define TX_LANES __attribute__((always_inline)) inline
#define TX_KERNEL

namespace scalar_lanes {

constexpr int kLanes = 1;
using V = float;
using M = bool;
using VI = int;

TX_LANES V Load(const float* p) { return *p; }
TX_LANES V LoadUnaligned(const float* p) { return *p; }
TX_LANES void Store(float* p, V v) { *p = v; }
TX_LANES V All(float x) { return x; }
TX_LANES V Add(V a, V b) { return a + b; }
TX_LANES V Sub(V a, V b) { return a - b; }
TX_LANES V Mul(V a, V b) { return a * b; }
TX_LANES V Div(V a, V b) { return a / b; }
TX_LANES M Greater(V a, V b) { return a > b; }
TX_LANES M Less(V a, V b) { return a < b; }
TX_LANES M Equal(V a, V b) { return a == b; }
TX_LANES M NotGreater(V a, V b) { return !(a > b); }
TX_LANES M NotLess(V a, V b) { return !(a < b); }
TX_LANES M NotEqual(V a, V b) { return !(a == b); }
TX_LANES M Or(M a, M b) { return a || b; }
TX_LANES V Select(M mask, V yes, V no) { return mask ? yes : no; }

// What the vector conversion gives: truncation, 0x80000000 for NaN and values that do not fit.
TX_LANES VI Truncate(V x) { return TruncToInt(x); }
TX_LANES V ToFloat(VI i) { return static_cast<float>(i); }
TX_LANES M IsEven(VI i) { return (i & 1) == 0; }
TX_LANES VI AtMostSeven(VI i) { return static_cast<unsigned>(i) < 7u ? i : 7; }
TX_LANES VI Lookup8(const int (&table)[8], VI index) { return table[index]; }
TX_LANES M IntIs(VI i, int value) { return i == value; }

// The gamma step's power: the C library's, one element at a time (one lane has no vector power).
TX_LANES void VectorPower(float* x, int n, float y) {
    for (int i = 0; i < n; ++i) x[i] = powf(x[i], y);
}
TX_LANES V LibraryPower(V x, float y) { return powf(x, y); }

TX_LANES void ToChannels(const AColor* p, V& r, V& g, V& b, V& a) {
    r = p->r;
    g = p->g;
    b = p->b;
    a = p->a;
}

TX_LANES void ToColours(V r, V g, V b, V a, AColor* p) { *p = AColor(r, g, b, a); }

}  // namespace scalar_lanes
