/*
 * Converts runs of channel values between a named storage type and float, and checks such names.
 * Bytes go through a shared table when it is usable; the other types, and bytes without a usable
 * table, go through the image library. The conversions resolve the type name first, so an unknown
 * one throws before any value is read or written. The buffers belong to the caller, and `count` is
 * in single values rather than pixels.
 */
#include "app/host/images/pixel_types.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include "app/host/images/byte_conversion.h"
#include "app/host/images/image_library.h"
#include "app/host/input_error.h"

namespace {

PixelType TypeOf(const std::string& type) {
    if (type == "uint8") return PixelType::kUint8;
    if (type == "uint16") return PixelType::kUint16;
    if (type == "half") return PixelType::kHalf;
    if (type == "float") return PixelType::kFloat;
    throw InputError("pixel type '" + type + "': expected " + PixelTypeChoices());
}

const ImageIO& Converter() { return ImageFiles("pixel values", "convert them"); }

// Bytes, the commonest images, convert by table; made once, on first use, from the library's own
// conversions (the first call of many threads at once waits for it).
const ByteConversion* Bytes() {
    static const ByteConversion bytes(Converter());
    // Null sends the caller on to the library's converter. If the library cannot be loaded, the
    // line above throws instead, the static stays unmade and the next call tries again.
    return bytes.Usable() ? &bytes : nullptr;
}

}  // namespace

bool IsPixelType(const std::string& type) {
    for (const char* t : kPixelTypes)
        if (type == t) return true;
    return false;
}

std::string PixelTypeChoices() {
    std::string text;
    const std::size_t n = std::size(kPixelTypes);
    // Three names would join as "a, b or c"; taking them from the array keeps the message in step
    // with what IsPixelType accepts.
    for (std::size_t i = 0; i < n; ++i) text += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + kPixelTypes[i];
    return text;
}

void CheckDepthName(const std::string& depth, const std::string& label) {
    // An empty depth means that none was asked for, and passes.
    if (!depth.empty() && !IsPixelType(depth)) throw InputError(label + " " + depth + ": expected " + PixelTypeChoices());
}

void PixelsToFloat(const std::string& type, const void* in, std::size_t count, float* out) {
    const PixelType from = TypeOf(type);
    // Without a usable table, control drops to the library call below, which handles bytes as
    // well.
    if (from == PixelType::kUint8)
        if (const ByteConversion* bytes = Bytes()) return bytes->ToFloat(static_cast<const std::uint8_t*>(in), count, out);
    Converter().Convert(from, in, PixelType::kFloat, out, count);
}

void FloatToPixels(const std::string& type, const float* in, std::size_t count, void* out) {
    const PixelType to = TypeOf(type);
    if (to == PixelType::kUint8)
        if (const ByteConversion* bytes = Bytes()) return bytes->FromFloat(in, count, static_cast<std::uint8_t*>(out));
    Converter().Convert(PixelType::kFloat, in, to, out, count);
}

void RoundTripPixels(const std::string& type, const float* in, std::size_t count, float* out) {
    const PixelType to = TypeOf(type);
    // Float storage loses nothing, so the trip is a plain copy, and no work at all when done in
    // place.
    if (to == PixelType::kFloat) {
        if (in != out) std::copy(in, in + count, out);
        return;
    }
    if (to == PixelType::kUint8)
        if (const ByteConversion* bytes = Bytes()) return bytes->RoundTrip(in, count, out);
    // In pieces on the stack, each a whole number of the library's groups, so that the run
    // converts as it does in one piece.
    constexpr std::size_t kPiece = 1024;
    // Room for 1024 values of two bytes, the widest type that gets here, since float has already
    // returned.
    alignas(8) unsigned char stored[kPiece * sizeof(std::uint16_t)];
    // A count of 2500 goes as 1024, 1024 and 452. Each piece is stored in full before its floats
    // are written, so `in` and `out` may be the same array.
    for (std::size_t done = 0; done < count; done += kPiece) {
        const std::size_t n = std::min(kPiece, count - done);
        Converter().Convert(PixelType::kFloat, in + done, to, stored, n);
        Converter().Convert(to, stored, PixelType::kFloat, out + done, n);
    }
}

// Called for its effect alone: it makes the table now, so that a library that cannot be loaded
// throws here rather than in the middle of a conversion.
void RequirePixelConversions() { Bytes(); }
