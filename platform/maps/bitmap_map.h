// The host's image map: a picture file read into memory and sampled at the sample's UV.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include "platform/core/classdesc.h"
#include "platform/render/span.h"
#include "platform/render/texmap.h"
#pragma GCC visibility push(default)

constexpr Class_ID BITMAP_MAP_CLASS_ID(0x3A7C1E02, 0x6D2B4F02);

// UV convention: u grows to the right, v grows upward, so the top row of the image (row 0 in the
// file) has the largest v. Pixel (x, y) of a W x H image has its centre at
// u = (x + 0.5) / W, v = 1 - (y + 0.5) / H; a sample there returns that pixel's stored value. Elsewhere
// the four nearest pixels are blended bilinearly, and the image repeats in U and in V.
class BitmapMap : public Texmap, public ISpanEval {
public:
    // What the file held, for a caller that wants to write results of the same kind: the full
    // description the image files service gave, with every metadata attribute, reached through
    // GetFileSpec(), defined in platform/maps/bitmap_spec.h.
    struct FileSpec;

    BitmapMap();
    ~BitmapMap() override;

    // Reads `path` into a new map. On failure returns null and sets `error` to one line naming the
    // file and the problem; on success clears `error`. A file the decoder reports as damaged or
    // truncated is a failure, and so is a header that claims far more pixels than the file could
    // hold; what the decoders print for themselves is folded into that line.
    static BitmapMap* Load(const std::string& path, std::string& error);
    // A new map over pixels already in memory: `channels` (3 RGB or 4 RGBA) floats a pixel, rows top
    // to bottom, kept as given. `name` stands for the file name in messages and is saved as its path;
    // the map has no file spec. Null with `error` set for a size that is empty or too large.
    static BitmapMap* FromPixels(int width, int height, int channels, const float* pixels, const std::string& name,
                                 std::string& error);
    // Pixels that stay where they are, read a row at a time while the map renders: `channels` (3 RGB
    // or 4 RGBA) values a pixel, rows top to bottom, each value `valueBytes` long and turned into a
    // float by `toFloat` (null for float values, which are read as they are).
    struct PixelView {
        const void* pixels = nullptr;
        int channels = 4;
        std::size_t valueBytes = sizeof(float);
        void (*toFloat)(const void* in, std::size_t count, float* out) = nullptr;
        std::string pixelType = "float";
    };
    // A new map over `view`, which it does not copy: the pixels must stay and not change while the
    // map or a clone of it renders. Null with `error` set for a size that is empty or too large.
    static BitmapMap* OverPixels(int width, int height, const PixelView& view, const std::string& name,
                                 std::string& error);
    // Replaces this map's image by the one in `path`; on failure keeps the old image and sets `error`.
    bool SetFile(const std::string& path, std::string& error);

    const std::string& Path() const { return path_; }
    int Width() const;
    int Height() const;
    // Channels in the file (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA, or more).
    int FileChannels() const;
    bool HasAlpha() const;
    // How many of the file's first channels are colour: 1 grey (graded as R = G = B), 2 red and
    // green (blue 0), 3 RGB.
    int ColourChannels() const;
    // The file's channels that are neither colour nor alpha (depth, masks, render passes), by index
    // in the file, and their values as stored, ExtraChannels().size() floats a pixel, rows top to
    // bottom; null when there are none. They do not take part in sampling.
    const std::vector<int>& ExtraChannels() const;
    const float* ExtraValues() const;
    // The file's pixel data type under the image library's name: "uint8", "uint16", "half", "float", ...
    std::string PixelTypeName() const;
    // The library's name of the file format: "openexr", "png", "tiff", "jpeg", ...
    std::string FormatName() const;
    // Null when no image is loaded or its pixels were not read from a file.
    const FileSpec* GetFileSpec() const;
    // The stored RGBA of pixel (x, y), row 0 at the top; alpha 1 for a file without alpha.
    // Transparent black outside the image or without one.
    AColor Pixel(int x, int y) const;

    Class_ID ClassID() override { return BITMAP_MAP_CLASS_ID; }
    void GetClassName(MSTR& s) override { s = "Bitmap"; }
    ReferenceTarget* Clone(RemapDir& remap) override;

    // Safe to call from several threads at once: reads the immutable pixels, allocates nothing.
    // A map without an image answers transparent black.
    AColor EvalColor(ShadeContext& sc) override;

    // A row of the image's own pixel grid is copied straight from the pixels (a sample at a pixel's
    // centre is that pixel); any other grid is sampled one by one.
    void* GetInterface(ULONG id) override { return id == I_SPANEVAL ? static_cast<ISpanEval*>(this) : Texmap::GetInterface(id); }
    void EvalColorSpan(const SampleSpan& span, AColor* out) override;
    void EvalMonoSpan(const SampleSpan& span, float* out) override;
    const AColor* ColorSpanPixels(const SampleSpan& span) override;

    // The file path is saved; loading reads the file again.
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;
    // The problem met by the last Load(ILoad*) or SetFile, empty when there was none.
    const std::string& LastError() const { return lastError_; }

private:
    struct Image;
    static AColor PixelOf(const Image& img, int x, int y);
    static std::shared_ptr<const Image> ReadFile(const std::string& path, std::string& error);
    std::shared_ptr<const Image> image_;  // shared by clones; never changed once loaded
    std::string path_;
    std::string lastError_;
};

#pragma GCC visibility pop
