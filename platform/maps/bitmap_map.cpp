#include "platform/maps/bitmap_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/files/stderr_capture.h"
#include "platform/imageio/image_io.h"
#include "platform/imageio/png_chunk_walk.h"
#include "platform/maps/bitmap_spec.h"
#include "platform/maps/map_io.h"

struct BitmapMap::Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    bool hasAlpha = false;
    std::string pixelType;
    int colourChannels = 3;      // 1 grey, 2 red and green, 3 RGB
    std::vector<AColor> pixels;  // row 0 is the top of the picture
    PixelView view;              // pixels kept elsewhere, when `pixels` is empty
    // The pixels as RGBA floats where they are stored so (always unless a view is of another kind).
    const AColor* rgba = nullptr;
    std::vector<int> extra;      // the file's channels that are neither colour nor alpha
    std::vector<float> extraValues;  // extra.size() floats a pixel
    FileSpec file;
};

namespace {

// Larger pictures than this (4 GiB of float RGBA) are refused rather than half-allocated.
constexpr long long kMaxPixels = 1LL << 28;

// A row of pixels into a render's row. Not memmove: the C library's copies a whole row up to
// twenty times slower when the two rows lie a few bytes apart modulo a page (AMD Zen 3, glibc
// 2.36), which a frame's rows and a render's buffers often do; plain 16-byte moves take the same
// time however the rows lie. Overlapping rows (a render writing over the picture it reads) still
// go through memmove.
void CopyPixels(const AColor* from, int count, AColor* to) {
    const bool overlap = to < from + count && from < to + count;
#if defined(__SSE2__)
    if (!overlap) {
        static_assert(sizeof(AColor) == 4 * sizeof(float));
        for (int i = 0; i < count; ++i)
            _mm_storeu_ps(reinterpret_cast<float*>(to + i), _mm_loadu_ps(reinterpret_cast<const float*>(from + i)));
        return;
    }
#endif
    std::memmove(static_cast<void*>(to), from, static_cast<std::size_t>(count) * sizeof(AColor));
}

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

// Pixels x0 .. x0 + count - 1 of row y of an image kept in another layout, as RGBA: converted in
// runs on the stack, so that reading allocates nothing.
void ConvertRow(const BitmapMap::PixelView& view, int width, int y, int x0, int count, AColor* out) {
    constexpr int kRun = 256;
    float values[kRun * 4];
    const int ch = view.channels;
    const auto* bytes = static_cast<const unsigned char*>(view.pixels) +
                        (static_cast<std::size_t>(y) * width + x0) * ch * view.valueBytes;
    for (int done = 0; done < count;) {
        const int n = std::min(kRun, count - done);
        const std::size_t values_n = static_cast<std::size_t>(n) * ch;
        const void* at = bytes + static_cast<std::size_t>(done) * ch * view.valueBytes;
        if (view.toFloat) view.toFloat(at, values_n, values);
        else std::memcpy(values, at, values_n * sizeof(float));
        for (int i = 0; i < n; ++i) {
            const float* p = values + static_cast<std::size_t>(i) * ch;
            out[done + i] = AColor(p[0], p[1], p[2], ch == 4 ? p[3] : 1.0f);
        }
        done += n;
    }
}

std::string OneLine(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    for (char& ch : s)
        if (ch == '\n' || ch == '\r') ch = ' ';
    return s;
}

// A decoder's message for our one line: its first line, and how many more there were (a damaged
// TIFF reports every strip). What a library printed itself stands in when it reported nothing.
std::string Reason(const std::string& reported, const std::string& printed) {
    std::string text = reported.empty() ? printed : reported;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    std::string first = text.substr(0, text.find('\n'));
    if (first.size() > 300) first = first.substr(0, 300) + "...";
    if (lines > 0) first += " (and " + std::to_string(lines) + " more)";
    return OneLine(first);
}

// Files whose decoders (OpenEXR, libtiff, libjpeg) print nothing themselves, by their first bytes.
bool ReportsThroughLibrary(int fd) {
    unsigned char magic[4] = {};
    if (::pread(fd, magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic)) return false;
    const bool exr = magic[0] == 0x76 && magic[1] == 0x2f && magic[2] == 0x31 && magic[3] == 0x01;
    const bool tiff = (magic[0] == 'I' && magic[1] == 'I' && magic[2] == 42 && magic[3] == 0) ||
                      (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && magic[3] == 42);
    const bool jpeg = magic[0] == 0xff && magic[1] == 0xd8 && magic[2] == 0xff;
    return exr || tiff || jpeg;
}

// A PNG is whole only up to its IEND chunk: the image library's reader stops after the last row
// of pixels and never looks for it, so a file cut between the two would pass as complete.
bool PngReachesItsEnd(int fd, off_t size) {
    bool ended = false;
    WalkPngChunks(fd, size, [&](const PngChunkHead& chunk) {
        if (chunk.length > 0x7fffffffu) return false;
        if (std::memcmp(chunk.type, "IEND", 4) != 0) return true;
        ended = chunk.length == 0 && chunk.whole;
        return false;
    });
    return ended;
}

// The file descriptor of one open, closed at the end of the read.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Compressed files hold at most this many bytes of pixels per byte of file (deflate stops near
// 1032, LZW and JPEG well below); a header that claims more is damaged or hostile, and believing it
// would make a tiny file allocate gigabytes.
constexpr double kMaxCompression = 16384.0;
constexpr double kAlwaysBelievedBytes = 16.0 * 1024 * 1024;

// Which of a file's channels are colour, alpha and the rest. Grey (Y) and grey-and-alpha are graded
// as colour; two channels without alpha are red and green; anything beyond colour and alpha is kept.
struct ChannelLayout {
    int colour = 3;  // 1 grey, 2 red and green, 3 RGB: the first channels of the file
    int alpha = -1;
    std::vector<int> extra;
};

ChannelLayout LayoutOf(const ImageHeader& spec) {
    ChannelLayout l;
    const int nch = spec.channels;
    const int a = spec.alphaChannel;
    if (nch == 1 || (nch == 2 && a == 1)) l.colour = 1;
    else if (nch == 2) l.colour = 2;
    l.alpha = a >= l.colour && a < nch ? a : -1;
    for (int c = l.colour; c < nch; ++c)
        if (c != l.alpha) l.extra.push_back(c);
    return l;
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
    // One open, and every check and read through it: a name checked and then opened again could
    // meanwhile name something else (a FIFO, whose open would wait for a writer forever). The open
    // itself does not wait (O_NONBLOCK), nor make a terminal ours (O_NOCTTY).
    OpenFile file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) {
        error = path + (errno == ENOENT ? ": no such file" : ": cannot open (" + std::string(std::strerror(errno)) + ")");
        return nullptr;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        error = path + ": cannot open (" + std::string(std::strerror(errno)) + ")";
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        error = path + ": is a folder, not an image file";
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return nullptr;
    }
    if (st.st_size == 0) {
        error = path + ": is empty, not an image file";
        return nullptr;
    }
    // Reads of a regular file do not block; the flag goes so that no decoder meets EAGAIN.
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    std::string unavailable;
    const ImageIO* io = ImageLibrary(unavailable);
    if (!io) {
        error = path + ": cannot read images: " + unavailable;
        return nullptr;
    }
    // What a decoder prints for itself becomes part of our line. OpenEXR, libtiff and libjpeg
    // report through the image library only, so their files are read without the capture, which
    // would keep other threads' reads and writes waiting.
    StderrCapture quiet(!ReportsThroughLibrary(file.fd));
    try {
        // The decoder reads the descriptor opened above, never the name: through a stream of its
        // own (a duplicate, so that closing either leaves the other), or, for the few formats whose
        // reader takes no stream, through the descriptor's own entry in /proc.
        const int copy = ::dup(file.fd);
        std::FILE* stream = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
        if (!stream) {
            if (copy >= 0) ::close(copy);
            error = path + ": cannot open (" + std::string(std::strerror(errno)) + ")";
            return nullptr;
        }
        struct CloseStream {
            std::FILE*& f;
            ~CloseStream() {
                if (f) std::fclose(f);
            }
        } closeStream{stream};
        std::string refused;
        std::unique_ptr<ImageReader> in = io->Open(stream, file.fd, path, refused);
        if (!in) {
            const std::string why = Reason(refused, quiet.Text());
            error = path + ": not an image file that can be read" + (why.empty() ? "" : " (" + why + ")");
            return nullptr;
        }
        const ImageHeader& spec = in->Header();
        if (spec.deep) {
            error = path + ": deep images are not supported";
            return nullptr;
        }
        if (spec.width <= 0 || spec.height <= 0 || spec.channels <= 0) {
            error = path + ": image has no pixels";
            return nullptr;
        }
        if (spec.depth > 1) {
            error = path + ": volume images are not supported";
            return nullptr;
        }
        const long long count = static_cast<long long>(spec.width) * spec.height;
        const std::string claimed = std::to_string(spec.width) + " x " + std::to_string(spec.height) + " x " +
                                    std::to_string(spec.channels);
        if (count > kMaxPixels || count * spec.channels > (1LL << 31)) {
            error = path + ": image too large (" + claimed + ")";
            return nullptr;
        }
        const double stored = static_cast<double>(count) * spec.channels * static_cast<double>(spec.valueBytes);
        if (stored > kAlwaysBelievedBytes && stored > static_cast<double>(st.st_size) * kMaxCompression) {
            error = path + ": damaged: its header claims " + claimed + " pixels, more than " +
                    std::to_string(st.st_size) + " bytes can hold";
            return nullptr;
        }
        auto img = std::make_shared<Image>();
        const int nch = spec.channels;
        std::vector<float> raw(static_cast<size_t>(count) * nch);
        std::string damage;
        if (!in->ReadFloats(raw.data(), damage)) {
            const std::string why = Reason(damage, quiet.Text());
            error = path + ": damaged or truncated, cannot read its pixels" + (why.empty() ? "" : " (" + why + ")");
            return nullptr;
        }
        img->width = spec.width;
        img->height = spec.height;
        img->channels = nch;
        ChannelLayout layout = LayoutOf(spec);
        img->hasAlpha = layout.alpha >= 0;
        img->colourChannels = layout.colour;
        img->extra = layout.extra;
        img->pixelType = spec.pixelType;
        img->pixels.resize(static_cast<size_t>(count));
        const size_t nextra = layout.extra.size();
        img->extraValues.resize(static_cast<size_t>(count) * nextra);
        for (long long i = 0; i < count; ++i) {
            const float* p = raw.data() + i * nch;
            AColor& c = img->pixels[static_cast<size_t>(i)];
            switch (layout.colour) {
                case 1: c = AColor(p[0], p[0], p[0], 1.0f); break;
                case 2: c = AColor(p[0], p[1], 0.0f, 1.0f); break;
                default: c = AColor(p[0], p[1], p[2], 1.0f); break;
            }
            if (layout.alpha >= 0) c.a = p[layout.alpha];
            float* e = img->extraValues.data() + static_cast<size_t>(i) * nextra;
            for (size_t k = 0; k < nextra; ++k) e[k] = p[layout.extra[k]];
        }
        if (spec.format == "png" && !PngReachesItsEnd(file.fd, st.st_size)) {
            error = path + ": damaged or truncated, cannot read its pixels (the file ends before its IEND chunk)";
            return nullptr;
        }
        img->rgba = img->pixels.data();
        img->file.metadata = in->Metadata();
        img->file.formatName = spec.format;
        return img;
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory for the image";
    } catch (const std::exception& e) {
        error = path + ": cannot read image (" + OneLine(e.what()) + ")";
    }
    io->ClearErrors();  // leave no pending message in the library behind
    return nullptr;
}

