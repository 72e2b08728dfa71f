// What the tests of the vector power and its exhaustive proof share: a float's bits both ways, and
// the power of one row path over a run.
#pragma once
#include <cstdint>
#include <cstring>
#include "src/engine/power/power.h"
#include "tests/src/engine/engine_fixture.h"

namespace txtest {

inline float FromBits(std::uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, 4);
    return x;
}

inline std::uint32_t Bits(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, 4);
    return bits;
}

inline void Power(RowPath path, float* x, int n, float y) {
    if (path == RowPath::Avx512) PowerAvx512(x, n, y);
    else PowerAvx2(x, n, y);
}

}  // namespace txtest
