// powf over runs of floats on AVX-512 (power_avx512.h), for the probe and for callers outside the
// row steps. Only this function uses AVX-512; it is called only when the processor has it.

// GCC 12's AVX-512 headers start some intrinsics from an undefined vector, which its own
// uninitialised-value warnings then report at every use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "src/engine/power/power_avx512.h"

#include "src/engine/power/power.h"

TX_AVX512 void PowerAvx512(float* x, int n, float y) {
    const __m512d yd = _mm512_set1_pd(static_cast<double>(y));
    for (int at = 0; at < n; at += 8)
        _mm256_storeu_ps(x + at, power_avx512::PowerOfEight(_mm256_loadu_ps(x + at), yd));
}