BitmapMap* BitmapMap::Load(const std::string& path, std::string& error) {
    std::shared_ptr<const Image> img = ReadFile(path, error);
    if (!img) return nullptr;
    auto* map = new BitmapMap();
    map->image_ = std::move(img);
    map->path_ = path;
    return map;
}

BitmapMap* BitmapMap::OverPixels(int width, int height, const PixelView& view, const std::string& name,
                                 std::string& error) {
    error.clear();
    if (width <= 0 || height <= 0 || (view.channels != 3 && view.channels != 4) || !view.pixels ||
        (!view.toFloat && view.valueBytes != sizeof(float))) {
        error = name + ": an image needs a width, a height and 3 or 4 channels";
        return nullptr;
    }
    if (static_cast<long long>(width) * height > kMaxPixels) {
        error = name + ": image too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return nullptr;
    }
    auto img = std::make_shared<Image>();
    img->width = width;
    img->height = height;
    img->channels = view.channels;
    img->hasAlpha = view.channels == 4;
    img->pixelType = view.pixelType;
    img->view = view;
    static_assert(sizeof(AColor) == 4 * sizeof(float), "RGBA floats are colours as they lie");
    if (view.channels == 4 && !view.toFloat) img->rgba = static_cast<const AColor*>(view.pixels);
    auto* map = new BitmapMap();
    map->image_ = std::move(img);
    map->path_ = name;
    return map;
}

