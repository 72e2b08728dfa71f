#include "app/host/images/byte_conversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// How the library converts a value in one part of a run: `grouped`, the first of a run of many
// (each of whose grouped places must agree), else alone, the last of a run. -1 where places disagree.
int LibraryByte(const ImageIO& library, float v, bool grouped) {
    const std::size_t n = grouped ? 64 : ByteConversion::kGroup - 1;
    std::vector<float> in(n, v);
    std::vector<std::uint8_t> out(n);
    library.Convert(PixelType::kFloat, in.data(), PixelType::kUint8, out.data(), n);
    for (std::uint8_t b : out)
        if (b != out[0]) return -1;
    return out[0];
}

bool Make(const ImageIO& library, bool grouped, ByteConversion::Tables& t) {
    std::uint8_t bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    if (grouped) {
        library.Convert(PixelType::kUint8, bytes, PixelType::kFloat, t.floats, 256);
    } else {
        for (int i = 0; i < 256; ++i) library.Convert(PixelType::kUint8, bytes + i, PixelType::kFloat, t.floats + i, 1);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const int nanByte = LibraryByte(library, nan, grouped);
    if (nanByte < 0 || nanByte != LibraryByte(library, -nan, grouped)) return false;
    t.nan = static_cast<std::uint8_t>(nanByte);
    // Below zero every float is byte 0, from two on 255: the thresholds lie between.
    for (float low : {-inf, -1.0f, 0.0f})
        if (LibraryByte(library, low, grouped) != 0) return false;
    for (float high : {2.0f, inf})
        if (LibraryByte(library, high, grouped) != 255) return false;
    // Non-negative floats order as their bit patterns: each threshold is found by bisection.
    const std::uint32_t top = std::bit_cast<std::uint32_t>(2.0f);
    std::uint32_t below = 0;  // a float that converts to less than k
    for (int k = 1; k < 256; ++k) {
        std::uint32_t lo = below, hi = top;
        while (hi - lo > 1) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            const int b = LibraryByte(library, std::bit_cast<float>(mid), grouped);
            if (b < 0) return false;
            (b >= k ? hi : lo) = mid;
        }
        t.first[k] = std::bit_cast<float>(hi);
        below = hi;
    }
    t.first[0] = -inf;
    t.first[256] = nan;  // no float is at least NaN
    // The guess Byte() starts from must be at most one byte off everywhere.
    for (int k = 1; k < 256; ++k)
        for (const float v : {t.first[k], std::nextafter(t.first[k], 0.0f)}) {
            const int guess = static_cast<int>(std::min(v, 1.0f) * 255.0f + 0.5f), is = v >= t.first[k] ? k : k - 1;
            if (guess < is - 1 || guess > is + 1) return false;
        }
    return true;
}

}  // namespace

ByteConversion::ByteConversion(const ImageIO& library) {
    usable_ = Make(library, true, grouped_) && Make(library, false, single_);
}
