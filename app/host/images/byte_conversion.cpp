#include "app/host/images/byte_conversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// clamp(v, 0, 1) * 255 as a float, rounded to the nearest whole number, a half up: its whole part
// and its fraction are exact below 2^23. NaN gives 0 (its byte is chosen apart).
inline float RoundedByte(float v) {
    const float c = !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v;
    const float x = c * 255.0f;
    const float whole = static_cast<float>(static_cast<int>(x));
    return x - whole >= 0.5f ? whole + 1.0f : whole;
}

// The rounding gives the table's byte for every float: it rises with v, so it is the table's step
// function when its steps fall where the table's do.
bool RoundsAsTable(const ByteConversion::Tables& t) {
    for (int k = 1; k < 256; ++k) {
        if (RoundedByte(t.first[k]) != static_cast<float>(k)) return false;
        if (RoundedByte(std::nextafter(t.first[k], -1.0f)) != static_cast<float>(k - 1)) return false;
    }
    if (RoundedByte(2.0f) != 255.0f || RoundedByte(-1.0f) != 0.0f) return false;
    for (int k = 0; k < 256; ++k)
        if (t.floats[k] != static_cast<float>(k) * t.floats[1]) return false;
    return true;
}

}  // namespace

ByteConversion::ByteConversion(const ImageIO& library) {
    usable_ = Make(library, true, grouped_) && Make(library, false, single_);
    groupedByRounding_ = usable_ && RoundsAsTable(grouped_);
}

void ByteConversion::FromFloat(const float* in, std::size_t count, std::uint8_t* out) const {
    const std::size_t grouped = count - count % kGroup;
    std::size_t i = 0;
    if (groupedByRounding_)
        for (; i < grouped; ++i) out[i] = in[i] != in[i] ? grouped_.nan : static_cast<std::uint8_t>(RoundedByte(in[i]));
    for (; i < grouped; ++i) out[i] = Byte(grouped_, in[i]);
    for (; i < count; ++i) out[i] = Byte(single_, in[i]);
}

void ByteConversion::RoundTrip(const float* in, std::size_t count, float* out) const {
    const std::size_t grouped = count - count % kGroup;
    std::size_t i = 0;
    if (groupedByRounding_) {
        const float unit = grouped_.floats[1], nan = grouped_.floats[grouped_.nan];
#if defined(__SSE2__)
        // The same arithmetic as RoundedByte, four lanes at a time (max and min take the second
        // operand for a NaN: 0).
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f),
                     half = _mm_set1_ps(0.5f), units = _mm_set1_ps(unit), nans = _mm_set1_ps(nan);
        for (; i < grouped; i += 4) {
            const __m128 v = _mm_loadu_ps(in + i);
            const __m128 x = _mm_mul_ps(_mm_min_ps(_mm_max_ps(v, zero), one), scale);
            const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
            const __m128 k = _mm_add_ps(whole, _mm_and_ps(_mm_cmpge_ps(_mm_sub_ps(x, whole), half), one));
            const __m128 isNan = _mm_cmpunord_ps(v, v);
            _mm_storeu_ps(out + i, _mm_or_ps(_mm_and_ps(isNan, nans), _mm_andnot_ps(isNan, _mm_mul_ps(k, units))));
        }
#endif
        for (; i < grouped; ++i) out[i] = in[i] != in[i] ? nan : RoundedByte(in[i]) * unit;
    }
    for (; i < grouped; ++i) out[i] = grouped_.floats[Byte(grouped_, in[i])];
    for (; i < count; ++i) out[i] = single_.floats[Byte(single_, in[i])];
}
