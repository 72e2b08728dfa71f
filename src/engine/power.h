// x[i] = powf(x[i], y) for a run of floats, with the C library's bits for every element.
#pragma once

void PowerRow(float* x, int n, float y);

// Whether PowerRow runs eight elements at a time: the processor has AVX2 and FMA and the vector form
// gave the library's bits on every probe. Decided once, on the first call; call it while preparing,
// so that the probe does not run inside a render.
bool VectorPowerMatchesLibrary();