BitmapMap* BitmapMap::FromPixels(int width, int height, int channels, const float* pixels, const std::string& name,
                                 std::string& error) {
    error.clear();
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) {
        error = name + ": an image needs a width, a height and 3 or 4 channels";
        return nullptr;
    }
    const long long count = static_cast<long long>(width) * height;
    if (count > kMaxPixels) {
        error = name + ": image too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return nullptr;
    }
    auto img = std::make_shared<Image>();
    img->width = width;
    img->height = height;
    img->channels = channels;
    img->hasAlpha = channels == 4;
    img->pixelType = "float";
    img->pixels.resize(static_cast<size_t>(count));
    for (long long i = 0; i < count; ++i) {
        const float* p = pixels + i * channels;
        img->pixels[static_cast<size_t>(i)] = AColor(p[0], p[1], p[2], channels == 4 ? p[3] : 1.0f);
    }
    img->rgba = img->pixels.data();
    auto* map = new BitmapMap();
    map->image_ = std::move(img);
    map->path_ = name;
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
int BitmapMap::ColourChannels() const { return image_ ? image_->colourChannels : 0; }
const std::vector<int>& BitmapMap::ExtraChannels() const {
    static const std::vector<int> none;
    return image_ ? image_->extra : none;
}
const float* BitmapMap::ExtraValues() const { return image_ && !image_->extra.empty() ? image_->extraValues.data() : nullptr; }
std::string BitmapMap::PixelTypeName() const { return image_ ? image_->pixelType : std::string(); }
std::string BitmapMap::FormatName() const { return image_ ? image_->file.formatName : std::string(); }
const BitmapMap::FileSpec* BitmapMap::GetFileSpec() const {
    return image_ && !image_->file.formatName.empty() ? &image_->file : nullptr;
}

