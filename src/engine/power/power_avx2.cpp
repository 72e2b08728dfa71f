// powf over runs of floats on AVX2 (power_avx2.h), for the probe and for callers outside the row
// steps. Only this function uses AVX2; it is called only when the processor has it.
#include "src/engine/power/power_avx2.h"

#include "src/engine/power/power.h"

TX_AVX2 void PowerAvx2(float* x, int n, float y) {
    const __m256d yd = _mm256_set1_pd(static_cast<double>(y));
    for (int at = 0; at < n; at += 8) _mm256_storeu_ps(x + at, power_avx2::PowerOfEight(_mm256_loadu_ps(x + at), yd));
}
