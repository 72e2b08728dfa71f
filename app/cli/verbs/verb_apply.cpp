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
#include <optional>
#include <thread>
#include "colour_options.h"
#include "complete_output.h"
#include "frame_chunk.h"
#include "frame_pattern.h"
#include "frames_in_flight.h"
#include "grade_image.h"
#include "image_out.h"
#include "memory_file.h"
#include "param_args.h"
#include "pixel_types.h"
#include "plugin_host.h"
#include "progress_line.h"
#include "same_file.h"
#include "scene_io.h"
#include "verb_options.h"
#include "verbs.h"

namespace {

// An error about frame f of a sequence says which frame; a single image's needs no number.
std::string FrameError(const std::string& framesText, int f, const std::string& what) {
    return framesText.empty() ? what : "frame " + std::to_string(f) + ": " + what;
}

struct DeleteMap {
    void operator()(BitmapMap* m) const { m->DeleteMe(); }
};
using Bitmap = std::unique_ptr<BitmapMap, DeleteMap>;

// The frames this run renders: all of `listed`, or only chunk `chunkText` (I/N or slurm) of them,
// the I-th of N contiguous runs of the list.
std::vector<int> FramesToRun(const std::vector<int>& listed, const std::string& chunkText) {
    if (chunkText.empty()) return listed;
    const FrameChunk chunk = ParseChunk(chunkText, [](const char* name) { return std::getenv(name); });
    std::vector<int> frames;
    for (int at : FramesOfChunk(0, static_cast<int>(listed.size()) - 1, chunk))
        frames.push_back(listed[static_cast<std::size_t>(at)]);
    return frames;
}

// Leaves out the frames whose output a previous run completed; returns how many it left out.
template <class OutPath>
std::size_t DropCompleteOutputs(std::vector<int>& frames, const OutPath& outPath) {
    const std::size_t before = frames.size();
    std::erase_if(frames, [&](int f) { return IsCompleteImage(outPath(f)); });
    return before - frames.size();
}

struct ApplyOptions {
    std::vector<std::string> args;
    MapOptions map;
    ColourOptions colour;
    std::string frames, chunk, depth, threads, time, format;
    bool quiet = false, inPlace = false, skipExisting = false, verbose = false;
};

int RunApply(const ApplyOptions& o, const GlobalOptions& global) {
    TakeArguments("apply", o.args, 2, 2, "apply: needs IN and OUT");
    const std::string& in = o.args[0];
    const std::string& out = o.args[1];
    const MapOptions& mapOptions = o.map;
    const std::string& framesText = o.frames;
    const std::string& depth = o.depth;
    const bool quiet = o.quiet, inPlace = o.inPlace;
    CheckDepthName(depth);
    const int threads = o.threads.empty() ? CoreCount() : ParseThreads(o.threads);

    // "-" is a pipe: IN read whole from standard input, OUT sent to standard output in the format
    // --format names, with the summary on standard error.
    const bool fromPipe = in == "-", toPipe = out == "-";
    if (toPipe && o.format.empty())
        throw InputError("apply: OUT - (standard output) needs --format EXT naming the file type (png, exr, tif, ...)");
    if (!toPipe && !o.format.empty())
        throw InputError("--format " + o.format + ": only for OUT - (standard output); a file's name gives its type");
    if ((fromPipe || toPipe) && !framesText.empty())
        throw InputError("--frames " + framesText + ": a sequence cannot come from or go to a pipe (-)");
    if (toPipe && o.skipExisting) throw InputError("--skip-existing: OUT - (standard output) is never there already");
    std::unique_ptr<MemoryFile> piped;
    if (fromPipe) {
        piped = std::make_unique<MemoryFile>();
        piped->FillFromStandardInput();
    }
    // What names OUT's format: its file name, or the name --format gives.
    const std::string outFormat = toPipe ? o.format : out;
    FILE* report = toPipe ? stderr : stdout;

    // Everything is checked before the first output is written.
    FramePattern inPattern = fromPipe ? FramePattern{} : FindPattern(in);
    FramePattern outPattern = toPipe ? FramePattern{} : FindPattern(out);
    // One still for every frame: an animated grade rendered as a sequence.
    const bool stillInput = !inPattern.width;
    std::vector<int> frames;
    if (!framesText.empty()) {
        if (!outPattern.width)
            throw InputError("--frames " + framesText +
                           ": IN and OUT need a frame number pattern (#### or %04d), or IN is one still for every frame");
        if (!o.time.empty())
            throw InputError("--time " + o.time + ": each frame of --frames is rendered at its own time");
        frames = FramesToRun(ParseFrameList(framesText), o.chunk);
    } else {
        if (!o.chunk.empty()) throw InputError("--chunk " + o.chunk + ": needs --frames A-B");
        if (inPattern.width || outPattern.width)
            throw InputError("apply: " + (inPattern.width ? in : out) + " is a sequence pattern; give --frames A-B");
        frames.push_back(0);
    }
    const TimeValue stillTime = o.time.empty() ? 0 : ParseTime(o.time);
    auto timeOf = [&](int f) { return framesText.empty() ? stillTime : f * TICKS_PER_FRAME; };
    auto inPath = [&](int f) { return fromPipe ? piped->Path() : stillInput ? in : inPattern.At(f); };
    // Errors name standard input, not the memory file that holds it.
    auto named = [&](std::string text) {
        if (!fromPipe) return text;
        for (std::size_t at; (at = text.find(piped->Path())) != std::string::npos;)
            text.replace(at, piped->Path().size(), "standard input");
        return text;
    };
    auto outPath = [&](int f) { return framesText.empty() ? out : outPattern.At(f); };
    mapOptions.RefuseSourceMap("apply");
    // The config is read only for a grade in a working space, or to check a --config given alone.
    std::shared_ptr<const ColourConfig> config;
    if (o.colour.Converts() || !o.colour.config.empty()) config = o.colour.LoadConfig();
    if (!o.colour.Converts()) o.colour.Resolve(nullptr, in);  // refuses --from and --to without --working
    // The conversions for one input; none without --working.
    auto spacesOf = [&](const BitmapMap& input, int f) {
        if (!o.colour.Converts()) return GradeSpaces{};
        return ResolveGradeSpaces(*config, o.colour.from, o.colour.working, o.colour.to, &input, named(inPath(f)));
    };
    const std::size_t skipped = o.skipExisting ? DropCompleteOutputs(frames, outPath) : 0;
    if (frames.empty()) {
        // An empty chunk, or a rerun with nothing left to do, still checks the settings it was given.
        PluginHost host(global.pluginDir);
        mapOptions.Open(host);
        if (!quiet) {
            if (skipped) std::fprintf(report, "nothing to render: all %zu outputs are complete\n", skipped);
            else
                std::fprintf(report, "nothing to render: chunk %s of frames %s holds no frame\n", o.chunk.c_str(),
                             framesText.c_str());
        }
        return 0;
    }

    // Every frame is read and checked before any output is written, so that a missing or damaged
    // frame, or an output that would overwrite its own input, stops the run with nothing changed.
    // Damage inside the pixels shows only in a full decode, so each frame is decoded here, several
    // at once; the decoded frames are kept for the render while they fit in a quarter of the
    // machine's memory, so a sequence that fits is read once, and only frames past that are read
    // again in their turn. A still graded at every frame is read once.
    if (!inPlace && !fromPipe && !toPipe)
        for (int f : frames)
            if (IsSameFile(inPath(f), outPath(f)))
                throw InputError(FrameError(framesText, f, outPath(f) + ": is the input " + inPath(f) +
                                                             "; give --in-place to replace it"));
    try {
        if (!toPipe) CheckOutputPath(outPath(frames.front()));
        CheckOutputDepth(outFormat, depth, toPipe ? "standard output" : "");
    } catch (const InputError& e) {
        throw InputError(FrameError(framesText, frames.front(), e.what()));
    }
    Bitmap still;
    std::vector<Bitmap> kept(frames.size());
    std::vector<std::string> errors(frames.size());
    if (stillInput) {
        std::string error;
        still.reset(BitmapMap::Load(inPath(frames.front()), error));
        if (!still) throw InputError(FrameError(framesText, frames.front(), named(error)));
        for (std::size_t i = 0; i < frames.size(); ++i) try {
                CheckOutputChannels(toPipe ? outFormat : outPath(frames[i]), *still);
                if (i == 0) spacesOf(*still, frames[i]);
            } catch (const InputError& e) {
                errors[i] = e.what();
            }
    } else {
        std::atomic<std::size_t> next{0};
        std::atomic<long long> keptBytes{0};
        const long long budget = SequenceMemoryBound();
        auto check = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < frames.size();) {
                const int f = frames[i];
                try {
                    std::string error;
                    Bitmap frame(BitmapMap::Load(inPath(f), error));
                    if (!frame) throw InputError(named(error));
                    CheckOutputChannels(toPipe ? outFormat : outPath(f), *frame);
                    spacesOf(*frame, f);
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
    }
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!errors[i].empty()) throw InputError(FrameError(framesText, frames[i], errors[i]));

    PluginHost host(global.pluginDir);
    std::unique_ptr<Scene> scene = mapOptions.Open(host);
    Texmap* map = scene->Map();

    ProgressLine progress(!quiet && isatty(2), static_cast<int>(frames.size()));
    long long pixels = 0;
    std::string described, written;
    auto load = [&](int f) {
        std::string error;
        Bitmap m(BitmapMap::Load(inPath(f), error));
        if (!m) throw InputError(error);
        return m;
    };
    // Frame i renders, on every thread, while frame i + 1 is read and the frames before it are
    // encoded, several at once as memory allows; their outputs take their places in frame order.
    struct Frame {
        OutputImage image;
        Bitmap like;  // the input's metadata and other channels, sharing its pixels
    };
    std::optional<OrderedWrites> writes;
    std::future<Bitmap> reading;
    // A still is read once; each frame grades a copy of it, which shares its pixels.
    auto copyOfStill = [&] {
        RemapDir remap;
        return Bitmap(static_cast<BitmapMap*>(still->Clone(remap)));
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int f = frames[i];
        Bitmap source = stillInput ? (frames.size() > 1 ? copyOfStill() : std::move(still))
                        : kept[i]  ? std::move(kept[i])
                        : reading.valid() ? reading.get()
                                          : load(f);
        if (!stillInput && i + 1 < frames.size() && !kept[i + 1])
            reading = std::async(std::launch::async, load, frames[i + 1]);
        if (!writes) {
            // In flight a frame holds its input, its result and the encoder's copy of it.
            const long long frameBytes = 3LL * 16 * source->Width() * source->Height();
            const long long bound = SequenceMemoryBound();
            const int inFlight = frames.size() == 1 ? 1 : FramesInFlight(threads, frameBytes, bound);
            writes.emplace(inFlight);
            if (o.verbose)
                std::fprintf(report, "frames in flight: %d (at most %d; memory bound %lld MiB, %lld MiB a frame)\n",
                             inFlight, kMaxFramesInFlight, bound >> 20, frameBytes >> 20);
        }

        auto frame = std::make_shared<Frame>();
        RemapDir remap;
        frame->like.reset(static_cast<BitmapMap*>(source->Clone(remap)));
        const int height = source->Height();
        const GradeSpaces spaces = spacesOf(*source, f);
        // The input replaces whatever the scene's slot held.
        frame->image = GradeImage(map, source.release(), timeOf(f), threads, [&](int rows) {
            progress.Report(static_cast<int>(i), static_cast<double>(rows) / height);
        }, spaces.Active() ? &spaces : nullptr);
        const OutputImage& image = frame->image;
        pixels += static_cast<long long>(image.width) * image.height;
        described = std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
                    (image.channels == 4 ? "RGBA" : "RGB") + " ";
        writes->Start([&depth, &o, target = outPath(f), frame](const std::function<void()>& beforeRename) {
            return WriteImage(target, frame->image, frame->like.get(), depth, "", o.format, beforeRename);
        });
    }
    written = writes->Finish();
    described += written;
    progress.Done();
    if (!quiet) {
        double s = progress.Seconds();
        const std::string wrote = toPipe ? "standard output" : outPath(frames[0]);
        if (frames.size() == 1) std::fprintf(report, "wrote %s (%s", wrote.c_str(), described.c_str());
        else std::fprintf(report, "wrote %zu frames %s (%s each", frames.size(), out.c_str(), described.c_str());
        std::fprintf(report, ", %d threads, %.2f s, %.1f Mpixel/s)\n", threads, s, s > 0 ? pixels / s / 1.0e6 : 0.0);
        if (skipped) std::fprintf(report, "left %zu complete outputs as they were\n", skipped);
    }
    return 0;
}

// The options of `tintrix apply`, in the order its help lists them.
constexpr OptionRow kApplyOptions[] = {
    {"--scene", "FILE", Takes::Value, "start from the map of a scene file (IN replaces its source map)"},
    {"--set, --map", "", Takes::HelpOnly,
     "as for eval; --map also takes bitmap:PATH, checker[:N], gradient[:u|v],\n"
     "noise[:SCALE[:SEED]]"},
    {"--frames", "LIST", Takes::Value,
     "OUT names a sequence with #### or %04d, and IN one too or a still graded at\n"
     "every frame; each frame at its own time. LIST: 1-10, 1-10x2 (every 2nd), 1,5,9"},
    {"--time", "T", Takes::Value, "the time in frames at which a single IN is graded, default 0"},
    {"--chunk", "I/N", Takes::Value, "only the I-th of N contiguous chunks of those frames (some may be empty)"},
    {"--chunk slurm", "", Takes::HelpOnly,
     "the chunk of this Slurm array task, from SLURM_ARRAY_TASK_ID and its range"},
    {"--skip-existing", "", Takes::Flag, "leave alone each output that is there and reads back as a complete image"},
    {"--threads", "N", Takes::Value, "render threads (default: every core); the result does not depend on N"},
    {"--depth", "TYPE", Takes::Value,
     "the output's pixel type instead of the input's; refused when OUT's format\n"
     "cannot hold it (float into PNG)"},
    {"--format", "EXT", Takes::Value, "the file type of OUT - (standard output): png, exr, tif, jpg, ..."},
    {"--in-place", "", Takes::Flag, "let OUT be the same file as IN (refused otherwise)"},
    {"--quiet", "", Takes::Flag, "no progress line and no summary"},
    {"--verbose", "", Takes::Flag, "also say how many frames are encoded at once, and the memory bound on them"},
    {"--set", "NAME=VALUE", Takes::List, nullptr},
    {"--map", "NAME=SPEC", Takes::List, nullptr},
    {"", "", Takes::Text,
     "Each output is written beside its target, checked and renamed into place: a failed or interrupted\n"
     "run leaves the old file as it was. A read-only OUT is refused; a symbolic link's target is written.\n"
     "IN - reads an image from standard input, OUT - writes one to standard output (the summary then goes\n"
     "to standard error). OUT carries IN's colour metadata (ICC profile, colour space, gamma) as it was.\n"
     "Colour-managed (through OpenColorIO; without --working nothing is converted):"},
    {"--working", "SPACE", Takes::Value,
     "the map grades in SPACE: each row of IN is converted into it as the map reads\n"
     "it, and each row of the result out of it; alpha is carried unchanged"},
    {"--from", "SPACE", Takes::Value, "IN's space (default: the space IN names in its metadata)"},
    {"--to", "SPACE", Takes::Value, "OUT's space (default: the --from space); OUT names it in its metadata"},
    {"--config", "FILE", Takes::Value, "the colour config (default: $OCIO, else the one shipped with tintrix)"},
};

VerbRun DeclareApply(CLI::App& app) {
    auto o = std::make_shared<ApplyOptions>();
    AddArguments(app, "FILES", o->args);
    DeclareMapOptions(app, kApplyOptions, o->map);
    o->colour.Declare(app, kApplyOptions);
    Bind(app, kApplyOptions, "--frames", o->frames);
    Bind(app, kApplyOptions, "--chunk", o->chunk);
    Bind(app, kApplyOptions, "--skip-existing", o->skipExisting);
    Bind(app, kApplyOptions, "--time", o->time);
    Bind(app, kApplyOptions, "--depth", o->depth);
    Bind(app, kApplyOptions, "--format", o->format);
    Bind(app, kApplyOptions, "--threads", o->threads);
    Bind(app, kApplyOptions, "--quiet", o->quiet);
    Bind(app, kApplyOptions, "--verbose", o->verbose);
    Bind(app, kApplyOptions, "--in-place", o->inPlace);
    return [o](const GlobalOptions& global) { return RunApply(*o, global); };
}

}  // namespace

const Verb kApplyVerb = {"apply", "correct an image or a sequence of images",
    "usage: tintrix apply IN OUT [--scene FILE] [--set NAME=VALUE]... [--map NAME=SPEC]...\n"
    "                    [--frames LIST [--chunk I/N|slurm] | --time T] [--skip-existing] [--threads N]\n"
    "                    [--depth uint8|uint16|half|float] [--format EXT] [--in-place] [--quiet] [--verbose]\n"
    "IN becomes the map's source; every pixel of OUT is one evaluation at the UV of its centre. OUT keeps\n"
    "IN's size, metadata and, where its format allows, pixel type. Grey becomes RGB, grey and alpha RGBA;\n"
    "channels beyond colour and alpha (depth, masks, passes) pass through unchanged. Values are taken as\n"
    "the file stores them: there is no colour conversion on the way in or out.\n",
    kApplyOptions, 21,
    DeclareApply};
