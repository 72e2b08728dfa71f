// The lane operations of the row steps on AVX-512: sixteen floats to a vector, comparisons as bit
// masks. Included only by the kernel file built for AVX-512.
#pragma once
#include <immintrin.h>

#include "src/engine/rows/row_lanes_avx2.h"
#include "src/engine/power/power.h"
#include "platform/core/color.h"

#undef TX_LANES
#undef TX_KERNEL
#define TX_LANES __attribute__((target("avx512f,avx2,fma"), always_inline)) inline
#define TX_KERNEL __attribute__((target("avx512f,avx2,fma")))

namespace avx512_lanes {

constexpr int kLanes = 16;
using V = __m512;
using M = __mmask16;
using VI = __m512i;

TX_LANES V Load(const float* p) { return _mm512_load_ps(p); }
TX_LANES V LoadUnaligned(const float* p) { return _mm512_loadu_ps(p); }
TX_LANES void Store(float* p, V v) { _mm512_store_ps(p, v); }
TX_LANES V All(float x) { return _mm512_set1_ps(x); }
TX_LANES V Add(V a, V b) { return _mm512_add_ps(a, b); }
TX_LANES V Sub(V a, V b) { return _mm512_sub_ps(a, b); }
TX_LANES V Mul(V a, V b) { return _mm512_mul_ps(a, b); }
TX_LANES V Div(V a, V b) { return _mm512_div_ps(a, b); }
TX_LANES M Greater(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
TX_LANES M Less(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
TX_LANES M Equal(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
TX_LANES M NotGreater(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_NGT_UQ); }
TX_LANES M NotLess(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_NLT_UQ); }
TX_LANES M NotEqual(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_NEQ_UQ); }
TX_LANES M Or(M a, M b) { return static_cast<M>(a | b); }
TX_LANES V Select(M mask, V yes, V no) { return _mm512_mask_blend_ps(mask, no, yes); }

TX_LANES VI Truncate(V x) { return _mm512_cvttps_epi32(x); }
TX_LANES V ToFloat(VI i) { return _mm512_cvtepi32_ps(i); }
TX_LANES M IsEven(VI i) { return _mm512_testn_epi32_mask(i, _mm512_set1_epi32(1)); }
TX_LANES VI AtMostSeven(VI i) { return _mm512_min_epu32(i, _mm512_set1_epi32(7)); }
TX_LANES VI Lookup8(const int (&table)[8], VI index) {
    const __m512i t = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table)));
    return _mm512_permutexvar_epi32(index, t);
}
TX_LANES M IntIs(VI i, int value) { return _mm512_cmpeq_epi32_mask(i, _mm512_set1_epi32(value)); }

TX_LANES V Join(__m256 low, __m256 high) {
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(low)), _mm256_castps_pd(high), 1));
}
TX_LANES __m256 Low(V v) { return _mm512_castps512_ps256(v); }
TX_LANES __m256 High(V v) { return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)); }

// The gamma step's power over a channel of a run, with the C library's bits (power_avx512.h).
TX_LANES void VectorPower(float* x, int n, float y) { PowerAvx512(x, n, y); }
// x^y by the C library's powf itself, lane by lane.
TX_LANES V LibraryPower(V x, float y) {
    alignas(64) float t[16];
    Store(t, x);
    for (float& e : t) e = powf(e, y);
    return Load(t);
}

// Sixteen colours as two runs of eight, each transposed as on AVX2.
TX_LANES void ToChannels(const AColor* p, V& r, V& g, V& b, V& a) {
    __m256 r0, g0, b0, a0, r1, g1, b1, a1;
    avx2_lanes::ToChannels(p, r0, g0, b0, a0);
    avx2_lanes::ToChannels(p + 8, r1, g1, b1, a1);
    r = Join(r0, r1);
    g = Join(g0, g1);
    b = Join(b0, b1);
    a = Join(a0, a1);
}

TX_LANES void ToColours(V r, V g, V b, V a, AColor* p) {
    avx2_lanes::ToColours(Low(r), Low(g), Low(b), Low(a), p);
    avx2_lanes::ToColours(High(r), High(g), High(b), High(a), p + 8);
}

}  // namespace avx512_lanes
