// The proof for the gammas users set most: the vector power of the gamma step against the C
// library's powf for every float as the base (all 2^32 bit patterns), for each of five exponents,
// on each vector path the processor has. The suite's power tests check the edges and random
// patterns; this checks everything, which takes about a minute on fifteen cores and ten on two, so
// it is `make prove`, not a test of the suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/src/engine/power/power_bits.h"

namespace {

using txtest::Bits;
using txtest::FromBits;
using txtest::Power;

class VectorPowerProof : public testing::TestWithParam<RowPath> {
protected:
    void SetUp() override {
        const RowPath path = GetParam();
        if (!txtest::HasPath(path)) GTEST_SKIP() << "this processor has no " << txtest::PathName(path);
        if (!VectorPowerMatchesLibrary(path))
            GTEST_SKIP() << "the C library's powf is not the algorithm of the vector power here, so the gamma "
                            "step calls powf for every element and there is nothing to prove";
    }
};

TEST_P(VectorPowerProof, EveryFloatMatchesTheLibraryForTheCommonGammas) {
    const RowPath path = GetParam();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (const float y : {1.2f, 2.2f, 1.0f / 2.2f, 0.01f, 10.0f}) {
        std::vector<std::uint64_t> differ(threads, 0);
        std::vector<std::thread> pool;
        constexpr std::uint64_t kAll = std::uint64_t(1) << 32, kChunk = 4096;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                std::vector<float> in(kChunk), got(kChunk);
                for (std::uint64_t at = t * kChunk; at < kAll; at += threads * kChunk) {
                    for (std::uint64_t i = 0; i < kChunk; ++i) in[i] = FromBits(static_cast<std::uint32_t>(at + i));
                    got = in;
                    Power(path, got.data(), static_cast<int>(kChunk), y);
                    for (std::uint64_t i = 0; i < kChunk; ++i)
                        if (Bits(powf(in[i], y)) != Bits(got[i])) ++differ[t];
                }
            });
        for (std::thread& t : pool) t.join();
        std::uint64_t total = 0;
        for (std::uint64_t d : differ) total += d;
        std::printf("%s, y = %s: %llu of 2^32 floats differ from powf\n", txtest::PathName(path), txtest::Str(y).c_str(),
                    static_cast<unsigned long long>(total));
        EXPECT_EQ(total, 0u) << "y = " << txtest::Str(y);
    }
}

INSTANTIATE_TEST_SUITE_P(Power, VectorPowerProof, testing::Values(RowPath::Avx2, RowPath::Avx512),
                         [](const testing::TestParamInfo<RowPath>& p) {
                             return std::string(p.param == RowPath::Avx512 ? "Avx512" : "Avx2");
                         });

}  // namespace
