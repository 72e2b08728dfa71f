// x[i] = powf(x[i], y) for a run of floats, with the C library's bits for every element.
#pragma once

void PowerRow(float* x, int n, float y);
