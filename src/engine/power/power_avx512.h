// powf for eight lanes at a time in the eight doubles of an AVX-512 register, operation for
// operation the C library's own powf (power_tables.h). Lanes outside its common path (x zero,
// negative, subnormal, infinite or NaN; a result that overflows or underflows) go to the library's
// powf itself. Inline, so that the row steps keep their colours in registers around it; included
// only by files built for AVX-512, whose functions are called only when the processor has it.
#pragma once
#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "src/engine/power/power_tables.h"

#define TX_AVX512 __attribute__((target("avx2,fma,avx512f")))
#define TX_AVX512_INLINE __attribute__((target("avx2,fma,avx512f"), always_inline)) inline

namespace power_avx512 {

using namespace power_tables;

TX_AVX512_INLINE __m512d Constant(std::uint64_t bits) { return _mm512_castsi512_pd(_mm512_set1_epi64(static_cast<long long>(bits))); }

TX_AVX512_INLINE __m512i Entries(const std::uint64_t* first) { return _mm512_load_si512(first); }

// Eight lanes: x as float bits, y in double. Each table lookup is one or two two-register permutes
// (the tables fit in registers); gathers would read memory, and are slow on many processors.
// Lanes whose y log2 x overflows or underflows come back in `outside`.
TX_AVX512_INLINE __m256 Power8(__m256i ix, __m512d y, __mmask8& outside) {
    const __m256i tmp = _mm256_sub_epi32(ix, _mm256_set1_epi32(static_cast<int>(kLog2Offset)));
    const __m256i i = _mm256_and_si256(_mm256_srli_epi32(tmp, 19), _mm256_set1_epi32(15));
    const __m256i top = _mm256_and_si256(tmp, _mm256_set1_epi32(static_cast<int>(kExponentMask)));
    const __m256i iz = _mm256_sub_epi32(ix, top);
    const __m256i k = _mm256_srai_epi32(top, 23);
    const __m512i i64 = _mm512_cvtepi32_epi64(i);
    const __m512d invc = _mm512_castsi512_pd(
        _mm512_permutex2var_epi64(Entries(&kInvC[0]), i64, Entries(&kInvC[8])));
    const __m512d logc = _mm512_castsi512_pd(
        _mm512_permutex2var_epi64(Entries(&kLogC[0]), i64, Entries(&kLogC[8])));
    const __m512d z = _mm512_cvtps_pd(_mm256_castsi256_ps(iz));
    const __m512d r = _mm512_fmadd_pd(z, invc, Constant(0xbff0000000000000ull));  // z / c - 1
    const __m512d y0 = _mm512_add_pd(_mm512_cvtepi32_pd(k), logc);
    const __m512d a = _mm512_fmadd_pd(r, Constant(kLog2Poly[0]), Constant(kLog2Poly[1]));
    const __m512d p = _mm512_fmadd_pd(r, Constant(kLog2Poly[2]), Constant(kLog2Poly[3]));
    const __m512d r2 = _mm512_mul_pd(r, r);
    __m512d q = _mm512_fmadd_pd(r, Constant(kLog2Poly[4]), y0);
    const __m512d r4 = _mm512_mul_pd(r2, r2);
    q = _mm512_fmadd_pd(r2, p, q);
    const __m512d logx = _mm512_fmadd_pd(a, r4, q);
    const __m512d ylogx = _mm512_mul_pd(y, logx);

    // |y log2 x| >= 126 (or NaN): the library's own powf handles overflow and underflow.
    const __m512i top16 = _mm512_and_si512(_mm512_srli_epi64(_mm512_castpd_si512(ylogx), 47), _mm512_set1_epi64(0xffff));
    outside = _mm512_cmpgt_epu64_mask(top16, _mm512_set1_epi64(kOutsideTop16));

    const __m512d shift = Constant(kExp2Shift);
    __m512d kd = _mm512_add_pd(ylogx, shift);
    const __m512i ki = _mm512_castpd_si512(kd);
    kd = _mm512_sub_pd(kd, shift);
    const __m512d rr = _mm512_sub_pd(ylogx, kd);
    const __m512i low = _mm512_permutex2var_epi64(Entries(&kExp2[0]), ki, Entries(&kExp2[8]));
    const __m512i high = _mm512_permutex2var_epi64(Entries(&kExp2[16]), ki, Entries(&kExp2[24]));
    const __mmask8 upper = _mm512_test_epi64_mask(ki, _mm512_set1_epi64(16));
    __m512i t = _mm512_mask_blend_epi64(upper, low, high);
    t = _mm512_add_epi64(t, _mm512_slli_epi64(ki, 47));
    const __m512d s = _mm512_castsi512_pd(t);
    const __m512d zz = _mm512_fmadd_pd(rr, Constant(kExp2Poly[0]), Constant(kExp2Poly[1]));
    const __m512d rr2 = _mm512_mul_pd(rr, rr);
    __m512d e = _mm512_fmadd_pd(rr, Constant(kExp2Poly[2]), _mm512_set1_pd(1.0));
    e = _mm512_fmadd_pd(zz, rr2, e);
    e = _mm512_mul_pd(e, s);
    return _mm512_cvtpd_ps(e);
}

// x^y for eight lanes, y given in double: the library's bits in every lane.
TX_AVX512_INLINE __m256 PowerOfEight(__m256 x, __m512d y) {
    const __m256i ix = _mm256_castps_si256(x);
    // x not a positive normal number: (ix - 0x00800000) as unsigned above 0x7effffff.
    const __m256i shifted = _mm256_sub_epi32(ix, _mm256_set1_epi32(0x00800000));
    const __m256i special = _mm256_cmpeq_epi32(_mm256_max_epu32(shifted, _mm256_set1_epi32(0x7f000000)), shifted);
    __mmask8 outside;
    const __m256 result = Power8(ix, y, outside);
    const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(special)) | outside;
    if (__builtin_expect(mask == 0, 1)) return result;
    alignas(32) float in[8], out[8];
    _mm256_store_ps(in, x);
    _mm256_store_ps(out, result);
    const float yf = static_cast<float>(_mm512_cvtsd_f64(y));
    for (int lane = 0; lane < 8; ++lane)
        if (mask & (1 << lane)) out[lane] = powf(in[lane], yf);
    return _mm256_load_ps(out);
}

}  // namespace power_avx512
