// powf eight lanes at a time as two halves of four doubles in AVX2 registers, operation for
// operation the C library's own powf (power_tables.h). Lanes outside its common path (x zero,
// negative, subnormal, infinite or NaN; a result that overflows or underflows) go to the library's
// powf itself. Only these functions use AVX2; they are called only when the processor has it.

// GCC 12's gather intrinsics start from an undefined vector, which its own uninitialised-value
// warnings then report at every use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "engine/power.h"
#include "engine/power_tables.h"

#define TX_AVX2 __attribute__((target("avx2,fma")))

namespace {

using namespace power_tables;

TX_AVX2 inline __m256d Constant(std::uint64_t bits) {
    return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(bits)));
}

TX_AVX2 inline const double* Table(const std::uint64_t* first) { return reinterpret_cast<const double*>(first); }

// Four lanes: x as float bits, y in double. The tables are read with gathers: a 16- or 32-entry
// table of doubles spans four or eight registers, too many to pick from by permutes and blends.
// Lanes whose y log2 x overflows or underflows are set in `outside` (bits 0..3).
TX_AVX2 inline __m128 Power4(__m128i ix, __m256d y, int& outside) {
    const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(static_cast<int>(kLog2Offset)));
    const __m128i i = _mm_and_si128(_mm_srli_epi32(tmp, 19), _mm_set1_epi32(15));
    const __m128i top = _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(kExponentMask)));
    const __m128i iz = _mm_sub_epi32(ix, top);
    const __m128i k = _mm_srai_epi32(top, 23);
    const __m256d invc = _mm256_i32gather_pd(Table(&kInvC[0]), i, 8);
    const __m256d logc = _mm256_i32gather_pd(Table(&kLogC[0]), i, 8);
    const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(iz));
    const __m256d r = _mm256_fmadd_pd(z, invc, Constant(0xbff0000000000000ull));  // z / c - 1
    const __m256d y0 = _mm256_add_pd(_mm256_cvtepi32_pd(k), logc);
    const __m256d a = _mm256_fmadd_pd(r, Constant(kLog2Poly[0]), Constant(kLog2Poly[1]));
    const __m256d p = _mm256_fmadd_pd(r, Constant(kLog2Poly[2]), Constant(kLog2Poly[3]));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d q = _mm256_fmadd_pd(r, Constant(kLog2Poly[4]), y0);
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    q = _mm256_fmadd_pd(r2, p, q);
    const __m256d logx = _mm256_fmadd_pd(a, r4, q);
    const __m256d ylogx = _mm256_mul_pd(y, logx);

    // |y log2 x| >= 126 (or NaN): the library's own powf handles overflow and underflow. The top
    // sixteen bits are at most 0xffff, so the signed comparison is the unsigned one.
    const __m256i top16 =
        _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(ylogx), 47), _mm256_set1_epi64x(0xffff));
    outside = _mm256_movemask_pd(_mm256_castsi256_pd(
        _mm256_cmpgt_epi64(top16, _mm256_set1_epi64x(static_cast<long long>(kOutsideTop16)))));

    const __m256d shift = Constant(kExp2Shift);
    __m256d kd = _mm256_add_pd(ylogx, shift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    const __m256d rr = _mm256_sub_pd(ylogx, kd);
    const __m256i j = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
    __m256i t = _mm256_i64gather_epi64(reinterpret_cast<const long long*>(&kExp2[0]), j, 8);
    t = _mm256_add_epi64(t, _mm256_slli_epi64(ki, 47));
    const __m256d s = _mm256_castsi256_pd(t);
    const __m256d zz = _mm256_fmadd_pd(rr, Constant(kExp2Poly[0]), Constant(kExp2Poly[1]));
    const __m256d rr2 = _mm256_mul_pd(rr, rr);
    __m256d e = _mm256_fmadd_pd(rr, Constant(kExp2Poly[2]), _mm256_set1_pd(1.0));
    e = _mm256_fmadd_pd(zz, rr2, e);
    e = _mm256_mul_pd(e, s);
    return _mm256_cvtpd_ps(e);
}

}  // namespace

TX_AVX2 void PowerAvx2(float* x, int n, float y) {
    const __m256d yd = _mm256_set1_pd(static_cast<double>(y));
    for (int at = 0; at < n; at += 8) {
        const __m256i ix = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + at));
        // x not a positive normal number: (ix - 0x00800000) as unsigned above 0x7effffff.
        const __m256i shifted = _mm256_sub_epi32(ix, _mm256_set1_epi32(0x00800000));
        const __m256i special = _mm256_cmpeq_epi32(_mm256_max_epu32(shifted, _mm256_set1_epi32(0x7f000000)), shifted);
        int outsideLow, outsideHigh;
        const __m128 low = Power4(_mm256_castsi256_si128(ix), yd, outsideLow);
        const __m128 high = Power4(_mm256_extracti128_si256(ix, 1), yd, outsideHigh);
        _mm256_storeu_ps(x + at, _mm256_set_m128(high, low));
        const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(special)) | outsideLow | (outsideHigh << 4);
        if (mask == 0) continue;
        float original[8];
        _mm256_storeu_ps(original, _mm256_castsi256_ps(ix));
        for (int lane = 0; lane < 8; ++lane)
            if (mask & (1 << lane)) x[at + lane] = powf(original[lane], y);
    }
}
