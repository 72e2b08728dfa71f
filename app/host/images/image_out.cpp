/*
 * Checks an output's path, depth and channels ahead of the work, and encodes images to files,
 * standard output or preview bytes. WriteImage gathers the pixels, the input's metadata and its
 * extra channels into one request, has the image library encode it, and for a file commits last,
 * so the target changes only once the encoder is done. The preview functions stand apart: they
 * work in memory and touch no output file.
 */
#include "app/host/images/image_out.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include "app/host/images/image_library.h"
#include "app/host/input_error.h"
#include "app/host/images/memory_file.h"
#include "app/host/images/pixel_types.h"
#include "platform/files/output_file.h"
#include "platform/maps/bitmap_spec.h"
#include "app/host/images/png_chunks.h"

namespace {

// The path serves only as the start of the error message, "OUT: cannot write images: why".
const ImageIO& Writer(const std::string& out) { return ImageFiles(out, "write images"); }

}  // namespace

void CheckOutputPath(const std::string& out) {
    struct stat st {};
    // A path that does not exist yet fails the stat and goes on to the checks below.
    if (stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw InputError(out + ": is a folder");
    const ImageIO& io = Writer(out);
    if (io.FormatOf(out).empty()) {
        io.ClearErrors();
        throw InputError(out + ": no image format writes files of this name (unsupported extension)");
    }
    // The same checks the writer makes when it starts, so that a run fails before it renders.
    OutputFile probe;
    std::string error;
    // The probe is opened but never committed, so this check does not put a new file in OUT's
    // place.
    if (!probe.Open(out, error)) throw InputError(out + ": " + error);
}

std::vector<std::string> DepthsHeldBy(const std::string& out) {
    return Writer(out).DepthsHeldBy(out, std::vector<std::string>(std::begin(kPixelTypes), std::end(kPixelTypes)));
}

void CheckOutputDepth(const std::string& out, const std::string& depth, const std::string& label,
                      const std::string& shownAs) {
    if (depth.empty()) return;
    const std::vector<std::string> holds = DepthsHeldBy(out);
    // An empty list means the library cannot tell what the format holds, so the depth passes here
    // and the decision is left to the write.
    if (holds.empty() || std::find(holds.begin(), holds.end(), depth) != holds.end()) return;
    const ImageIO& io = Writer(out);
    const std::string format = io.FormatOf(out);
    std::string list;
    // Three types join as "uint8, uint16 or half": nothing before the first, " or " before the
    // last, a comma before those between.
    for (std::size_t i = 0; i < holds.size(); ++i)
        list += (i == 0 ? "" : i + 1 == holds.size() ? " or " : ", ") + holds[i];
    io.ClearErrors();
    throw InputError((shownAs.empty() ? out : shownAs) + ": " + label + " " + depth + ": a " + format + " file cannot hold " + depth + " pixels" +
                   (list.empty() ? "" : "; it holds " + list));
}

void CheckOutputChannels(const std::string& out, const BitmapMap& like) {
    // An RGBA input with two mask channels counts as 4 + 2 = 6, which only a format holding many
    // channels can take.
    const int channels = (like.HasAlpha() ? 4 : 3) + static_cast<int>(like.ExtraChannels().size());
    if (channels <= 4) return;
    const ImageIO& io = Writer(out);
    const std::string format = io.FormatOf(out);
    // A name without a known format passes here; CheckOutputPath is the check that reports it.
    if (!format.empty() && !io.HoldsManyChannels(out))
        throw InputError(out + ": a " + format + " file cannot hold the " + std::to_string(channels) +
                       " channels of " + like.Path() + " (colour, alpha and " +
                       std::to_string(like.ExtraChannels().size()) + " more); write .exr or .tif");
}

std::string WriteImage(const std::string& out, const OutputImage& image, const BitmapMap* like, const std::string& depth,
                       const std::string& datedBy, const std::string& streamFormat,
                       const std::function<void()>& beforeRename) {
    const BitmapMap::FileSpec* input = like ? like->GetFileSpec() : nullptr;
    // The other channels pass through only onto an image of their own size.
    const bool sameGrid = like && like->Width() == image.width && like->Height() == image.height;
    const std::vector<int> extra = input && sameGrid ? like->ExtraChannels() : std::vector<int>{};
    const int channels = image.channels + static_cast<int>(extra.size());

    ImageWrite request;
    request.width = image.width;
    request.height = image.height;
    // This counts the rendered channels alone; the input's others are listed in `passed`, although
    // both lie in the same pixel array once merged.
    request.channels = image.channels;
    // The metadata is borrowed from the input's file spec, so `like` must stay alive until the
    // encoding is over.
    request.like = input ? input->metadata.get() : nullptr;
    request.passed = extra;
    request.depth = depth;
    request.colourSpace = image.colourSpace;
    request.datedBy = like ? like->Path() : datedBy;
    // Passed as a function, so the question is put to the input's file only if the writer asks it.
    if (input) request.likeNamedItsSpace = [like] { return PngNamesItsGamma(like->Path()); };

    // Colour and alpha as rendered, then the other channels of the input as they were.
    std::vector<float> merged;
    // Without extra channels the encoder reads the rendered pixels directly and no second copy is
    // made.
    request.pixels = image.pixels.data();
    if (!extra.empty()) {
        const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
        const float* values = like->ExtraValues();
        merged.resize(count * static_cast<std::size_t>(channels));
        for (std::size_t i = 0; i < count; ++i) {
            // The three arrays have different strides. With 4 rendered and 2 extra channels, pixel
            // 10 starts at 60 in `merged`, at 40 in the image and at 20 in the extra values.
            float* o = merged.data() + i * static_cast<std::size_t>(channels);
            const float* p = image.pixels.data() + i * static_cast<std::size_t>(image.channels);
            for (int c = 0; c < image.channels; ++c) o[c] = p[c];
            for (std::size_t k = 0; k < extra.size(); ++k) o[image.channels + static_cast<int>(k)] = values[i * extra.size() + k];
        }
        // `merged` is declared outside this block because the request keeps only a pointer to it,
        // which the encoder reads further down.
        request.pixels = merged.data();
    }

    std::string written, why;
    if (out == "-") {
        // Standard output cannot be sought in, which the TIFF writer and others need: the image is
        // made in memory by path, as a file would be, and then sent.
        const std::string where = "standard output (" + streamFormat + ")";
        const ImageIO& io = Writer(where);
        MemoryFile memory;
        const WriteStatus status = io.WritePath(request, streamFormat, memory.Path(), written, why);
        if (status == WriteStatus::kNoFormat) throw InputError(where + ": no image format of that name");
        if (status != WriteStatus::kWritten)
            throw InputError(where + ": cannot write the image: " + (why.empty() ? "the image writer failed" : why));
        // Sent only after the encoder has succeeded, so a failed encoding puts no partial image on
        // the pipe.
        memory.CopyToStandardOutput();
        // Nothing is renamed on this path, so `beforeRename` is not run.
        return written;
    }

    const ImageIO& io = Writer(out);
    OutputFile file;
    std::string error;
    if (!file.Open(out, error)) throw InputError(out + ": " + error);
    // An encoder's failure is marked on the file, whose Commit then reports it.
    const WriteStatus status = io.WriteFile(request, out, file, written, why);
    if (status == WriteStatus::kNoFormat) throw InputError(out + ": unsupported output format");
    // For this status `why` holds the writer's name rather than a reason.
    if (status == WriteStatus::kNoCheckedFile)
        throw InputError(out + ": the " + why + " writer cannot write through a checked file");
    // This runs before Commit reports an encoder's failure, so a frame that failed to encode still
    // waits its turn before it throws. If the step itself throws, `file` goes out of scope
    // uncommitted.
    if (beforeRename) beforeRename();
    if (!file.Commit(error)) throw InputError(out + ": cannot write the image: " + error);
    return written;
}

std::uint8_t PreviewByte(float v) {
    // Written as a negated test because comparisons with NaN are false: NaN ends here instead of
    // reaching the cast, where its conversion would be undefined.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    // The cast truncates, so adding a half rounds: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

std::string EncodePreviewPng(const float* pixels, int width, int height, int channels) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    // The source advances by `channels` and the result by 3: pixel 5 of an RGBA image is read from
    // 20 and written at 15, its fourth value skipped.
    for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = PreviewByte(pixels[i * channels + c]);
    std::string bytes;
    if (!ImageFiles("preview", "encode it").EncodePng(rgb.data(), width, height, bytes))
        throw std::runtime_error("preview: the image could not be encoded as PNG");
    return bytes;
}
