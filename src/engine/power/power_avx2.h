// powf for eight lanes at a time as two registers of four doubles (AVX2), operation for operation
// the C library's own powf (power_tables.h). Lanes outside its common path (x zero, negative,
// subnormal, infinite or NaN; a result that overflows or underflows) go to the library's powf
// itself. Inline, so that the row steps keep their colours in registers around it; included only
// by files built for AVX2, whose functions are called only when the processor has it.
#pragma once
#include <immintrin.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "src/engine/power/power_tables.h"

#define TX_AVX2 __attribute__((target("avx2,fma")))
#define TX_AVX2_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

namespace power_avx2 {

using namespace power_tables;

TX_AVX2_INLINE __m256d Constant(std::uint64_t bits) {
    return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(bits)));
}

// A table of doubles as the lookups take it: the high and the low halves of each entry apart, eight
// to a register, so that one permute picks eight lanes' halves from eight entries.
template <std::size_t N>
struct SplitTable {
    alignas(32) std::uint32_t high[N], low[N];
};

template <std::size_t N>
constexpr SplitTable<N> Split(const std::array<std::uint64_t, N>& t) {
    SplitTable<N> s{};
    for (std::size_t j = 0; j < N; ++j) {
        s.high[j] = static_cast<std::uint32_t>(t[j] >> 32);
        s.low[j] = static_cast<std::uint32_t>(t[j]);
    }
    return s;
}

inline constexpr SplitTable<16> kInvCSplit = Split(kInvC);
inline constexpr SplitTable<16> kLogCSplit = Split(kLogC);
inline constexpr SplitTable<32> kExp2Split = Split(kExp2);

TX_AVX2_INLINE __m256i Eight(const std::uint32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

// Entry index[l] of a 16- or 32-entry half-table for each of eight lanes: a permute of each run of
// eight entries, then blends on the index's bits 3 and 4 (moved into the sign bit, which blendv reads).
TX_AVX2_INLINE __m256 PickOfSixteen(const std::uint32_t* half, __m256i index, __m256 bit3) {
    const __m256 a = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(Eight(half), index));
    const __m256 b = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(Eight(half + 8), index));
    return _mm256_blendv_ps(a, b, bit3);
}

template <std::size_t N>
TX_AVX2_INLINE __m256i Pick(const std::uint32_t (&half)[N], __m256i index) {
    const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(index, 28));
    if constexpr (N == 16) {
        return _mm256_castps_si256(PickOfSixteen(half, index, bit3));
    } else {
        const __m256 bit4 = _mm256_castsi256_ps(_mm256_slli_epi32(index, 27));
        return _mm256_castps_si256(
            _mm256_blendv_ps(PickOfSixteen(half, index, bit3), PickOfSixteen(half + 16, index, bit3), bit4));
    }
}

// The entries as doubles for the lanes of two registers of four: `index` holds the lanes in the
// order 0 1 4 5 2 3 6 7, which the interleaving of high and low halves puts back in order.
template <std::size_t N>
TX_AVX2_INLINE void Lookup(const SplitTable<N>& t, __m256i index, __m256d& first, __m256d& second) {
    const __m256i high = Pick(t.high, index), low = Pick(t.low, index);
    first = _mm256_castsi256_pd(_mm256_unpacklo_epi32(low, high));
    second = _mm256_castsi256_pd(_mm256_unpackhi_epi32(low, high));
}

// The log2 part for four lanes: x as float bits, the table entries looked up already.
TX_AVX2_INLINE __m256d Log2(__m128i ix, __m256d invc, __m256d logc) {
    const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(static_cast<int>(kLog2Offset)));
    const __m128i top = _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(kExponentMask)));
    const __m128i iz = _mm_sub_epi32(ix, top);
    const __m128i k = _mm_srai_epi32(top, 23);
    const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(iz));
    const __m256d r = _mm256_fmadd_pd(z, invc, Constant(0xbff0000000000000ull));  // z / c - 1
    const __m256d y0 = _mm256_add_pd(_mm256_cvtepi32_pd(k), logc);
    const __m256d a = _mm256_fmadd_pd(r, Constant(kLog2Poly[0]), Constant(kLog2Poly[1]));
    const __m256d p = _mm256_fmadd_pd(r, Constant(kLog2Poly[2]), Constant(kLog2Poly[3]));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d q = _mm256_fmadd_pd(r, Constant(kLog2Poly[4]), y0);
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    q = _mm256_fmadd_pd(r2, p, q);
    return _mm256_fmadd_pd(a, r4, q);
}

