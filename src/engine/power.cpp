#include "engine/power.h"

#include <cmath>

void PowerRow(float* x, int n, float y) {
    for (int i = 0; i < n; ++i) x[i] = powf(x[i], y);
}
