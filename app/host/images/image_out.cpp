#include "image_out.h"

#include <sys/stat.h>
#include <unistd.h>
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include "input_error.h"
#include "memory_file.h"
#include "pixel_types.h"
#include "platform/files/output_file.h"
#include "platform/files/stderr_capture.h"
#include "platform/maps/bitmap_spec.h"
#include "png_chunks.h"

namespace {

std::string OneLine(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    s = s.substr(0, s.find('\n'));
    return s;
}

// The image library encodes straight into the checked file. Writes always "succeed" towards the
// encoder: a failure sticks in the OutputFile and is reported by its Commit, so that no encoder's
// own error path (some print, libjpeg's default one exits the process) is ever taken.
class OutputFileProxy final : public OIIO::Filesystem::IOProxy {
public:
    OutputFileProxy(OutputFile& file, const std::string& name) : IOProxy(name, Write), file_(file) {}
    const char* proxytype() const override { return "tintrix-output-file"; }
    size_t write(const void* buf, size_t size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        file_.WriteAt(buf, size, static_cast<std::uint64_t>(m_pos));
        m_pos += static_cast<int64_t>(size);
        return size;
    }
    size_t pwrite(const void* buf, size_t size, int64_t offset) override {
        std::lock_guard<std::mutex> lock(mutex_);
        file_.WriteAt(buf, size, static_cast<std::uint64_t>(offset));
        return size;
    }
    size_t read(void* buf, size_t size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = file_.ReadAt(buf, size, static_cast<std::uint64_t>(m_pos));
        m_pos += static_cast<int64_t>(n);
        return n;
    }
    size_t pread(void* buf, size_t size, int64_t offset) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return file_.ReadAt(buf, size, static_cast<std::uint64_t>(offset));
    }
    size_t size() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<size_t>(file_.Extent());
    }
    int64_t tell() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return m_pos;
    }
    bool seek(int64_t offset) override {
        std::lock_guard<std::mutex> lock(mutex_);
        m_pos = offset;
        return true;
    }
    void close() override { m_mode = Closed; }

private:
    OutputFile& file_;
    // Encoders may compress in parallel and write from several threads (pwrite is documented as
    // safe against itself); one lock keeps the position and the file's extent consistent.
    mutable std::mutex mutex_;
};

// The TIFF and OpenEXR encoders stamp the time of writing when the image carries no DateTime; the
// same command must write the same bytes, so such a file is dated by its source file instead (the input
// image, or for a rendered preview its scene file; the epoch when it has none). Other formats get
// no time stamp the input did not carry.
void KeepOutputStable(OIIO::ImageSpec& spec, const std::string& format, const OIIO::ImageSpec* input,
                      const std::string& datedBy) {
    if ((format != "tiff" && format != "openexr") || (input && input->find_attribute("DateTime"))) return;
    struct stat st {};
    std::time_t when = !datedBy.empty() && stat(datedBy.c_str(), &st) == 0 ? st.st_mtime : 0;
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &utc);
    spec.attribute("DateTime", text);
}

// The image library reads a colour space into every PNG's description (sRGB for a file that
// names none) and writes gAMA, sRGB and cHRM chunks for it, which change how readers take the
// pixels. A PNG output names a colour space only when its input PNG's own chunks did.
void KeepColourSpaceAsItWas(OIIO::ImageSpec& spec, const std::string& format, const BitmapMap* like) {
    if (format != "png") return;
    const bool named = like && like->GetFileSpec() && like->GetFileSpec()->spec.get_string_attribute("oiio:ColorSpace") != "" &&
                       PngHasColourChunks(like->Path());
    if (named) return;
    spec.erase_attribute("oiio:ColorSpace");
    spec.erase_attribute("oiio:Gamma");
}

// Standard output cannot be sought in, which the TIFF writer and others need: the image is made in
// memory by path, as a file would be, and then sent.
std::string WriteToStandardOutput(const std::string& format, OIIO::ImageSpec& spec, const float* pixels,
                                  const BitmapMap* like, const std::string& datedBy, bool namesItsSpace) {
    const std::string where = "standard output (" + format + ")";
    MemoryFile memory;
    std::string written;
    {
        StderrCapture quiet;
        auto writer = OIIO::ImageOutput::create(format);
        if (!writer) {
            OIIO::geterror();
            throw InputError(where + ": no image format of that name");
        }
        KeepOutputStable(spec, writer->format_name(), like && like->GetFileSpec() ? &like->GetFileSpec()->spec : nullptr,
                         like ? like->Path() : datedBy);
        if (!namesItsSpace) KeepColourSpaceAsItWas(spec, writer->format_name(), like);
        bool ok = writer->open(memory.Path(), spec);
        if (ok) written = writer->spec().format.c_str();
        ok = ok && writer->write_image(OIIO::TypeDesc::FLOAT, pixels) && writer->close();
        if (!ok) {
            std::string why = OneLine(writer->geterror());
            if (why.empty()) why = OneLine(quiet.Text());
            OIIO::geterror();
            throw InputError(where + ": cannot write the image: " + (why.empty() ? "the image writer failed" : why));
        }
        OIIO::geterror();
    }
    memory.CopyToStandardOutput();
    return written;
}

}  // namespace

