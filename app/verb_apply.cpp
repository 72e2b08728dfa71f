// tintrix apply: runs the map over images, one frame or a numbered run of frames, each input in the
// source slot, and writes the results.
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include "complete_output.h"
#include "frame_chunk.h"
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

// An error about frame f of a sequence says which frame; a single image's needs no number.
std::string FrameError(const std::string& framesText, int f, const std::string& what) {
    return framesText.empty() ? what : "frame " + std::to_string(f) + ": " + what;
}

long long MemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<long long>(pages) * size : 1LL << 30;
}

struct DeleteMap {
    void operator()(BitmapMap* m) const { m->DeleteMe(); }
};

// The frames this run renders: first..last, or only those of `chunkText` (I/N or slurm) among them.
std::vector<int> FramesToRun(int first, int last, const std::string& chunkText) {
    if (chunkText.empty()) {
        std::vector<int> frames;
        for (int f = first; f <= last; ++f) frames.push_back(f);
        return frames;
    }
    return FramesOfChunk(first, last, ParseChunk(chunkText, [](const char* name) { return std::getenv(name); }));
}

// Leaves out the frames whose output a previous run completed; returns how many it left out.
template <class OutPath>
std::size_t DropCompleteOutputs(std::vector<int>& frames, const OutPath& outPath) {
    const std::size_t before = frames.size();
    std::erase_if(frames, [&](int f) { return IsCompleteImage(outPath(f)); });
    return before - frames.size();
}

}  // namespace

int RunApply(Args& args, const GlobalOptions& global) {
    std::vector<std::string> positional;
    MapOptions mapOptions;
    std::string framesText, chunkText, depth;
    int threads = CoreCount();
    bool quiet = false, inPlace = false, skipExisting = false;
    while (!args.Empty()) {
        std::string a = args.Next();
        if (mapOptions.Take(a, args)) continue;
        if (a == "--frames") framesText = args.Value(a);
        else if (a == "--chunk") chunkText = args.Value(a);
        else if (a == "--skip-existing") skipExisting = true;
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
        frames = FramesToRun(first, last, chunkText);
    } else {
        if (!chunkText.empty()) throw CliError("--chunk " + chunkText + ": needs --frames A-B");
        if (inPattern.width || outPattern.width)
            throw CliError("apply: " + (inPattern.width ? in : out) + " is a sequence pattern; give --frames A-B");
        frames.push_back(0);
    }
    auto inPath = [&](int f) { return framesText.empty() ? in : inPattern.At(f); };
    auto outPath = [&](int f) { return framesText.empty() ? out : outPattern.At(f); };
    mapOptions.RefuseSourceMap("apply");
    const std::size_t skipped = skipExisting ? DropCompleteOutputs(frames, outPath) : 0;
    if (frames.empty()) {
        // An empty chunk, or a rerun with nothing left to do, still checks the settings it was given.
        PluginHost host(global.pluginDir);
        mapOptions.Open(host);
        if (!quiet) {
            if (skipped) std::printf("nothing to render: all %zu outputs are complete\n", skipped);
            else std::printf("nothing to render: chunk %s of frames %s holds no frame\n", chunkText.c_str(), framesText.c_str());
        }
        return 0;
    }

    // Every frame is read and checked before any output is written, so that a missing or damaged
    // frame, or an output that would overwrite its own input, stops the run with nothing changed.
    // Damage inside the pixels shows only in a full decode, so each frame is decoded here, several
    // at once; the decoded frames are kept for the render while they fit in a quarter of the
    // machine's memory, so a sequence that fits is read once, and only frames past that are read
    // again in their turn.
    using Bitmap = std::unique_ptr<BitmapMap, DeleteMap>;
    for (int f : frames)
        if (!inPlace && SameFile(inPath(f), outPath(f)))
            throw CliError(FrameError(framesText, f, outPath(f) + ": is the input " + inPath(f) +
                                                         "; give --in-place to replace it"));
    std::vector<Bitmap> kept(frames.size());
    {
        std::vector<std::string> errors(frames.size());
        std::atomic<std::size_t> next{0};
        std::atomic<long long> keptBytes{0};
        const long long budget = MemoryBytes() / 4;
        auto check = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < frames.size();) {
                const int f = frames[i];
                try {
                    std::string error;
                    Bitmap frame(BitmapMap::Load(inPath(f), error));
                    if (!frame) throw CliError(error);
                    if (i == 0) CheckOutputPath(outPath(f));
                    CheckOutputChannels(outPath(f), *frame);
                    const long long bytes = 16LL * frame->Width() * frame->Height();
                    if (frames.size() == 1 || keptBytes.fetch_add(bytes) + bytes <= budget) kept[i] = std::move(frame);
                } catch (const std::exception& e) {
                    errors[i] = e.what();
                }
            }
        };
        const int workers = static_cast<int>(std::min<std::size_t>(frames.size(), static_cast<std::size_t>(threads)));
        std::vector<std::thread> pool;
        for (int w = 1; w < workers; ++w) pool.emplace_back(check);
        check();
        for (std::thread& t : pool) t.join();
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (!errors[i].empty()) throw CliError(FrameError(framesText, frames[i], errors[i]));
    }

    PluginHost host(global.pluginDir);
    std::unique_ptr<Scene> scene = mapOptions.Open(host);
    Texmap* map = scene->Map();

    ProgressLine progress(!quiet && isatty(2), static_cast<int>(frames.size()));
    long long pixels = 0;
    std::string described, written;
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
        Bitmap source = kept[i] ? std::move(kept[i]) : reading.valid() ? reading.get() : load(f);
        if (i + 1 < frames.size() && !kept[i + 1]) reading = std::async(std::launch::async, load, frames[i + 1]);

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
        if (frames.size() == 1) std::printf("wrote %s (%s", outPath(frames.front()).c_str(), described.c_str());
        else std::printf("wrote %zu frames %s (%s each", frames.size(), out.c_str(), described.c_str());
        std::printf(", %d threads, %.2f s, %.1f Mpixel/s)\n", threads, s, s > 0 ? pixels / s / 1.0e6 : 0.0);
        if (skipped) std::printf("left %zu complete outputs as they were\n", skipped);
    }
    return 0;
}
