// Decoding: a file opened by the platform, read through its descriptor.
#include <OpenImageIO/filesystem.h>
#include "platform/imageio/oiio/oiio_image_io.h"

namespace oiio_io {
namespace {

class Reader final : public ImageReader {
public:
    explicit Reader(std::FILE* stream) : proxy_(stream, OIIO::Filesystem::IOProxy::Read) {}

    bool Start(int fd, const std::string& path, std::string& why) {
        // Keep straight (unassociated) colour as stored: the reader would otherwise premultiply
        // PNG and TIFF pixels by their alpha.
        OIIO::ImageSpec config;
        config.attribute("oiio:UnassociatedAlpha", 1);
        // Through the stream, or, for the few formats whose reader takes no stream, through the
        // descriptor's own entry in /proc.
        std::string refused;
        auto byExtension = OIIO::ImageInput::create(path, false);
        if (byExtension && !byExtension->supports("ioproxy")) {
            OIIO::ImageSpec opened;
            if (byExtension->open("/proc/self/fd/" + std::to_string(fd), opened, config)) in_ = std::move(byExtension);
            else refused = byExtension->geterror();
        } else {
            in_ = OIIO::ImageInput::open(path, &config, &proxy_);
        }
        if (!in_) {
            why = refused.empty() ? OIIO::geterror() : refused;
            return false;
        }
        const OIIO::ImageSpec& spec = in_->spec();
        header_.width = spec.width;
        header_.height = spec.height;
        header_.depth = spec.depth;
        header_.channels = spec.nchannels;
        header_.deep = spec.deep;
        header_.alphaChannel = spec.alpha_channel;
        header_.valueBytes = spec.format.size();
        header_.pixelType = spec.format.c_str();
        header_.format = in_->format_name();
        return true;
    }

    const ImageHeader& Header() const override { return header_; }

    bool ReadFloats(float* out, std::string& why) override {
        const bool ok = in_->read_image(0, 0, 0, in_->spec().nchannels, OIIO::TypeDesc::FLOAT, out);
        // Decoders report a truncated or damaged file through their error state, often while
        // read_image still says it succeeded (missing TIFF strips, a JPEG cut short).
        if (ok && !in_->has_error()) return true;
        why = in_->geterror();
        OIIO::geterror();
        return false;
    }

    std::shared_ptr<const ImageMetadata> Metadata() const override { return std::make_shared<SpecMetadata>(in_->spec()); }

private:
    OIIO::Filesystem::IOFile proxy_;  // outlives the input that reads through it
    std::unique_ptr<OIIO::ImageInput> in_;
    ImageHeader header_;
};

}  // namespace

std::unique_ptr<ImageReader> OpenReader(std::FILE* stream, int fd, const std::string& path, std::string& why) {
    auto reader = std::make_unique<Reader>(stream);
    if (!reader->Start(fd, path, why)) return nullptr;
    return reader;
}

std::string SpecMetadata::TextAttribute(const std::string& name) const { return spec.get_string_attribute(name); }

std::vector<ImageMetadata::Attribute> SpecMetadata::Attributes() const {
    std::vector<Attribute> out;
    for (const OIIO::ParamValue& p : spec.extra_attribs) {
        const OIIO::TypeDesc t = p.type();
        Attribute a;
        a.name = p.name().string();
        if (t == OIIO::TypeDesc::STRING) {
            a.kind = Attribute::kText;
        } else if (t.basetype == OIIO::TypeDesc::INT && t.aggregate == 1 && !t.arraylen) {
            a.kind = Attribute::kInt;
            a.integer = p.get_int();
        } else if (t.basetype == OIIO::TypeDesc::FLOAT && t.aggregate == 1 && !t.arraylen) {
            a.kind = Attribute::kFloat;
            a.real = p.get_float();
        }
        a.text = p.get_string();
        out.push_back(std::move(a));
    }
    return out;
}

}  // namespace oiio_io
