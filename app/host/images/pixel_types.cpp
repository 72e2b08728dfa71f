#include "pixel_types.h"

#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <iterator>
#include <limits>
#include "input_error.h"

namespace {

OIIO::TypeDesc TypeOf(const std::string& type) {
    const OIIO::TypeDesc t = PixelTypeDesc(type);
    if (t == OIIO::TypeDesc::UNKNOWN) throw InputError("pixel type '" + type + "': expected " + PixelTypeChoices());
    return t;
}

// The library converts runs of at most INT_MAX values at once.
template <typename Convert>
void InRuns(std::size_t count, Convert convert) {
    constexpr std::size_t kRun = static_cast<std::size_t>(std::numeric_limits<int>::max()) / 4 * 4;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kRun, count - done);
        convert(done, static_cast<int>(n));
        done += n;
    }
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
    for (std::size_t i = 0; i < n; ++i) text += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + kPixelTypes[i];
    return text;
}

OIIO::TypeDesc PixelTypeDesc(const std::string& type) {
    if (type == "uint8") return OIIO::TypeDesc::UINT8;
    if (type == "uint16") return OIIO::TypeDesc::UINT16;
    if (type == "half") return OIIO::TypeDesc::HALF;
    if (type == "float") return OIIO::TypeDesc::FLOAT;
    return OIIO::TypeDesc::UNKNOWN;
}

void CheckDepthName(const std::string& depth) {
    if (!depth.empty() && !IsPixelType(depth)) throw InputError("--depth " + depth + ": expected " + PixelTypeChoices());
}

void PixelsToFloat(const std::string& type, const void* in, std::size_t count, float* out) {
    const OIIO::TypeDesc from = TypeOf(type);
    const auto* bytes = static_cast<const unsigned char*>(in);
    InRuns(count, [&](std::size_t at, int n) {
        OIIO::convert_pixel_values(from, bytes + at * from.size(), OIIO::TypeDesc::FLOAT, out + at, n);
    });
}

void FloatToPixels(const std::string& type, const float* in, std::size_t count, void* out) {
    const OIIO::TypeDesc to = TypeOf(type);
    auto* bytes = static_cast<unsigned char*>(out);
    InRuns(count, [&](std::size_t at, int n) {
        OIIO::convert_pixel_values(OIIO::TypeDesc::FLOAT, in + at, to, bytes + at * to.size(), n);
    });
}
