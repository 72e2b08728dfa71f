// x[i] = powf(x[i], y) for runs of floats, n a multiple of 8, with the C library's bits for every
// element: its algorithm in double precision on vector registers (power_tables.h says whose).
#pragma once
#include "src/engine/rows/row_kernel.h"

// On a processor with AVX2 and FMA: four doubles to a register.
void PowerAvx2(float* x, int n, float y);
// On a processor with AVX-512: eight doubles to a register.
void PowerAvx512(float* x, int n, float y);

// Whether the vector power of `path` gave the library's bits on every probe (false on Plain, and
// where the processor lacks the path). Decided once per path, on the first call: call it while
// preparing, so that the probe does not run inside a render.
bool VectorPowerMatchesLibrary(RowPath path);

// The exponent is one the vector power computes: not zero, infinite or NaN (the library answers
// those apart).
bool ExponentOnCommonPath(float y);
