// tintrix apply: runs the map over images, one frame or a numbered run of frames, each input in the
// source slot, and writes the results.
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <future>
#include <cstdio>
#include <memory>
#include <thread>
#include "frame_pattern.h"
#include "grade_image.h"
#include "image_out.h"
#include "param_args.h"
#include "plugin_host.h"
#include "progress_line.h"
#include "scene_io.h"
#include "verbs.h"

namespace {

// The same file by device and inode; a path that does not exist yet is compared by its name.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    return std::filesystem::weakly_canonical(a, ea) == std::filesystem::weakly_canonical(b, eb) && !ea && !eb;
}

}  // namespace

int RunApply(Args& args, const GlobalOptions& global) {
    std::vector<std::string> positional;
    MapOptions mapOptions;
    std::string framesText, depth;
    int threads = CoreCount();
    bool quiet = false, inPlace = false;
    while (!args.Empty()) {
        std::string a = args.Next();
        if (mapOptions.Take(a, args)) continue;
        if (a == "--frames") framesText = args.Value(a);
        else if (a == "--quiet") quiet = true;
        else if (a == "--in-place") inPlace = true;
        else if (a == "--depth") {
            depth = args.Value(a);
            if (depth != "uint8" && depth != "uint16" && depth != "half" && depth != "float")
                throw CliError("--depth " + depth + ": expected uint8, uint16, half or float");
        } else if (a == "--threads") {
            threads = ParseThreads(args.Value(a));
        } else if (a.rfind("--", 0) == 0) throw CliError("apply: unknown option '" + a + "'");
        else positional.push_back(a);
    }
    if (positional.size() != 2) throw CliError("apply: needs IN and OUT");
    const std::string& in = positional[0];
    const std::string& out = positional[1];

    // Everything is checked before the first output is written.
    FramePattern inPattern = FindPattern(in), outPattern = FindPattern(out);
    std::vector<int> frames;
    if (!framesText.empty()) {
        if (!inPattern.width || !outPattern.width)
            throw CliError("--frames " + framesText + ": IN and OUT need a frame number pattern (#### or %04d)");
        int first, last;
        ParseFrames(framesText, first, last);
        for (int f = first; f <= last; ++f) frames.push_back(f);
    } else {
        if (inPattern.width || outPattern.width)
            throw CliError("apply: " + (inPattern.width ? in : out) + " is a sequence pattern; give --frames A-B");
        frames.push_back(0);
    }
    auto inPath = [&](int f) { return framesText.empty() ? in : inPattern.At(f); };
    auto outPath = [&](int f) { return framesText.empty() ? out : outPattern.At(f); };
    mapOptions.RefuseSourceMap("apply");

    // Every frame is read and checked before any output is written, so that a missing or damaged
    // frame, or an output that would overwrite its own input, stops the run with nothing changed.
    // A single frame is kept for the render; a sequence is read again frame by frame.
    struct DeleteMap {
        void operator()(BitmapMap* m) const { m->DeleteMe(); }
    };
    std::unique_ptr<BitmapMap, DeleteMap> kept;
    for (int f : frames) {
        try {
            if (!inPlace && SameFile(inPath(f), outPath(f)))
                throw CliError(outPath(f) + ": is the input " + inPath(f) + "; give --in-place to replace it");
            std::string error;
            std::unique_ptr<BitmapMap, DeleteMap> frame(BitmapMap::Load(inPath(f), error));
            if (!frame) throw CliError(error);
            if (f == frames.front()) CheckOutputPath(outPath(f));
            CheckOutputChannels(outPath(f), *frame);
            if (frames.size() == 1) kept = std::move(frame);
        } catch (const CliError& e) {
            throw CliError(framesText.empty() ? e.what() : "frame " + std::to_string(f) + ": " + e.what());
        }
    }

    PluginHost host(global.pluginDir);
    std::unique_ptr<Scene> scene = mapOptions.Open(host);
    Texmap* map = scene->Map();

    ProgressLine progress(!quiet && isatty(2), static_cast<int>(frames.size()));
    long long pixels = 0;
    std::string described, written;
    using Bitmap = std::unique_ptr<BitmapMap, DeleteMap>;
    auto load = [&](int f) {
        std::string error;
        Bitmap m(BitmapMap::Load(inPath(f), error));
        if (!m) throw CliError(error);
        return m;
    };
    // Frame i renders while frame i + 1 is read and frame i - 1 is written, so the image library
    // works beside the render threads; one output is written at a time, each whole before the next.
    struct Frame {
        OutputImage image;
        Bitmap like;  // the input's metadata and other channels, sharing its pixels
    };
    std::unique_ptr<Frame> beingWritten;  // outlives `writing`, which waits for it when unwound
    std::future<std::string> writing;
    std::future<Bitmap> reading;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int f = frames[i];
        Bitmap source = kept ? std::move(kept) : i == 0 ? load(f) : reading.get();
        if (i + 1 < frames.size()) reading = std::async(std::launch::async, load, frames[i + 1]);

        auto frame = std::make_unique<Frame>();
        RemapDir remap;
        frame->like.reset(static_cast<BitmapMap*>(source->Clone(remap)));
        const int height = source->Height();
        // The input replaces whatever the scene's slot held.
        frame->image = GradeImage(map, source.release(), f * TICKS_PER_FRAME, threads, [&](int rows) {
            progress.Report(static_cast<int>(i), static_cast<double>(rows) / height);
        });
        const OutputImage& image = frame->image;

        if (writing.valid()) written = writing.get();
        beingWritten = std::move(frame);
        writing = std::async(std::launch::async, [&depth, target = outPath(f), done = beingWritten.get()] {
            return WriteImage(target, done->image, done->like.get(), depth);
        });
        pixels += static_cast<long long>(image.width) * image.height;
        described = std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
                    (image.channels == 4 ? "RGBA" : "RGB") + " ";
    }
    written = writing.get();
    described += written;
    progress.Done();
    if (!quiet) {
        double s = progress.Seconds();
        if (frames.size() == 1) std::printf("wrote %s (%s", out.c_str(), described.c_str());
        else std::printf("wrote %zu frames %s (%s each", frames.size(), out.c_str(), described.c_str());
        std::printf(", %d threads, %.2f s, %.1f Mpixel/s)\n", threads, s, s > 0 ? pixels / s / 1.0e6 : 0.0);
    }
    return 0;
}
