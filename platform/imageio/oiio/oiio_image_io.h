// The image files service over OpenImageIO: the parts of libtximageio.so, which is the only code
// of this build that includes the library's headers.
#pragma once
#include <OpenImageIO/imageio.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "platform/imageio/image_io.h"

namespace oiio_io {

// A file's description as the decoder gave it.
class SpecMetadata final : public ImageMetadata {
public:
    explicit SpecMetadata(const OIIO::ImageSpec& spec) : spec(spec) {}
    std::string TextAttribute(const std::string& name) const override;
    std::vector<Attribute> Attributes() const override;
    OIIO::ImageSpec spec;
};

// The library's type of a pixel type name; UNKNOWN for a name that is none.
OIIO::TypeDesc TypeOfName(const std::string& name);
OIIO::TypeDesc TypeOf(PixelType type);

std::unique_ptr<ImageReader> OpenReader(std::FILE* stream, int fd, const std::string& path, std::string& why);

std::string FormatOf(const std::string& out);
bool HoldsManyChannels(const std::string& out);
std::vector<std::string> DepthsHeldBy(const std::string& out, const std::vector<std::string>& types);
WriteStatus WriteFile(const ImageWrite& image, const std::string& out, OutputFile& file, std::string& written,
                      std::string& why);
WriteStatus WritePath(const ImageWrite& image, const std::string& format, const std::string& path, std::string& written,
                      std::string& why);
bool EncodePng(const unsigned char* rgb, int width, int height, std::string& bytes);

}  // namespace oiio_io
