// The vector power of the gamma step against the C library's powf on this machine, bit for bit, on
// each vector path the processor has: the edges of the common path, one ULP either side of them, the
// specials, and random bit patterns of every kind. A path the processor lacks is skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/src/engine/power/power_bits.h"

namespace {

using txtest::Bits;
using txtest::FromBits;
using txtest::Power;

// The count of elements of `in` (a multiple of 8) whose vector power differs from powf in any bit;
// the first few are reported.
int Differences(RowPath path, const std::vector<float>& in, float y) {
    std::vector<float> got = in;
    Power(path, got.data(), static_cast<int>(got.size()), y);
    int differ = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float want = powf(in[i], y);
        if (Bits(want) == Bits(got[i])) continue;
        if (++differ <= 5)
            ADD_FAILURE() << "powf(" << txtest::Str(in[i]) << " [0x" << std::hex << Bits(in[i]) << std::dec << "], "
                          << txtest::Str(y) << "): library " << txtest::Str(want) << " vector " << txtest::Str(got[i]);
    }
    return differ;
}

// Bases where an implementation goes wrong: the limits of the common path and of the result's
// range for exponent y, with one ULP either side, the specials, and values around 1.
std::vector<float> EdgeBases(float y) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> edges = {0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), -1.0f, -2.5f,
                                1.0f, 2.0f, 0.5f, std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::denorm_min(), FromBits(0x007fffffu)};
    // Where y log2 x reaches +-126, +-128 and +-149 (overflow, underflow, subnormal results).
    for (const double limit : {126.0, -126.0, 128.0, -128.0, 149.0, -149.0, 150.0, -150.0}) {
        const double x = std::exp2(limit / static_cast<double>(y));
        if (x > 0.0 && x < 3.0e38) edges.push_back(static_cast<float>(x));
    }
    std::vector<float> bases;
    for (float e : edges) {
        bases.push_back(e);
        if (!std::isfinite(e) || e == 0.0f) continue;
        for (int step = 1; step <= 3; ++step) {
            bases.push_back(FromBits(Bits(e) + static_cast<std::uint32_t>(step)));
            bases.push_back(FromBits(Bits(e) - static_cast<std::uint32_t>(step)));
        }
    }
    while (bases.size() % 8 != 0) bases.push_back(1.0f);
    return bases;
}

const float kExponents[] = {1.2f, 2.2f, 1.0f / 2.2f, 0.01f, 10.0f, 0.5f, 2.0f, 3.0f, -1.0f, -2.2f, -0.01f,
                            1.0000001f, 0.99999994f, 7.25f, 126.0f, -126.0f, 1.0e-7f, 1.0e7f};

class VectorPower : public testing::TestWithParam<RowPath> {
protected:
    void SetUp() override {
        const RowPath path = GetParam();
        if (!txtest::HasPath(path)) GTEST_SKIP() << "this processor has no " << txtest::PathName(path);
        if (!VectorPowerMatchesLibrary(path))
            GTEST_SKIP() << "the C library's powf is not the algorithm of the vector power (its probe found a "
                            "difference), so the gamma step calls powf for every element here";
    }
};

TEST_P(VectorPower, EdgesMatchTheLibraryBitForBit) {
    for (const float y : kExponents) {
        SCOPED_TRACE(testing::Message() << "y = " << txtest::Str(y));
        EXPECT_EQ(Differences(GetParam(), EdgeBases(y), y), 0);
    }
}

TEST_P(VectorPower, RandomBitPatternsMatchTheLibraryBitForBit) {
    std::mt19937 rng(4242u);
    std::vector<float> any(1 << 16), positive(1 << 16), nearOne(1 << 16);
    for (std::size_t i = 0; i < any.size(); ++i) {
        any[i] = FromBits(static_cast<std::uint32_t>(rng()));
        positive[i] = FromBits(static_cast<std::uint32_t>(rng()) & 0x7fffffffu);
        nearOne[i] = FromBits(0x3f800000u + (static_cast<std::uint32_t>(rng()) % 0x20000u) - 0x10000u);
    }
    std::uniform_real_distribution<float> exponent(-12.0f, 12.0f);
    for (int trial = 0; trial < 24; ++trial) {
        const float y = trial < 5 ? kExponents[trial] : exponent(rng);
        SCOPED_TRACE(testing::Message() << "y = " << txtest::Str(y));
        EXPECT_EQ(Differences(GetParam(), any, y), 0);
        EXPECT_EQ(Differences(GetParam(), positive, y), 0);
        EXPECT_EQ(Differences(GetParam(), nearOne, y), 0);
    }
}

}  // namespace

namespace {

// A map with a gamma prepared on the path runs the path's vector power, and one whose exponent the
// library answers apart (zero, infinite, NaN) does not.
TEST_P(VectorPower, TheGammaStepTakesItWhereTheExponentAllows) {
    const struct {
        float gamma;
        bool vector;
    } cases[] = {{2.2f, true}, {0.01f, true}, {10.0f, true}, {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "gamma " << c.gamma);
        txref::Raw raw;
        raw.gamma = c.gamma;
        Tintrix* map = txtest::MakeMap(raw, txref::Slots{});
        txtest::PrepareOnPath(*map, GetParam());
        EXPECT_TRUE(map->state.gamma_active);
        EXPECT_EQ(map->state.kernel.path, GetParam());
        EXPECT_EQ(map->state.kernel.vectorPower, c.vector);
        map->DeleteMe();
    }
}

}  // namespace

namespace {
INSTANTIATE_TEST_SUITE_P(Power, VectorPower, testing::Values(RowPath::Avx2, RowPath::Avx512),
                         [](const testing::TestParamInfo<RowPath>& p) {
                             return std::string(p.param == RowPath::Avx512 ? "Avx512" : "Avx2");
                         });
}  // namespace
