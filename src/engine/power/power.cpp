// The probe that allows the vector power: before a path's vector power is used, it is compared with
// the library's powf on a spread of inputs; if any bit differs (another library, another
// algorithm), the gamma step calls the library's powf for every element instead.
#include "src/engine/power/power.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/render/vector_isa.h"

namespace {

bool Has(RowPath path) {
    const VectorIsa isa = ProcessorVectorIsa();
    if (path == RowPath::Avx512) return isa == VectorIsa::Avx512;
    if (path == RowPath::Avx2) return isa == VectorIsa::Avx2 || isa == VectorIsa::Avx512;
    return false;
}

bool SameAsLibrary(RowPath path) {
    if (!Has(path)) return false;
    // Exponents of every size and sign; bases from every table entry and every binade, plus the
    // values around 1 and the edges of the common path.
    const float exponents[] = {1.2f, 0.45454547f, 2.2f, 0.01f, 10.0f, 3.7f, -1.5f, 0.5f, 2.0f, 1.0000001f, 7.25f, -0.3f};
    constexpr int kCount = 4096;
    std::vector<float> in(kCount), vec(kCount);
    for (const float y : exponents) {
        for (int i = 0; i < kCount; ++i) {
            const std::uint32_t bits = 0x00800000u + static_cast<std::uint32_t>(i) * 0x0007f07fu;
            std::memcpy(&in[i], &bits, 4);
            if (i % 64 == 0) in[i] = 1.0f - static_cast<float>(i) * 1.0e-7f;
            if (i % 97 == 0) in[i] = -in[i];
        }
        vec = in;
        if (path == RowPath::Avx512) PowerAvx512(vec.data(), kCount, y);
        else PowerAvx2(vec.data(), kCount, y);
        for (int i = 0; i < kCount; ++i) {
            const float want = powf(in[i], y);
            if (std::memcmp(&want, &vec[i], 4) != 0) return false;
        }
    }
    return true;
}

}  // namespace

bool VectorPowerMatchesLibrary(RowPath path) {
    static const bool avx2 = SameAsLibrary(RowPath::Avx2);
    static const bool avx512 = SameAsLibrary(RowPath::Avx512);
    return path == RowPath::Avx512 ? avx512 : path == RowPath::Avx2 ? avx2 : false;
}

bool ExponentOnCommonPath(float y) {
    std::uint32_t iy;
    std::memcpy(&iy, &y, 4);
    return 2u * iy - 1u < 0xfeffffffu;  // not zero, infinite or NaN
}
