// The lane operations of the row steps on AVX2: eight floats to a vector, comparisons as masks of
// all-ones lanes. Included only by the kernel file built for AVX2.
#pragma once
#include <immintrin.h>

#include <cmath>

#include "src/engine/power/power.h"
#include "platform/core/color.h"

#define TX_LANES __attribute__((target("avx2,fma"), always_inline)) inline
#define TX_KERNEL __attribute__((target("avx2,fma")))

namespace avx2_lanes {

constexpr int kLanes = 8;
using V = __m256;
using M = __m256;
using VI = __m256i;

TX_LANES V Load(const float* p) { return _mm256_load_ps(p); }
TX_LANES V LoadUnaligned(const float* p) { return _mm256_loadu_ps(p); }
TX_LANES void Store(float* p, V v) { _mm256_store_ps(p, v); }
TX_LANES V All(float x) { return _mm256_set1_ps(x); }
TX_LANES V Add(V a, V b) { return _mm256_add_ps(a, b); }
TX_LANES V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
TX_LANES V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
TX_LANES V Div(V a, V b) { return _mm256_div_ps(a, b); }
// Ordered comparisons are false when either side is NaN, as in C++; the "Not" ones are true then.
TX_LANES M Greater(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
TX_LANES M Less(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
TX_LANES M Equal(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
TX_LANES M NotGreater(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NGT_UQ); }
TX_LANES M NotLess(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NLT_UQ); }
TX_LANES M NotEqual(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
TX_LANES M Or(M a, M b) { return _mm256_or_ps(a, b); }
// One blend. Written out because GCC 12 rewrites the blend intrinsic as a test of the mask's sign
// and, for a mask that two selects share, computes that test with an integer comparison of its own.
TX_LANES V Select(M mask, V yes, V no) {
    V picked;
    asm("vblendvps %3, %2, %1, %0" : "=x"(picked) : "x"(no), "xm"(yes), "x"(mask));
    return picked;
}

// Truncation toward zero; 0x80000000 for NaN and values that do not fit, as the scalar code has it.
TX_LANES VI Truncate(V x) { return _mm256_cvttps_epi32(x); }
TX_LANES V ToFloat(VI i) { return _mm256_cvtepi32_ps(i); }
TX_LANES M IsEven(VI i) {
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(i, _mm256_set1_epi32(1)), _mm256_setzero_si256()));
}
// i as an unsigned index no larger than 7 (so negative counts as past 6).
TX_LANES VI AtMostSeven(VI i) { return _mm256_min_epu32(i, _mm256_set1_epi32(7)); }
TX_LANES VI Lookup8(const int (&table)[8], VI index) {
    return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table)), index);
}
TX_LANES M IntIs(VI i, int value) { return _mm256_castsi256_ps(_mm256_cmpeq_epi32(i, _mm256_set1_epi32(value))); }

// The gamma step's power over a channel of a run, with the C library's bits (power_avx2.h): out of
// line, where its constants stay in registers for the whole run.
TX_LANES void VectorPower(float* x, int n, float y) { PowerAvx2(x, n, y); }
// x^y by the C library's powf itself, lane by lane.
TX_LANES V LibraryPower(V x, float y) {
    alignas(32) float t[8];
    Store(t, x);
    for (float& e : t) e = powf(e, y);
    return Load(t);
}

// Eight colours into four channel vectors in sample order, and back: pixels i and i + 4 share a
// load, so a 4 x 4 transpose in each half gives the channels in order.
TX_LANES void ToChannels(const AColor* p, V& r, V& g, V& b, V& a) {
    const float* f = &p->r;
    const V v0 = _mm256_loadu2_m128(f + 16, f), v1 = _mm256_loadu2_m128(f + 20, f + 4);
    const V v2 = _mm256_loadu2_m128(f + 24, f + 8), v3 = _mm256_loadu2_m128(f + 28, f + 12);
    const V t0 = _mm256_unpacklo_ps(v0, v1), t1 = _mm256_unpackhi_ps(v0, v1);
    const V t2 = _mm256_unpacklo_ps(v2, v3), t3 = _mm256_unpackhi_ps(v2, v3);
    r = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    g = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    b = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    a = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

TX_LANES void ToColours(V r, V g, V b, V a, AColor* p) {
    float* f = &p->r;
    const V t0 = _mm256_unpacklo_ps(r, g), t1 = _mm256_unpacklo_ps(b, a);
    const V t2 = _mm256_unpackhi_ps(r, g), t3 = _mm256_unpackhi_ps(b, a);
    _mm256_storeu2_m128(f + 16, f, _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm256_storeu2_m128(f + 20, f + 4, _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)));
    _mm256_storeu2_m128(f + 24, f + 8, _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm256_storeu2_m128(f + 28, f + 12, _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2)));
}

}  // namespace avx2_lanes
