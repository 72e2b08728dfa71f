#include "engine/power.h"

#include <immintrin.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

// powf eight lanes at a time (AVX-512, double precision in eight lanes), operation for operation the C library's own powf as it runs on a
// processor with FMA (the algorithm of Arm's optimized-routines, which glibc uses: log2 of x from a
// 16-entry table and a polynomial in double, times y, then 2^(y log2 x) from a 32-entry table and a
// polynomial, rounded once to float). Lanes outside its common path (x zero, negative, subnormal,
// infinite or NaN; a result that overflows or underflows) and exponents that are zero, infinite or
// NaN go to the library's powf itself. Before it is used, the vector form is compared with the
// library's powf on a spread of inputs; if any bit differs (another library, another algorithm),
// every element goes to the library's powf.

// GCC 12's AVX-512 headers start some intrinsics from an undefined vector, which its own
// uninitialised-value warnings then report at every use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define TX_AVX512 __attribute__((target("avx2,fma,avx512f")))

namespace {

constexpr std::uint64_t kLog2Table[16][2] = {  // 1/c and log2(c)
    {0x3ff661ec79f8f3beull, 0xbfdefec65b963019ull}, {0x3ff571ed4aaf883dull, 0xbfdb0b6832d4fca4ull},
    {0x3ff49539f0f010b0ull, 0xbfd7418b0a1fb77bull}, {0x3ff3c995b0b80385ull, 0xbfd39de91a6dcf7bull},
    {0x3ff30d190c8864a5ull, 0xbfd01d9bf3f2b631ull}, {0x3ff25e227b0b8ea0ull, 0xbfc97c1d1b3b7af0ull},
    {0x3ff1bb4a4a1a343full, 0xbfc2f9e393af3c9full}, {0x3ff12358f08ae5baull, 0xbfb960cbbf788d5cull},
    {0x3ff0953f419900a7ull, 0xbfaa6f9db6475fceull}, {0x3ff0000000000000ull, 0x0000000000000000ull},
    {0x3fee608cfd9a47acull, 0x3fb338ca9f24f53dull}, {0x3feca4b31f026aa0ull, 0x3fc476a9543891baull},
    {0x3feb2036576afce6ull, 0x3fce840b4ac4e4d2ull}, {0x3fe9c2d163a1aa2dull, 0x3fd40645f0c6651cull},
    {0x3fe886e6037841edull, 0x3fd88e9c2c1b9ff8ull}, {0x3fe767dcf5534862ull, 0x3fdce0a44eb17bccull},
};
constexpr std::uint64_t kLog2Poly[5] = {0x3fd27616c9496e0bull, 0xbfd71969a075c67aull, 0x3fdec70a6ca7baddull,
                                        0xbfe7154748bef6c8ull, 0x3ff71547652ab82bull};
constexpr std::uint64_t kExp2Table[32] = {
    0x3ff0000000000000ull, 0x3fefd9b0d3158574ull, 0x3fefb5586cf9890full, 0x3fef9301d0125b51ull,
    0x3fef72b83c7d517bull, 0x3fef54873168b9aaull, 0x3fef387a6e756238ull, 0x3fef1e9df51fdee1ull,
    0x3fef06fe0a31b715ull, 0x3feef1a7373aa9cbull, 0x3feedea64c123422ull, 0x3feece086061892dull,
    0x3feebfdad5362a27ull, 0x3feeb42b569d4f82ull, 0x3feeab07dd485429ull, 0x3feea47eb03a5585ull,
    0x3feea09e667f3bcdull, 0x3fee9f75e8ec5f74ull, 0x3feea11473eb0187ull, 0x3feea589994cce13ull,
    0x3feeace5422aa0dbull, 0x3feeb737b0cdc5e5ull, 0x3feec49182a3f090ull, 0x3feed503b23e255dull,
    0x3feee89f995ad3adull, 0x3feeff76f2fb5e47ull, 0x3fef199bdd85529cull, 0x3fef3720dcef9069ull,
    0x3fef5818dcfba487ull, 0x3fef7c97337b9b5full, 0x3fefa4afa2a490daull, 0x3fefd0765b6e4540ull,
};
constexpr std::uint64_t kExp2Shift = 0x42e8000000000000ull;  // 1.5 * 2^47: rounds to 1/32
constexpr std::uint64_t kExp2Poly[3] = {0x3fac6af84b912394ull, 0x3fcebfce50fac4f3ull, 0x3fe62e42ff0c52d6ull};

TX_AVX512 inline __m512d Constant(std::uint64_t bits) { return _mm512_castsi512_pd(_mm512_set1_epi64(static_cast<long long>(bits))); }

// The tables as the permutes take them: 1/c and log2(c) apart, each table whole and aligned.
template <int Column>
constexpr std::array<std::uint64_t, 16> Log2Column() {
    std::array<std::uint64_t, 16> c{};
    for (int j = 0; j < 16; ++j) c[static_cast<std::size_t>(j)] = kLog2Table[j][Column];
    return c;
}
alignas(64) constexpr std::array<std::uint64_t, 16> kInvC = Log2Column<0>();
alignas(64) constexpr std::array<std::uint64_t, 16> kLogC = Log2Column<1>();
alignas(64) constexpr std::array<std::uint64_t, 32> kExp2 = [] {
    std::array<std::uint64_t, 32> t{};
    for (int j = 0; j < 32; ++j) t[static_cast<std::size_t>(j)] = kExp2Table[j];
    return t;
}();

TX_AVX512 inline __m512i Entries(const std::uint64_t* first) { return _mm512_load_si512(first); }

// Eight lanes: x as float bits, y in double. Each table lookup is one or two two-register permutes
// (the tables fit in registers); gathers would read memory, and are slow on many processors.
// Lanes whose y log2 x overflows or underflows come back in `outside`.
TX_AVX512 inline __m256 Power8(__m256i ix, __m512d y, __mmask8& outside) {
    const __m256i tmp = _mm256_sub_epi32(ix, _mm256_set1_epi32(0x3f330000));
    const __m256i i = _mm256_and_si256(_mm256_srli_epi32(tmp, 19), _mm256_set1_epi32(15));
    const __m256i top = _mm256_and_si256(tmp, _mm256_set1_epi32(static_cast<int>(0xff800000u)));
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
    outside = _mm512_cmpgt_epu64_mask(top16, _mm512_set1_epi64(0x80be));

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

TX_AVX512 void PowerVector(float* x, int n, float y) {
    const __m512d yd = _mm512_set1_pd(static_cast<double>(y));
    for (int at = 0; at < n; at += 8) {
        const __m256i ix = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + at));
        // x not a positive normal number: (ix - 0x00800000) as unsigned above 0x7effffff.
        const __m256i shifted = _mm256_sub_epi32(ix, _mm256_set1_epi32(0x00800000));
        const __m256i special = _mm256_cmpeq_epi32(_mm256_max_epu32(shifted, _mm256_set1_epi32(0x7f000000)), shifted);
        __mmask8 outside;
        _mm256_storeu_ps(x + at, Power8(ix, yd, outside));
        const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(special)) | outside;
        if (mask == 0) continue;
        float original[8];
        _mm256_storeu_ps(original, _mm256_castsi256_ps(ix));
        for (int lane = 0; lane < 8; ++lane)
            if (mask & (1 << lane)) x[at + lane] = powf(original[lane], y);
    }
}