// |y log2 x| >= 126 (or NaN) in bits 0..3: the library's own powf handles overflow and underflow.
// The library tests the top bits of |y log2 x| against those of 126, whose lower bits are zero: the
// same lanes as this comparison.
TX_AVX2_INLINE int Outside(__m256d ylogx) {
    const __m256d magnitude = _mm256_and_pd(ylogx, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffll)));
    return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(126.0), _CMP_NLT_UQ));
}

// 2^(y log2 x) for four lanes, from the rounded exponent and the table entry looked up already.
TX_AVX2_INLINE __m128 Exp2(__m256d ylogx, __m256d kd, __m256i ki, __m256i entry) {
    const __m256d rr = _mm256_sub_pd(ylogx, kd);
    const __m256i t = _mm256_add_epi64(entry, _mm256_slli_epi64(ki, 47));
    const __m256d s = _mm256_castsi256_pd(t);
    const __m256d zz = _mm256_fmadd_pd(rr, Constant(kExp2Poly[0]), Constant(kExp2Poly[1]));
    const __m256d rr2 = _mm256_mul_pd(rr, rr);
    __m256d e = _mm256_fmadd_pd(rr, Constant(kExp2Poly[2]), _mm256_set1_pd(1.0));
    e = _mm256_fmadd_pd(zz, rr2, e);
    e = _mm256_mul_pd(e, s);
    return _mm256_cvtpd_ps(e);
}

// Eight lanes as two registers of four doubles. The tables are read with permutes and blends:
// gathers are slow on many processors (and much slower still where microcode mitigates them).
// Lanes whose y log2 x overflows or underflows are set in `outside`.
TX_AVX2_INLINE __m256 Power8(__m256i ix, __m256d y, int& outside) {
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i tmp = _mm256_sub_epi32(ix, _mm256_set1_epi32(static_cast<int>(kLog2Offset)));
    const __m256i i = _mm256_permutevar8x32_epi32(_mm256_srli_epi32(tmp, 19), order);  // & 15 by the picks
    __m256d invcLow, invcHigh, logcLow, logcHigh;
    Lookup(kInvCSplit, i, invcLow, invcHigh);
    Lookup(kLogCSplit, i, logcLow, logcHigh);
    const __m256d ylogxLow = _mm256_mul_pd(y, Log2(_mm256_castsi256_si128(ix), invcLow, logcLow));
    const __m256d ylogxHigh = _mm256_mul_pd(y, Log2(_mm256_extracti128_si256(ix, 1), invcHigh, logcHigh));
    outside = Outside(ylogxLow) | (Outside(ylogxHigh) << 4);

    const __m256d shift = Constant(kExp2Shift);
    const __m256d kdLow = _mm256_add_pd(ylogxLow, shift), kdHigh = _mm256_add_pd(ylogxHigh, shift);
    const __m256i kiLow = _mm256_castpd_si256(kdLow), kiHigh = _mm256_castpd_si256(kdHigh);
    // The low halves of the eight rounded exponents, in the order 0 1 4 5 2 3 6 7.
    const __m256i j = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(kiLow), _mm256_castsi256_ps(kiHigh), _MM_SHUFFLE(2, 0, 2, 0)));
    __m256d entryLow, entryHigh;
    Lookup(kExp2Split, j, entryLow, entryHigh);
    const __m128 low = Exp2(ylogxLow, _mm256_sub_pd(kdLow, shift), kiLow, _mm256_castpd_si256(entryLow));
    const __m128 high = Exp2(ylogxHigh, _mm256_sub_pd(kdHigh, shift), kiHigh, _mm256_castpd_si256(entryHigh));
    return _mm256_set_m128(high, low);
}

// x^y for eight lanes, y given in double: the library's bits in every lane.
TX_AVX2_INLINE __m256 PowerOfEight(__m256 x, __m256d y) {
    const __m256i ix = _mm256_castps_si256(x);
    // x not a positive normal number: (ix - 0x00800000) as unsigned above 0x7effffff.
    const __m256i shifted = _mm256_sub_epi32(ix, _mm256_set1_epi32(0x00800000));
    const __m256i special = _mm256_cmpeq_epi32(_mm256_max_epu32(shifted, _mm256_set1_epi32(0x7f000000)), shifted);
    int outside;
    const __m256 result = Power8(ix, y, outside);
    const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(special)) | outside;
    if (__builtin_expect(mask == 0, 1)) return result;
    alignas(32) float in[8], out[8];
    _mm256_store_ps(in, x);
    _mm256_store_ps(out, result);
    const float yf = static_cast<float>(_mm256_cvtsd_f64(y));
    for (int lane = 0; lane < 8; ++lane)
        if (mask & (1 << lane)) out[lane] = powf(in[lane], yf);
    return _mm256_load_ps(out);
}

}  // namespace power_avx2
