// The host's image files service: decoding and encoding picture files, done by a library of its own
// (libtximageio.so, over OpenImageIO) that is opened the first time a file is read or written, so
// that a process that never touches an image never loads the image codecs and what they pull in.
// This is the whole of what the two sides share: plain types and abstract classes, no type of the
// image library. Both sides are built by this build with the same compiler and C++ library.
#pragma once
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "platform/core/api.h"
#pragma GCC visibility push(default)

class OutputFile;

// Raised by the library's side when this is changed in a way the other side must know.
inline constexpr int kImageIOVersion = 1;

// The stored pixel types that images in memory and files are converted between.
enum class PixelType { kUint8, kUint16, kHalf, kFloat };

// A file's full description as its decoder gave it (size, channels, their names and types, every
// metadata attribute), kept with a picture read from it so that a result written like it carries
// the same. Made and read by the library only; the other side reads attributes by name.
class ImageMetadata {
public:
    virtual ~ImageMetadata() = default;
    // The attribute's text; empty when it is missing or not text.
    virtual std::string TextAttribute(const std::string& name) const = 0;
    struct Attribute {
        enum Kind { kText, kInt, kFloat, kOther };
        std::string name;
        Kind kind = kOther;
        std::string text;  // the value as text, for every kind
        long long integer = 0;
        float real = 0.0f;
    };
    // Every attribute besides size and channels, in the file's order.
    virtual std::vector<Attribute> Attributes() const = 0;
};

struct ImageHeader {
    int width = 0, height = 0, depth = 1, channels = 0;
    bool deep = false;
    int alphaChannel = -1;  // -1 when none is marked
    std::size_t valueBytes = 0;  // of the file's pixel type
    std::string pixelType;  // the library's name: "uint8", "uint16", "half", "float", ...
    std::string format;     // "openexr", "png", "tiff", "jpeg", ...
};

// An open file, ready to give its pixels.
class ImageReader {
public:
    virtual ~ImageReader() = default;
    virtual const ImageHeader& Header() const = 0;
    // Every channel of every pixel as floats, rows top to bottom. False with the decoder's own
    // message when the file is damaged or truncated, also where the decoder went on regardless.
    virtual bool ReadFloats(float* out, std::string& why) = 0;
    virtual std::shared_ptr<const ImageMetadata> Metadata() const = 0;
};

// What to write: a rendered image, after its colour and alpha the channels of the file it came from.
struct ImageWrite {
    int width = 0, height = 0;
    int channels = 4;  // colour and alpha: 3 or 4
    const float* pixels = nullptr;  // channels + passed.size() floats a pixel, rows top to bottom
    // The file the image came from, whose metadata and pixel type the output takes; null for none.
    const ImageMetadata* like = nullptr;
    std::vector<int> passed;  // channels of `like`, by index, that follow colour and alpha
    std::string depth;        // "" for the input's type, else a pixel type name that overrides it
    std::string colourSpace;  // named in the output's metadata; empty to keep what `like` said
    // Files that would be stamped with the time of writing (TIFF, OpenEXR) are dated by this
    // file's modification time instead (the epoch when empty or unreadable).
    std::string datedBy;
    // For a PNG output that keeps `like`'s metadata: whether `like`'s own file named its colour
    // encoding (gAMA or sRGB); asked only then. Null: it did not.
    std::function<bool()> likeNamedItsSpace;
};

enum class WriteStatus {
    kWritten,
    kNoFormat,      // no writer for that name
    kNoCheckedFile, // the writer cannot write through the checked file
    kFailed,        // the encoder failed: `why` says how
};

// The library's entry: one object, alive as long as the process.
class ImageIO {
public:
    // `stream` reads the file open as `fd`; both stay open while the reader lives. `path` is its
    // name, whose extension may choose the decoder, which reads the descriptor, never the name.
    // Null with the decoder's message in `why` when the file is not an image that can be read.
    virtual std::unique_ptr<ImageReader> Open(std::FILE* stream, int fd, const std::string& path,
                                              std::string& why) const = 0;

    // The format the file name or format name `out` would be written in ("png", "openexr", ...);
    // empty when no writer takes it.
    virtual std::string FormatOf(const std::string& out) const = 0;
    // Whether that format holds channels beyond colour and alpha.
    virtual bool HoldsManyChannels(const std::string& out) const = 0;
    // Of `types`, those the format of `out` holds without narrowing them; empty when it cannot tell.
    virtual std::vector<std::string> DepthsHeldBy(const std::string& out, const std::vector<std::string>& types) const = 0;

    // Encodes into `file` (opened already for `out`, whose name chooses the format). A failure of
    // the encoder is also marked on `file`. `written` takes the pixel type the file got.
    virtual WriteStatus WriteFile(const ImageWrite& image, const std::string& out, OutputFile& file,
                                  std::string& written, std::string& why) const = 0;
    // Encodes in the format named `format` into the file at `path` (a file in memory).
    virtual WriteStatus WritePath(const ImageWrite& image, const std::string& format, const std::string& path,
                                  std::string& written, std::string& why) const = 0;
    // An 8-bit RGB PNG in memory, quickly made rather than small. False when it cannot be made.
    virtual bool EncodePng(const unsigned char* rgb, int width, int height, std::string& bytes) const = 0;

    // `count` values from one type to another: the conversion the library applies to files.
    virtual void Convert(PixelType from, const void* in, PixelType to, void* out, std::size_t count) const = 0;

    // Drops any message the library still holds for this thread.
    virtual void ClearErrors() const = 0;

protected:
    ~ImageIO() = default;
};

// The service, loaded on first use and kept; safe to call from several threads at once. Null with
// `error` saying which library could not be loaded and why.
PLATFORM_API const ImageIO* ImageLibrary(std::string& error);

// What the library exports, under C linkage so that it is found by name.
extern "C" {
using ImageIOEntry = const ImageIO* (*)(int version);
}
inline constexpr const char* kImageIOEntryName = "tx_image_io";
inline constexpr const char* kImageIOLibraryName = "libtximageio.so";

#pragma GCC visibility pop
