#include "app/host/images/byte_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "app/host/images/image_library.h"
#include "app/host/images/pixel_types.h"

namespace {

const ImageIO& Library() { return ImageFiles("test", "convert pixels"); }

// The floats where a byte's value changes, with their neighbours many steps either side; every
// special value; and random bit patterns over all floats, NaNs and huge values among them.
std::vector<float> HardFloats() {
    std::vector<float> v = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 255.0f, 1e30f, -1e30f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min()};
    for (int k = 0; k <= 255; ++k) {
        const float edge = (static_cast<float>(k) + 0.5f) / 255.0f;
        const auto bits = std::bit_cast<std::uint32_t>(edge);
        for (int d = -300; d <= 300; ++d) v.push_back(std::bit_cast<float>(bits + d));
        v.push_back(static_cast<float>(k) / 255.0f);
    }
    std::mt19937 random(5);
    for (int i = 0; i < 1 << 20; ++i) v.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
    for (int i = 0; i < 1 << 20; ++i) v.push_back(unit(random));
    return v;
}

// The library rounds a run's values in groups of four and its last (count mod 4) one by one,
// differently: runs of every remainder, and each value as a run of its own.
TEST(ByteConversion, GivesTheLibrarysBytesForEveryKindOfFloat) {
    const ByteConversion bytes(Library());
    ASSERT_TRUE(bytes.Usable());
    const std::vector<float> in = HardFloats();
    for (std::size_t cut = 0; cut < ByteConversion::kGroup; ++cut) {
        const std::size_t n = in.size() - cut;
        std::vector<std::uint8_t> want(n), got(n), row(n);
        Library().Convert(PixelType::kFloat, in.data(), PixelType::kUint8, want.data(), n);
        bytes.FromFloat(in.data(), n, got.data());
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(got[i], want[i]) << "float bits 0x" << std::hex << std::bit_cast<std::uint32_t>(in[i]) << " at "
                                       << std::dec << i << " of " << n;
        // The one entry point the rows of an image go through.
        FloatToPixels("uint8", in.data(), n, row.data());
        ASSERT_EQ(row, want);
    }
    for (std::size_t i = 0; i < in.size() - (1 << 21); ++i) {  // all but the random ones
        std::uint8_t want = 0, got = 0;
        Library().Convert(PixelType::kFloat, &in[i], PixelType::kUint8, &want, 1);
        bytes.FromFloat(&in[i], 1, &got);
        ASSERT_EQ(got, want) << "alone: float bits 0x" << std::hex << std::bit_cast<std::uint32_t>(in[i]);
    }
}

TEST(ByteConversion, GivesTheLibrarysFloatForEveryByte) {
    const ByteConversion bytes(Library());
    ASSERT_TRUE(bytes.Usable());
    std::vector<std::uint8_t> in(256 * 3 + 3);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t n : {in.size(), in.size() - 1, in.size() - 2, in.size() - 3, std::size_t{1}, std::size_t{2}}) {
        std::vector<float> want(n), got(n), row(n);
        Library().Convert(PixelType::kUint8, in.data(), PixelType::kFloat, want.data(), n);
        bytes.ToFloat(in.data(), n, got.data());
        PixelsToFloat("uint8", in.data(), n, row.data());
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << int(in[i]);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(row[i]), std::bit_cast<std::uint32_t>(want[i])) << int(in[i]);
        }
    }
}

// Rounding to a stored type and reading it back is the library's two conversions, for bytes (in
// one pass) and for the other types (in pieces), in runs of every remainder and in place.
TEST(ByteConversion, ARoundTripIsTheLibrarysTwoConversions) {
    std::vector<float> in = HardFloats();
    in.resize(in.size() - (1 << 21) + 5000);  // the edges and specials, and some of the random ones
    for (const char* type : {"uint8", "uint16", "half"}) {
        for (std::size_t cut = 0; cut < ByteConversion::kGroup; ++cut) {
            const std::size_t n = in.size() - cut;
            std::vector<unsigned char> stored(n * 2);
            std::vector<float> want(n), got(n), inPlace(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
            FloatToPixels(type, in.data(), n, stored.data());
            PixelsToFloat(type, stored.data(), n, want.data());
            RoundTripPixels(type, in.data(), n, got.data());
            RoundTripPixels(type, inPlace.data(), n, inPlace.data());
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
                    << type << ": float bits 0x" << std::hex << std::bit_cast<std::uint32_t>(in[i]) << std::dec << " at " << i
                    << " of " << n;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(inPlace[i]), std::bit_cast<std::uint32_t>(want[i])) << type << " in place";
            }
        }
    }
}

}  // namespace
