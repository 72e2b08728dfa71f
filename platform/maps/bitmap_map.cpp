#include "platform/maps/bitmap_map.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <new>

#include "platform/maps/map_io.h"

#ifdef TX_HAVE_OIIO
#include "platform/maps/bitmap_spec.h"
#else
struct BitmapMap::FileSpec {
    std::string formatName;
};
#endif

struct BitmapMap::Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    bool hasAlpha = false;
    std::string pixelType;
    std::vector<AColor> pixels;  // row 0 is the top of the picture
    FileSpec file;
};

namespace {

// Larger pictures than this (4 GiB of float RGBA) are refused rather than half-allocated.
constexpr long long kMaxPixels = 1LL << 28;

// One axis of a bilinear lookup: the two pixels to blend and the weight of the second.
struct Tap {
    int i0;
    int i1;
    float t;
};

// `coord` is u, or 1 - v, in image widths; `n` the pixel count along the axis.
Tap Locate(double coord, float magnitude, int n) {
    if (!std::isfinite(coord)) coord = 0.0;
    const double c = coord * n - 0.5;  // pixel i is centred at c == i
    double f = std::floor(c);
    double t = c - f;
    // A coordinate meant as a pixel centre arrives rounded to float; within that rounding the pixel
    // is taken alone, so a picture sampled at its own pixel centres comes back unchanged.
    const double tol = static_cast<double>(n) * std::numeric_limits<float>::epsilon() *
                       std::fmax(std::fabs(static_cast<double>(magnitude)), 1.0);
    if (t <= tol) {
        t = 0.0;
    } else if (1.0 - t <= tol) {
        f += 1.0;
        t = 0.0;
    }
    double m = std::fmod(f, static_cast<double>(n));
    if (m < 0.0) m += n;
    int i0 = static_cast<int>(m);
    if (i0 < 0 || i0 >= n) i0 = 0;
    const int i1 = i0 + 1 == n ? 0 : i0 + 1;
    return Tap{i0, i1, static_cast<float>(t)};
}

// A zero weight takes `a` alone, so that an infinite or NaN neighbour does not leak in through 0 * b.
inline AColor Blend(const AColor& a, const AColor& b, float t) {
    if (t == 0.0f) return a;
    const float s = 1.0f - t;
    return AColor(a.r * s + b.r * t, a.g * s + b.g * t, a.b * s + b.b * t, a.a * s + b.a * t);
}

std::string OneLine(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    for (char& ch : s)
        if (ch == '\n' || ch == '\r') ch = ' ';
    return s;
}

}  // namespace

BitmapMap::BitmapMap() = default;
BitmapMap::~BitmapMap() = default;

std::shared_ptr<const BitmapMap::Image> BitmapMap::ReadFile(const std::string& path, std::string& error) {
    error.clear();
    if (path.empty()) {
        error = "bitmap: no file name given";
        return nullptr;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        error = path + ": no such file";
        return nullptr;
    }
    if (std::filesystem::is_directory(status)) {
        error = path + ": is a directory, not an image file";
        return nullptr;
    }
#ifdef TX_HAVE_OIIO
    try {
        // Keep straight (unassociated) colour as stored: the reader would otherwise premultiply
        // PNG and TIFF pixels by their alpha.
        OIIO::ImageSpec config;
        config.attribute("oiio:UnassociatedAlpha", 1);
        auto in = OIIO::ImageInput::open(path, &config);
        if (!in) {
            const std::string why = OneLine(OIIO::geterror());
            error = path + ": not an image file that can be read" + (why.empty() ? "" : " (" + why + ")");
            return nullptr;
        }
        const OIIO::ImageSpec& spec = in->spec();
        if (spec.deep) {
            error = path + ": deep images are not supported";
            return nullptr;
        }
        if (spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0) {
            error = path + ": image has no pixels";
            return nullptr;
        }
        if (spec.depth > 1) {
            error = path + ": volume images are not supported";
            return nullptr;
        }
        const long long count = static_cast<long long>(spec.width) * spec.height;
        if (count > kMaxPixels || count * spec.nchannels > (1LL << 31)) {
            error = path + ": image too large (" + std::to_string(spec.width) + " x " +
                    std::to_string(spec.height) + " x " + std::to_string(spec.nchannels) + ")";
            return nullptr;
        }
        const int nch = spec.nchannels;
        std::vector<float> raw(static_cast<size_t>(count) * nch);
        if (!in->read_image(0, 0, 0, nch, OIIO::TypeDesc::FLOAT, raw.data())) {
            const std::string why = OneLine(in->geterror());
            error = path + ": cannot read pixels" + (why.empty() ? "" : " (" + why + ")");
            return nullptr;
        }
        auto img = std::make_shared<Image>();
        img->width = spec.width;
        img->height = spec.height;
        img->channels = nch;
        const int alpha = spec.alpha_channel;
        const bool grey = nch < 3;
        img->hasAlpha = alpha >= (grey ? 1 : 3) && alpha < nch;
        img->pixelType = spec.format.c_str();
        img->pixels.resize(static_cast<size_t>(count));
        for (long long i = 0; i < count; ++i) {
            const float* p = raw.data() + i * nch;
            AColor& c = img->pixels[static_cast<size_t>(i)];
            if (grey) {
                c = AColor(p[0], p[0], p[0], 1.0f);
            } else {
                c = AColor(p[0], p[1], p[2], 1.0f);
            }
            if (img->hasAlpha) c.a = p[alpha];
        }
        img->file.spec = spec;
        img->file.formatName = in->format_name();
        in->close();
        return img;
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory for the image";
    } catch (const std::exception& e) {
        error = path + ": cannot read image (" + OneLine(e.what()) + ")";
    }
    OIIO::geterror();  // leave no pending message in the library behind
    return nullptr;
#else
    error = path + ": image files cannot be read (built without OpenImageIO)";
    return nullptr;
#endif
}