void CheckOutputPath(const std::string& out) {
    struct stat st {};
    if (stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw InputError(out + ": is a folder");
    auto writer = OIIO::ImageOutput::create(out);
    if (!writer) {
        OIIO::geterror();
        throw InputError(out + ": no image format writes files of this name (unsupported extension)");
    }
    // The same checks the writer makes when it starts, so that a run fails before it renders.
    OutputFile probe;
    std::string error;
    if (!probe.Open(out, error)) throw InputError(out + ": " + error);
}

void CheckOutputDepth(const std::string& out, const std::string& depth, const std::string& shownAs) {
    if (depth.empty()) return;
    // What the format's writer makes of each type, asked of the writer itself on a one-pixel image
    // in memory: a writer that narrows a type (float into PNG) cannot hold it.
    std::vector<std::string> holds;
    bool asked = false;
    {
        StderrCapture quiet;
        for (const char* d : kPixelTypes) {
            auto writer = OIIO::ImageOutput::create(out);
            if (!writer || !writer->supports("ioproxy")) break;
            std::vector<unsigned char> bytes;
            OIIO::Filesystem::IOVecOutput memory(bytes);
            if (!writer->set_ioproxy(&memory)) break;
            OIIO::ImageSpec probe(1, 1, 3, PixelTypeDesc(d));
            if (writer->open(out, probe) && writer->spec().format == PixelTypeDesc(d)) holds.emplace_back(d);
            writer->close();
            asked = true;
        }
        OIIO::geterror();
    }
    if (!asked || std::find(holds.begin(), holds.end(), depth) != holds.end()) return;
    const std::string format = OIIO::ImageOutput::create(out) ? OIIO::ImageOutput::create(out)->format_name() : "";
    std::string list;
    for (std::size_t i = 0; i < holds.size(); ++i)
        list += (i == 0 ? "" : i + 1 == holds.size() ? " or " : ", ") + holds[i];
    OIIO::geterror();
    throw InputError((shownAs.empty() ? out : shownAs) + ": --depth " + depth + ": a " + format + " file cannot hold " + depth + " pixels" +
                   (list.empty() ? "" : "; it holds " + list));
}

void CheckOutputChannels(const std::string& out, const BitmapMap& like) {
    const int channels = (like.HasAlpha() ? 4 : 3) + static_cast<int>(like.ExtraChannels().size());
    if (channels <= 4) return;
    auto writer = OIIO::ImageOutput::create(out);
    if (writer && !writer->supports("nchannels"))
        throw InputError(out + ": a " + writer->format_name() + " file cannot hold the " + std::to_string(channels) +
                       " channels of " + like.Path() + " (colour, alpha and " +
                       std::to_string(like.ExtraChannels().size()) + " more); write .exr or .tif");
}

std::string WriteImage(const std::string& out, const OutputImage& image, const BitmapMap* like, const std::string& depth,
                       const std::string& datedBy, const std::string& streamFormat,
                       const std::function<void()>& beforeRename) {
    const OIIO::ImageSpec* input = like && like->GetFileSpec() ? &like->GetFileSpec()->spec : nullptr;
    const std::vector<int> extra = input ? like->ExtraChannels() : std::vector<int>{};
    const int channels = image.channels + static_cast<int>(extra.size());

    OIIO::ImageSpec spec(image.width, image.height, channels, OIIO::TypeDesc::FLOAT);
    if (input) {
        spec = *input;  // the input's metadata travels
        spec.width = image.width;
        spec.height = image.height;
        spec.full_width = image.width;
        spec.full_height = image.height;
        spec.nchannels = channels;
        spec.channelnames = {"R", "G", "B"};
        if (image.channels == 4) spec.channelnames.push_back(input->alpha_channel >= 0 ? input->channel_name(input->alpha_channel) : "A");
        spec.alpha_channel = image.channels == 4 ? 3 : -1;
        spec.z_channel = -1;
        for (int c : extra) {
            if (input->channel_name(c) == "Z") spec.z_channel = static_cast<int>(spec.channelnames.size());
            spec.channelnames.push_back(input->channel_name(c));
        }
        spec.channelformats.clear();
        if (!input->channelformats.empty()) {
            // Colour and alpha take the file's type; the channels passed through keep their own.
            for (int c = 0; c < image.channels; ++c) spec.channelformats.push_back(input->format);
            for (int c : extra) spec.channelformats.push_back(input->channelformat(c));
        }
        spec.tile_width = spec.tile_height = spec.tile_depth = 0;
        spec.depth = 1;
    }
    if (OIIO::TypeDesc t = PixelTypeDesc(depth); t != OIIO::TypeDesc::UNKNOWN) {
        spec.set_format(t);
        spec.channelformats.clear();
        spec.erase_attribute("oiio:BitsPerSample");
    }
    // The output keeps the input's kind of alpha (the copied spec says when it was straight); an
    // image made from nothing has straight alpha. So values are written as they are.
    if (!input) spec.attribute("oiio:UnassociatedAlpha", 1);
    if (!image.colourSpace.empty()) {
        // A converted image names its new space: the image library's own attribute, which formats
        // with a colour-space field of their own carry there, and the colorSpace attribute, which
        // OpenEXR headers and PNG text chunks keep. PNG's gAMA, sRGB and cHRM chunks would claim an
        // encoding the pixels may no longer have.
        spec.attribute("oiio:ColorSpace", image.colourSpace);
        spec.attribute("colorSpace", image.colourSpace);
        spec.erase_attribute("oiio:Gamma");
        spec.erase_attribute("ICCProfile");
    }

    // Colour and alpha as rendered, then the other channels of the input as they were.
    std::vector<float> merged;
    const float* pixels = image.pixels.data();
    if (!extra.empty()) {
        const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
        const float* values = like->ExtraValues();
        merged.resize(count * static_cast<std::size_t>(channels));
        for (std::size_t i = 0; i < count; ++i) {
            float* o = merged.data() + i * static_cast<std::size_t>(channels);
            const float* p = image.pixels.data() + i * static_cast<std::size_t>(image.channels);
            for (int c = 0; c < image.channels; ++c) o[c] = p[c];
            for (std::size_t k = 0; k < extra.size(); ++k) o[image.channels + static_cast<int>(k)] = values[i * extra.size() + k];
        }
        pixels = merged.data();
    }

    if (out == "-") return WriteToStandardOutput(streamFormat, spec, pixels, like, datedBy, !image.colourSpace.empty());

    OutputFile file;
    std::string error;
    if (!file.Open(out, error)) throw InputError(out + ": " + error);
    OutputFileProxy proxy(file, out);
    std::string written;
    {
        auto writer = OIIO::ImageOutput::create(out);
        if (!writer) {
            OIIO::geterror();
            throw InputError(out + ": unsupported output format");
        }
        // An encoder's own lines are folded into ours. OpenEXR reports only through the library, so
        // its files are written without the capture, which would keep other writes waiting.
        StderrCapture quiet(writer->format_name() != std::string("openexr"));
        // The TIFF writer goes back over what it wrote to add the Exif directory, which it can do
        // only in a file it opened itself; it checks its own writes.
        const std::string format = writer->format_name();
        KeepOutputStable(spec, format, input, like ? like->Path() : datedBy);
        if (image.colourSpace.empty()) KeepColourSpaceAsItWas(spec, format, like);
        const bool byPath = format == "tiff" || !writer->supports("ioproxy");
        if (!byPath && !writer->set_ioproxy(&proxy))
            throw InputError(out + ": the " + writer->format_name() + " writer cannot write through a checked file");
        bool ok = writer->open(byPath ? file.PathForLibrary() : out, spec);
        if (ok) written = writer->spec().format.c_str();
        ok = ok && writer->write_image(OIIO::TypeDesc::FLOAT, pixels) && writer->close();
        // Only a failed call counts: the TIFF writer also leaves a message behind, with the image
        // whole, when the image has no Exif data for the directory it always tries to write.
        if (!ok) {
            std::string why = OneLine(writer->geterror());
            if (why.empty()) why = OneLine(quiet.Text());
            file.Fail(why.empty() ? "the image writer failed" : why);
        }
        if (byPath) file.TakeWrittenSize();
        OIIO::geterror();
    }
    if (beforeRename) beforeRename();
    if (!file.Commit(error)) throw InputError(out + ": cannot write the image: " + error);
    return written;
}

std::uint8_t PreviewByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

std::string EncodePreviewPng(const float* pixels, int width, int height, int channels) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = PreviewByte(pixels[i * channels + c]);
    OIIO::ImageSpec spec(width, height, 3, OIIO::TypeDesc::UINT8);
    // Previews are small and made often: the quickest deflate and no row filters.
    spec.attribute("png:compressionLevel", 1);
    spec.attribute("png:filter", 8);  // PNG_FILTER_NONE
    std::vector<unsigned char> bytes;
    OIIO::Filesystem::IOVecOutput memory(bytes);
    bool ok;
    {
        StderrCapture quiet;
        auto writer = OIIO::ImageOutput::create("png");
        ok = writer && writer->set_ioproxy(&memory) && writer->open("preview.png", spec) &&
             writer->write_image(OIIO::TypeDesc::UINT8, rgb.data()) && writer->close();
        OIIO::geterror();
    }
    if (!ok) throw std::runtime_error("preview: the image could not be encoded as PNG");
    return std::string(bytes.begin(), bytes.end());
}
