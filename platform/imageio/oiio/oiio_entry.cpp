// The library's one exported symbol: the service object the platform finds by name.
#include <algorithm>
#include <limits>
#include "platform/imageio/oiio/oiio_image_io.h"

namespace oiio_io {

// Any name outside these four, such as "double", gives UNKNOWN, which a caller has to test for.
OIIO::TypeDesc TypeOfName(const std::string& name) {
    if (name == "uint8") return OIIO::TypeDesc::UINT8;
    if (name == "uint16") return OIIO::TypeDesc::UINT16;
    if (name == "half") return OIIO::TypeDesc::HALF;
    if (name == "float") return OIIO::TypeDesc::FLOAT;
    return OIIO::TypeDesc::UNKNOWN;
}

// kFloat leaves the switch for the final return, so a value outside the enumeration would also
// give FLOAT.
OIIO::TypeDesc TypeOf(PixelType type) {
    switch (type) {
        case PixelType::kUint8: return OIIO::TypeDesc::UINT8;
        case PixelType::kUint16: return OIIO::TypeDesc::UINT16;
        case PixelType::kHalf: return OIIO::TypeDesc::HALF;
        case PixelType::kFloat: break;
    }
    return OIIO::TypeDesc::FLOAT;
}

namespace {

// Holds no state: each call goes to a function of this namespace or straight to OpenImageIO, so
// one const object can serve every caller.
class OiioImageIO final : public ImageIO {
public:
    std::unique_ptr<ImageReader> Open(std::FILE* stream, int fd, const std::string& path, std::string& why) const override {
        return OpenReader(stream, fd, path, why);
    }
    // The namespace must be spelled out here and in the forwarding methods below: inside the class
    // the bare name finds the member itself, which would call itself without end.
    std::string FormatOf(const std::string& out) const override { return oiio_io::FormatOf(out); }
    bool HoldsManyChannels(const std::string& out) const override { return oiio_io::HoldsManyChannels(out); }
    std::vector<std::string> DepthsHeldBy(const std::string& out, const std::vector<std::string>& types) const override {
        return oiio_io::DepthsHeldBy(out, types);
    }
    WriteStatus WriteFile(const ImageWrite& image, const std::string& out, OutputFile& file, std::string& written,
                          std::string& why) const override {
        return oiio_io::WriteFile(image, out, file, written, why);
    }
    WriteStatus WritePath(const ImageWrite& image, const std::string& format, const std::string& path,
                          std::string& written, std::string& why) const override {
        return oiio_io::WritePath(image, format, path, written, why);
    }
    bool EncodePng(const unsigned char* rgb, int width, int height, std::string& bytes) const override {
        return oiio_io::EncodePng(rgb, width, height, bytes);
    }
    // Each run moves both pointers by its own type's size, so from uint8 to float the input
    // advances one byte a value and the output four. With a 32-bit int, kRun is 2147483644;
    // 5000000000 values then take two full runs and a last one of 705032712. A count of zero
    // converts nothing.
    void Convert(PixelType from, const void* in, PixelType to, void* out, std::size_t count) const override {
        const OIIO::TypeDesc a = TypeOf(from), b = TypeOf(to);
        const auto* src = static_cast<const unsigned char*>(in);
        auto* dst = static_cast<unsigned char*>(out);
        // The library converts runs of at most INT_MAX values at once.
        constexpr std::size_t kRun = static_cast<std::size_t>(std::numeric_limits<int>::max()) / 4 * 4;
        for (std::size_t done = 0; done < count;) {
            // Capped at kRun, so the narrowing to int below cannot overflow.
            const std::size_t n = std::min(kRun, count - done);
            OIIO::convert_pixel_values(a, src + done * a.size(), b, dst + done * b.size(), static_cast<int>(n));
            done += n;
        }
    }
    // Fetching the message also clears it, so the returned text is dropped.
    void ClearErrors() const override { OIIO::geterror(); }
};

}  // namespace
}  // namespace oiio_io

// C linkage keeps the name unmangled, as the lookup by kImageIOEntryName requires, and the default
// visibility exports it. The object is built on the first call, and later calls return the same
// address. A caller built with another kImageIOVersion gets null, which ImageLibrary turns into
// its version error.
extern "C" __attribute__((visibility("default"))) const ImageIO* tx_image_io(int version) {
    static const oiio_io::OiioImageIO io;
    return version == kImageIOVersion ? &io : nullptr;
}
