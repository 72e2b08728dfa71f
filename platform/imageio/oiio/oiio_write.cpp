// Encoding: a rendered image written like the file it came from, straight into the platform's
// checked OutputFile, so that a failed or interrupted write never damages the target.
#include <sys/stat.h>
#include <OpenImageIO/filesystem.h>
#include <ctime>
#include <mutex>
#include "platform/imageio/oiio/oiio_image_io.h"
#include "platform/files/output_file.h"
#include "platform/files/stderr_capture.h"

namespace oiio_io {
namespace {

std::string OneLine(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    s = s.substr(0, s.find('\n'));
    return s;
}

// Writes always "succeed" towards the encoder: a failure sticks in the OutputFile and is reported
// by its Commit, so that no encoder's own error path (some print, libjpeg's default one exits the
// process) is ever taken.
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

const OIIO::ImageSpec* SpecOf(const ImageMetadata* like) {
    return like ? &static_cast<const SpecMetadata*>(like)->spec : nullptr;
}

// The TIFF and OpenEXR encoders stamp the time of writing when the image carries no DateTime; the
// same command must write the same bytes, so such a file is dated by its source file instead (the
// input image, or for a rendered preview its scene file; the epoch when it has none). Other formats
// get no time stamp the input did not carry.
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
// names none, or that carries only an ICC profile) and writes gAMA, sRGB and cHRM chunks for it,
// which change how readers take the pixels (and push out the profile). A PNG output names a colour
// space only when its input PNG's own gAMA or sRGB chunk did; a profile travels as it was.
void KeepColourSpaceAsItWas(OIIO::ImageSpec& spec, const std::string& format, const ImageWrite& image) {
    if (format != "png") return;
    const OIIO::ImageSpec* input = SpecOf(image.like);
    const bool named = input && input->get_string_attribute("oiio:ColorSpace") != "" && image.likeNamedItsSpace &&
                       image.likeNamedItsSpace();
    if (named) return;
    spec.erase_attribute("oiio:ColorSpace");
    spec.erase_attribute("oiio:Gamma");
}

// The description of the output: the input's, with its metadata, for the rendered size and
// channels, or a plain float image.
OIIO::ImageSpec SpecFor(const ImageWrite& image) {
    const OIIO::ImageSpec* input = SpecOf(image.like);
    const int channels = image.channels + static_cast<int>(image.passed.size());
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
        for (int c : image.passed) {
            if (input->channel_name(c) == "Z") spec.z_channel = static_cast<int>(spec.channelnames.size());
            spec.channelnames.push_back(input->channel_name(c));
        }
        spec.channelformats.clear();
        if (!input->channelformats.empty()) {
            // Colour and alpha take the file's type; the channels passed through keep their own.
            for (int c = 0; c < image.channels; ++c) spec.channelformats.push_back(input->format);
            for (int c : image.passed) spec.channelformats.push_back(input->channelformat(c));
        }
        spec.tile_width = spec.tile_height = spec.tile_depth = 0;
        spec.depth = 1;
    }
    if (OIIO::TypeDesc t = TypeOfName(image.depth); t != OIIO::TypeDesc::UNKNOWN) {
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
    return spec;
}

}  // namespace

std::string FormatOf(const std::string& out) {
    auto writer = OIIO::ImageOutput::create(out);
    return writer ? writer->format_name() : "";
}

bool HoldsManyChannels(const std::string& out) {
    auto writer = OIIO::ImageOutput::create(out);
    return writer && writer->supports("nchannels");
}

std::vector<std::string> DepthsHeldBy(const std::string& out, const std::vector<std::string>& types) {
    // What the format's writer makes of each type, asked of the writer itself on a one-pixel image
    // in memory: a writer that narrows a type (float into PNG) cannot hold it.
    std::vector<std::string> holds;
    {
        StderrCapture quiet;
        for (const std::string& d : types) {
            auto writer = OIIO::ImageOutput::create(out);
            if (!writer || !writer->supports("ioproxy")) break;
            std::vector<unsigned char> bytes;
            OIIO::Filesystem::IOVecOutput memory(bytes);
            if (!writer->set_ioproxy(&memory)) break;
            OIIO::ImageSpec probe(1, 1, 3, TypeOfName(d));
            if (writer->open(out, probe) && writer->spec().format == TypeOfName(d)) holds.push_back(d);
            writer->close();
        }
        OIIO::geterror();
    }
    return holds;
}

WriteStatus WritePath(const ImageWrite& image, const std::string& format, const std::string& path, std::string& written,
                      std::string& why) {
    OIIO::ImageSpec spec = SpecFor(image);
    StderrCapture quiet;
    auto writer = OIIO::ImageOutput::create(format);
    if (!writer) {
        OIIO::geterror();
        return WriteStatus::kNoFormat;
    }
    KeepOutputStable(spec, writer->format_name(), SpecOf(image.like), image.datedBy);
    if (image.colourSpace.empty()) KeepColourSpaceAsItWas(spec, writer->format_name(), image);
    bool ok = writer->open(path, spec);
    if (ok) written = writer->spec().format.c_str();
    ok = ok && writer->write_image(OIIO::TypeDesc::FLOAT, image.pixels) && writer->close();
    if (!ok) {
        why = OneLine(writer->geterror());
        if (why.empty()) why = OneLine(quiet.Text());
        OIIO::geterror();
        return WriteStatus::kFailed;
    }
    OIIO::geterror();
    return WriteStatus::kWritten;
}

WriteStatus WriteFile(const ImageWrite& image, const std::string& out, OutputFile& file, std::string& written,
                      std::string& why) {
    OIIO::ImageSpec spec = SpecFor(image);
    OutputFileProxy proxy(file, out);
    auto writer = OIIO::ImageOutput::create(out);
    if (!writer) {
        OIIO::geterror();
        return WriteStatus::kNoFormat;
    }
    // An encoder's own lines are folded into ours. OpenEXR reports only through the library, so
    // its files are written without the capture, which would keep other writes waiting.
    StderrCapture quiet(writer->format_name() != std::string("openexr"));
    // The TIFF writer goes back over what it wrote to add the Exif directory, which it can do only
    // in a file it opened itself; it checks its own writes.
    const std::string format = writer->format_name();
    KeepOutputStable(spec, format, SpecOf(image.like), image.datedBy);
    if (image.colourSpace.empty()) KeepColourSpaceAsItWas(spec, format, image);
    const bool byPath = format == "tiff" || !writer->supports("ioproxy");
    if (!byPath && !writer->set_ioproxy(&proxy)) {
        why = format;
        return WriteStatus::kNoCheckedFile;
    }
    bool ok = writer->open(byPath ? file.PathForLibrary() : out, spec);
    if (ok) written = writer->spec().format.c_str();
    ok = ok && writer->write_image(OIIO::TypeDesc::FLOAT, image.pixels) && writer->close();
    // Only a failed call counts: the TIFF writer also leaves a message behind, with the image
    // whole, when the image has no Exif data for the directory it always tries to write.
    if (!ok) {
        why = OneLine(writer->geterror());
        if (why.empty()) why = OneLine(quiet.Text());
        file.Fail(why.empty() ? "the image writer failed" : why);
    }
    if (byPath) file.TakeWrittenSize();
    OIIO::geterror();
    return ok ? WriteStatus::kWritten : WriteStatus::kFailed;
}

bool EncodePng(const unsigned char* rgb, int width, int height, std::string& bytes) {
    OIIO::ImageSpec spec(width, height, 3, OIIO::TypeDesc::UINT8);
    // Previews are small and made often: the quickest deflate and no row filters.
    spec.attribute("png:compressionLevel", 1);
    spec.attribute("png:filter", 8);  // PNG_FILTER_NONE
    std::vector<unsigned char> memory;
    OIIO::Filesystem::IOVecOutput proxy(memory);
    bool ok;
    {
        StderrCapture quiet;
        auto writer = OIIO::ImageOutput::create("png");
        ok = writer && writer->set_ioproxy(&proxy) && writer->open("preview.png", spec) &&
             writer->write_image(OIIO::TypeDesc::UINT8, rgb) && writer->close();
        OIIO::geterror();
    }
    if (ok) bytes.assign(memory.begin(), memory.end());
    return ok;
}

}  // namespace oiio_io
