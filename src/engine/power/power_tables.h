// The constants of the vector power (power_avx2.cpp, power_avx512.cpp).
//
// Where they come from: the C library's powf. glibc (since 2.28) computes powf with the algorithm of
// Arm's optimized-routines (Szabolcs Nagy): log2 of x from a 16-entry table of 1/c and log2(c) for
// subintervals around 1 and a degree-5 polynomial in r = x/c - 1, all in double; times y; then
// 2^(y log2 x) from a 32-entry table of 2^(j/32) (each stored less j << 47, so that the integer part
// can be added into the exponent bits) and a degree-3 polynomial, rounded once to float. On x86-64
// glibc picks its FMA build of powf on processors with FMA, which fuses the multiply-adds marked
// below. The tables and coefficients are glibc's __powf_log2_data and __exp2f_data
// (sysdeps/ieee754/flt-32), written as the bit patterns of the doubles. They are reproduced for
// bit-exactness, not for accuracy: with them, and the same operations in the same order, every lane
// gives the library's bits. The probe in power.cpp checks at preparation that this holds for the
// library the process runs with, and the vector power is used only where it does.
#pragma once
#include <array>
#include <cstdint>

namespace power_tables {

inline constexpr std::uint64_t kLog2Table[16][2] = {  // 1/c and log2(c)
    {0x3ff661ec79f8f3beull, 0xbfdefec65b963019ull}, {0x3ff571ed4aaf883dull, 0xbfdb0b6832d4fca4ull},
    {0x3ff49539f0f010b0ull, 0xbfd7418b0a1fb77bull}, {0x3ff3c995b0b80385ull, 0xbfd39de91a6dcf7bull},
    {0x3ff30d190c8864a5ull, 0xbfd01d9bf3f2b631ull}, {0x3ff25e227b0b8ea0ull, 0xbfc97c1d1b3b7af0ull},
    {0x3ff1bb4a4a1a343full, 0xbfc2f9e393af3c9full}, {0x3ff12358f08ae5baull, 0xbfb960cbbf788d5cull},
    {0x3ff0953f419900a7ull, 0xbfaa6f9db6475fceull}, {0x3ff0000000000000ull, 0x0000000000000000ull},
    {0x3fee608cfd9a47acull, 0x3fb338ca9f24f53dull}, {0x3feca4b31f026aa0ull, 0x3fc476a9543891baull},
    {0x3feb2036576afce6ull, 0x3fce840b4ac4e4d2ull}, {0x3fe9c2d163a1aa2dull, 0x3fd40645f0c6651cull},
    {0x3fe886e6037841edull, 0x3fd88e9c2c1b9ff8ull}, {0x3fe767dcf5534862ull, 0x3fdce0a44eb17bccull},
};
inline constexpr std::uint64_t kLog2Poly[5] = {0x3fd27616c9496e0bull, 0xbfd71969a075c67aull, 0x3fdec70a6ca7baddull,
                                        0xbfe7154748bef6c8ull, 0x3ff71547652ab82bull};
inline constexpr std::uint64_t kExp2Table[32] = {
    0x3ff0000000000000ull, 0x3fefd9b0d3158574ull, 0x3fefb5586cf9890full, 0x3fef9301d0125b51ull,
    0x3fef72b83c7d517bull, 0x3fef54873168b9aaull, 0x3fef387a6e756238ull, 0x3fef1e9df51fdee1ull,
    0x3fef06fe0a31b715ull, 0x3feef1a7373aa9cbull, 0x3feedea64c123422ull, 0x3feece086061892dull,
    0x3feebfdad5362a27ull, 0x3feeb42b569d4f82ull, 0x3feeab07dd485429ull, 0x3feea47eb03a5585ull,
    0x3feea09e667f3bcdull, 0x3fee9f75e8ec5f74ull, 0x3feea11473eb0187ull, 0x3feea589994cce13ull,
    0x3feeace5422aa0dbull, 0x3feeb737b0cdc5e5ull, 0x3feec49182a3f090ull, 0x3feed503b23e255dull,
    0x3feee89f995ad3adull, 0x3feeff76f2fb5e47ull, 0x3fef199bdd85529cull, 0x3fef3720dcef9069ull,
    0x3fef5818dcfba487ull, 0x3fef7c97337b9b5full, 0x3fefa4afa2a490daull, 0x3fefd0765b6e4540ull,
};
inline constexpr std::uint64_t kExp2Shift = 0x42e8000000000000ull;  // 1.5 * 2^47: rounds to 1/32
inline constexpr std::uint64_t kExp2Poly[3] = {0x3fac6af84b912394ull, 0x3fcebfce50fac4f3ull, 0x3fe62e42ff0c52d6ull};


// The tables as the lookups take them: 1/c and log2(c) apart, each table whole and aligned.
template <int Column>
constexpr std::array<std::uint64_t, 16> Log2Column() {
    std::array<std::uint64_t, 16> c{};
    for (int j = 0; j < 16; ++j) c[static_cast<std::size_t>(j)] = kLog2Table[j][Column];
    return c;
}
alignas(64) inline constexpr std::array<std::uint64_t, 16> kInvC = Log2Column<0>();
alignas(64) inline constexpr std::array<std::uint64_t, 16> kLogC = Log2Column<1>();
alignas(64) inline constexpr std::array<std::uint64_t, 32> kExp2 = [] {
    std::array<std::uint64_t, 32> t{};
    for (int j = 0; j < 32; ++j) t[static_cast<std::size_t>(j)] = kExp2Table[j];
    return t;
}();

// The offset that centres the log2 table's subintervals on 1, and the exponent bits of x.
inline constexpr std::uint32_t kLog2Offset = 0x3f330000u;
inline constexpr std::uint32_t kExponentMask = 0xff800000u;
// |y log2 x| at or above 126 (or NaN) leaves the common path: bits 47..62 of the double above this.
inline constexpr std::uint64_t kOutsideTop16 = 0x80be;

}  // namespace power_tables