AColor BitmapMap::Pixel(int x, int y) const {
    if (!image_ || x < 0 || y < 0 || x >= image_->width || y >= image_->height) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    return PixelOf(*image_, x, y);
}

AColor BitmapMap::PixelOf(const Image& img, int x, int y) {
    if (img.rgba) return img.rgba[static_cast<size_t>(y) * img.width + x];
    AColor c;
    ConvertRow(img.view, img.width, y, x, 1, &c);
    return c;
}

AColor BitmapMap::EvalColor(ShadeContext& sc) {
    const Image* img = image_.get();
    if (!img) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    const Point3 uvw = sc.UVW();
    // v grows upward and rows downward: row position is 1 - v.
    const Tap tx = Locate(static_cast<double>(uvw.x), uvw.x, img->width);
    const Tap ty = Locate(1.0 - static_cast<double>(uvw.y), uvw.y, img->height);
    const AColor top = Blend(PixelOf(*img, tx.i0, ty.i0), PixelOf(*img, tx.i1, ty.i0), tx.t);
    if (ty.t == 0.0f) return top;
    return Blend(top, Blend(PixelOf(*img, tx.i0, ty.i1), PixelOf(*img, tx.i1, ty.i1), tx.t), ty.t);
}

void BitmapMap::EvalColorSpan(const SampleSpan& span, AColor* out) {
    const Image* img = image_.get();
    if (const AColor* row = ColorSpanPixels(span)) {
        if (row != out) CopyPixels(row, span.count, out);  // a render may write over the pixels it reads
        return;
    }
    if (img && span.width == img->width && span.height == img->height) {
        ConvertRow(img->view, img->width, span.y, span.x0, span.count, out);
        return;
    }
    for (int i = 0; i < span.count; ++i) {
        PrepareSample(*span.sc, span, i);
        out[i] = EvalColor(*span.sc);
    }
}

const AColor* BitmapMap::ColorSpanPixels(const SampleSpan& span) {
    const Image* img = image_.get();
    if (!img || !img->rgba || span.width != img->width || span.height != img->height) return nullptr;
    return img->rgba + static_cast<size_t>(span.y) * img->width + span.x0;
}

void BitmapMap::EvalMonoSpan(const SampleSpan& span, float* out) {
    const Image* img = image_.get();
    if (img && span.width == img->width && span.height == img->height) {
        if (img->rgba) {
            const AColor* row = img->rgba + static_cast<size_t>(span.y) * img->width + span.x0;
            for (int i = 0; i < span.count; ++i) out[i] = Intens(row[i]);
            return;
        }
        AColor run[256];
        for (int done = 0; done < span.count; done += 256) {
            const int n = std::min(256, span.count - done);
            ConvertRow(img->view, img->width, span.y, span.x0 + done, n, run);
            for (int i = 0; i < n; ++i) out[done + i] = Intens(run[i]);
        }
        return;
    }
    for (int i = 0; i < span.count; ++i) {
        PrepareSample(*span.sc, span, i);
        out[i] = EvalMono(*span.sc);
    }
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