bool ExponentOnCommonPath(float y) {
    std::uint32_t iy;
    std::memcpy(&iy, &y, 4);
    return 2u * iy - 1u < 0xfeffffffu;  // not zero, infinite or NaN
}

bool SameAsLibrary() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma") || !__builtin_cpu_supports("avx512f"))
        return false;
    // Exponents of every size and sign; bases from every table entry and every binade, plus the
    // values around 1 and the edges of the common path.
    const float exponents[] = {1.2f, 0.45454547f, 2.2f, 0.01f, 10.0f, 3.7f, -1.5f, 0.5f, 2.0f, 1.0000001f, 7.25f, -0.3f};
    constexpr int kCount = 4096;
    static float in[kCount], vec[kCount];
    for (const float y : exponents) {
        for (int i = 0; i < kCount; ++i) {
            const std::uint32_t bits = 0x00800000u + static_cast<std::uint32_t>(i) * 0x0007f07fu;
            std::memcpy(&in[i], &bits, 4);
            if (i % 64 == 0) in[i] = 1.0f - static_cast<float>(i) * 1.0e-7f;
            if (i % 97 == 0) in[i] = -in[i];
        }
        std::memcpy(vec, in, sizeof in);
        PowerVector(vec, kCount, y);
        for (int i = 0; i < kCount; ++i) {
            const float want = powf(in[i], y);
            if (std::memcmp(&want, &vec[i], 4) != 0) return false;
        }
    }
    return true;
}

}  // namespace

bool VectorPowerMatchesLibrary() {
    static const bool same = SameAsLibrary();
    return same;
}

void PowerRow(float* x, int n, float y) {
    int done = 0;
    if (VectorPowerMatchesLibrary() && ExponentOnCommonPath(y)) {
        done = n / 8 * 8;
        PowerVector(x, done, y);
    }
    for (int i = done; i < n; ++i) x[i] = powf(x[i], y);
}
