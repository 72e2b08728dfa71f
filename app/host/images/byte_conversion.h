// Bytes to floats and back as table look-ups that give exactly the image library's own
// conversion, at a fraction of its cost. The library converts a run four values at a time and the
// last (count mod 4) one by one, which round differently (a float halfway between two bytes goes
// to the even one in the first, up in the second): so there are two sets of tables, each made from
// the library's results (every byte's float, and the first float that becomes each byte).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/imageio/image_io.h"

class ByteConversion {
public:
    // Made from `library`'s conversions. Usable() is false where the library's result for a value
    // is not one step function of it in each part of a run (or a NaN converts unlike another):
    // then its own conversion must be used.
    explicit ByteConversion(const ImageIO& library);
    bool Usable() const { return usable_; }

    // A run of `count` values, as the library converts that run.
    void ToFloat(const std::uint8_t* in, std::size_t count, float* out) const {
        const std::size_t grouped = count - count % kGroup;
        for (std::size_t i = 0; i < grouped; ++i) out[i] = grouped_.floats[in[i]];
        for (std::size_t i = grouped; i < count; ++i) out[i] = single_.floats[in[i]];
    }
    void FromFloat(const float* in, std::size_t count, std::uint8_t* out) const;
    // A run of `count` values as the library stores it in bytes and reads those back: FromFloat
    // then ToFloat of the same run, in one pass.
    void RoundTrip(const float* in, std::size_t count, float* out) const;

    static constexpr std::size_t kGroup = 4;

    struct Tables {
        float floats[256] = {};
        float first[257] = {};  // first[k]: the least float the library makes byte k
        std::uint8_t nan = 0;
    };

private:
    static std::uint8_t Byte(const Tables& t, float v) {
        // A first guess from the value, at most one byte off, made exact by the thresholds either
        // side (first[0] is -inf and first[256] NaN, so neither step goes outside).
        const float c = !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v;  // NaN too: its byte is chosen below
        int k = static_cast<int>(c * 255.0f + 0.5f);
        k += v >= t.first[k + 1];
        k -= v < t.first[k];
        return v != v ? t.nan : static_cast<std::uint8_t>(k);
    }

    Tables grouped_, single_;
    bool usable_ = false;
    // Where the library's grouped bytes are those of rounding the float clamp(v) * 255 to the
    // nearest (a half up) and its grouped floats k times the float of byte 1, they are computed
    // so, four at a time, rather than looked up.
    bool groupedByRounding_ = false;
};