BitmapMap* BitmapMap::Load(const std::string& path, std::string& error) {
    std::shared_ptr<const Image> img = ReadFile(path, error);
    if (!img) return nullptr;
    auto* map = new BitmapMap();
    map->image_ = std::move(img);
    map->path_ = path;
    return map;
}

bool BitmapMap::SetFile(const std::string& path, std::string& error) {
    std::shared_ptr<const Image> img = ReadFile(path, error);
    lastError_ = error;
    if (!img) return false;
    image_ = std::move(img);
    path_ = path;
    return true;
}

int BitmapMap::Width() const { return image_ ? image_->width : 0; }
int BitmapMap::Height() const { return image_ ? image_->height : 0; }
int BitmapMap::FileChannels() const { return image_ ? image_->channels : 0; }
bool BitmapMap::HasAlpha() const { return image_ && image_->hasAlpha; }
std::string BitmapMap::PixelTypeName() const { return image_ ? image_->pixelType : std::string(); }
std::string BitmapMap::FormatName() const { return image_ ? image_->file.formatName : std::string(); }
const BitmapMap::FileSpec* BitmapMap::GetFileSpec() const { return image_ ? &image_->file : nullptr; }

AColor BitmapMap::Pixel(int x, int y) const {
    if (!image_ || x < 0 || y < 0 || x >= image_->width || y >= image_->height) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    return image_->pixels[static_cast<size_t>(y) * image_->width + x];
}

AColor BitmapMap::EvalColor(ShadeContext& sc) {
    const Image* img = image_.get();
    if (!img) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    const Point3 uvw = sc.UVW();
    // v grows upward and rows downward: row position is 1 - v.
    const Tap tx = Locate(static_cast<double>(uvw.x), uvw.x, img->width);
    const Tap ty = Locate(1.0 - static_cast<double>(uvw.y), uvw.y, img->height);
    const AColor* row0 = img->pixels.data() + static_cast<size_t>(ty.i0) * img->width;
    const AColor top = Blend(row0[tx.i0], row0[tx.i1], tx.t);
    if (ty.t == 0.0f) return top;
    const AColor* row1 = img->pixels.data() + static_cast<size_t>(ty.i1) * img->width;
    return Blend(top, Blend(row1[tx.i0], row1[tx.i1], tx.t), ty.t);
}

ReferenceTarget* BitmapMap::Clone(RemapDir& remap) {
    auto* m = new BitmapMap();
    m->image_ = image_;
    m->path_ = path_;
    BaseClone(this, m, remap);
    return m;
}

namespace {
constexpr std::uint32_t kMaxPathBytes = 4096;
}

IOResult BitmapMap::Save(ISave* isave) {
    return SaveHostMap(this, isave, [this](ISave* s) {
        if (path_.size() > kMaxPathBytes) return IO_ERROR;
        IOResult r = WriteU32(s, static_cast<std::uint32_t>(path_.size()));
        if (r != IO_OK || path_.empty()) return r;
        ULONG written = 0;
        return s->Write(path_.data(), static_cast<ULONG>(path_.size()), &written);
    });
}

IOResult BitmapMap::Load(ILoad* iload) {
    lastError_.clear();
    return LoadHostMap(this, iload, [this](ILoad* l) {
        std::uint32_t n = 0;
        IOResult r = ReadU32(l, n);
        if (r != IO_OK) return r;
        if (n > kMaxPathBytes || n > l->Remaining()) {
            lastError_ = "bitmap: file name of " + std::to_string(n) + " bytes in the scene is malformed";
            return IO_ERROR;
        }
        std::string path(n, '\0');
        ULONG nread = 0;
        if (n > 0 && (r = l->Read(path.data(), n, &nread)) != IO_OK) return r;
        if (path.empty()) {
            image_.reset();
            path_.clear();
            return IO_OK;
        }
        if (path.find('\0') != std::string::npos) {
            lastError_ = "bitmap: file name in the scene holds a NUL byte";
            return IO_ERROR;
        }
        std::string error;
        return SetFile(path, error) ? IO_OK : IO_ERROR;
    });
}
