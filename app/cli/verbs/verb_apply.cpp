// tintrix apply: runs the map over images, one frame or a numbered run of frames, each input in the
// source slot, and writes the results.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include "app/cli/colour_options.h"
#include "app/cluster/frame_chunk.h"
#include "app/host/images/frames_in_flight.h"
#include "app/cli/interrupt_note.h"
#include "app/host/plugin_host.h"
#include "app/cli/progress_line.h"
#include "app/cli/run_record.h"
#include "app/cli/map_options.h"
#include "app/host/sequences/sequence_plan.h"
#include "app/host/sequences/sequence_render.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"
#include "app/host/scenes/scene_io.h"

namespace {

// The frames of chunk `chunkText` (I/N or slurm) of the listed ones: the I-th of N contiguous runs.
std::vector<int> ChunkOf(const std::vector<int>& listed, const std::string& chunkText) {
    // ParseChunk gets the environment as a lookup function, through which the slurm form can find
    // its task variables.
    const FrameChunk chunk = ParseChunk(chunkText, [](const char* name) { return std::getenv(name); });
    std::vector<int> frames;
    // The chunk is cut over positions 0 to size - 1, not over frame numbers, so a list with gaps
    // is split by count: for 1,5,9 the positions 0, 1 and 2 stand for frames 1, 5 and 9. A chunk
    // that holds no position gives an empty list, which RunApply answers without rendering.
    for (int at : FramesOfChunk(0, static_cast<int>(listed.size()) - 1, chunk))
        frames.push_back(listed[static_cast<std::size_t>(at)]);
    return frames;
}

// Filled while the command line is parsed and read only when the verb runs, so DeclareApply keeps
// it in shared ownership between the two.
struct ApplyOptions {
    std::vector<std::string> args;
    RunRecord run;
};

// The progress line, the --verbose line and the count an interrupt reports, as the run goes.
class ApplyWatcher : public SequenceWatcher {
public:
    // The progress line is held by reference and the report stream by pointer, so both must
    // outlive the watcher; RunApply declares the progress line first for that reason.
    ApplyWatcher(ProgressLine& progress, std::FILE* report, bool verbose)
        : progress_(progress), report_(report), verbose_(verbose) {}
    void Checking(int checked) override { progress_.Checking(checked); }
    void Note(const std::string& line) override { progress_.Note("tintrix: " + line); }
    void StartRendering() override { progress_.StartRendering(); }
    void Rendered(int index, double fraction) override { progress_.Report(index, fraction); }
    // Both sizes come in bytes, and shifting right by 20 turns them into whole MiB, rounding down:
    // 3221225472 is printed as 3072, and a frame smaller than 1 MiB as 0.
    void InFlight(int inFlight, long long bound, long long frameBytes) override {
        if (verbose_)
            std::fprintf(report_, "frames in flight: %d (at most %d; memory bound %lld MiB, %lld MiB a frame)\n",
                         inFlight, kMaxFramesInFlight, bound >> 20, frameBytes >> 20);
    }
    // The watcher keeps no tally of its own: the count goes to the interrupt note, whose frames
    // and outputs SequenceNote registers.
    void Kept(std::size_t count) override { FramesKept(count); }

private:
    ProgressLine& progress_;
    std::FILE* report_;
    bool verbose_;
};

// Told what is kept as it is kept, for the line an interrupt prints.
struct SequenceNote {
    // Registering in the constructor and ending in the destructor pairs the two calls even when
    // rendering leaves by an exception.
    SequenceNote(const std::vector<int>& frames, const std::vector<std::string>& outputs, bool on) : on(on) {
        if (on) BeginSequence(frames, outputs);
    }
    ~SequenceNote() {
        if (on) EndSequence();
    }
    // Remembered so that the destructor ends only a sequence that the constructor began.
    bool on;
};

// Plans the frames, settles the settings, drops finished outputs, reads the inputs, then opens the
// map and renders. Nothing is caught here, so an exception from any step goes on to the caller,
// and each path that returns gives 0.
int RunApply(const ApplyOptions& o, const GlobalOptions& global) {
    // The reads of args[0] and args[1] below rely on this having demanded exactly two arguments.
    TakeArguments("apply", o.args, 2, 2, "apply: needs IN and OUT");
    // A copy, because the parsed options are const here while IN and OUT, which are positional,
    // still have to be filled in.
    SequenceRequest request = o.run.sequence;
    request.in = o.args[0];
    request.out = o.args[1];
    // ChunkOf is handed over as a function, so the planner can apply it to the frames once it has
    // listed them.
    SequencePlan plan = PlanSequence(request, kSequenceLabels, ChunkOf);
    const MapOptions& mapOptions = o.run.map;
    const ColourOptions& colour = o.run.colour;
    // With OUT given as -, standard output carries the image and the summary goes to standard
    // error, so the summary lines below must use this stream and not stdout.
    FILE* report = plan.Report();

    // Each input image takes the source slot, so a source map from the options would compete with
    // it.
    mapOptions.RefuseSourceMap("apply");
    // The config is read only for a grade in a working space, or to check a --config given alone.
    std::shared_ptr<const ColourConfig> config;
    // The pointer stays null when there is neither a conversion nor a --config. The lambda below
    // may dereference it only after its own Converts() check.
    if (colour.Converts() || !colour.config.empty()) config = colour.LoadConfig();
    if (!colour.Converts()) colour.Resolve(nullptr, request.in);  // refuses --from and --to without --working
    // The conversions for one input; none without --working.
    const SpacesOf spacesOf = [&](const BitmapMap& input, int f) {
        // The default value stands for no conversion, and returning here also keeps the null
        // config from being touched.
        if (!colour.Converts()) return GradeSpaces{};
        // Resolved for each input rather than once, since without --from the space comes from the
        // image's own metadata and may differ between the frames of a sequence. The lambda
        // captures locals by reference, so it must not be kept beyond this call.
        GradeSpaces spaces = ResolveGradeSpaces(*config, colour.Names(), &input, plan.Named(plan.InPath(f)));
        spaces.clampNegative = colour.clampNegative;
        return spaces;
    };
    // Has to come before the test for an empty plan, since it can empty it: of ten frames with
    // four complete, six stay in plan.frames and plan.skipped is 4.
    if (request.skipExisting) DropCompleteOutputs(plan);
    if (plan.frames.empty()) {
        // An empty chunk, or a rerun with nothing left to do, still checks the settings it was given.
        PluginHost host(global.pluginDir);
        mapOptions.Open(host);
        if (!request.quiet) {
            // A nonzero count means that the plan had frames and all were complete. Zero means
            // that the chunk was empty from the start, as at least two of five chunks are when
            // only three frames are listed.
            if (plan.skipped) std::fprintf(report, "nothing to render: all %zu outputs are complete\n", plan.skipped);
            else
                std::fprintf(report, "nothing to render: chunk %s of frames %s holds no frame\n",
                             request.chunk.c_str(), request.frames.c_str());
        }
        // Having nothing to do is a success, so an array job with more tasks than frames does not
        // fail on its spare tasks.
        return 0;
    }

    // Placed after the drop, so that only outputs still to be written are checked, and before any
    // input is read. From here on plan.frames holds at least one frame.
    CheckSequenceOutputs(plan);
    // The line is shown only when standard error is a terminal, which keeps it out of redirected
    // logs. Its total counts the frames left after skipping.
    ProgressLine progress(!request.quiet && isatty(2), static_cast<int>(plan.frames.size()));
    ApplyWatcher watcher(progress, report, request.verbose);
    SequenceInputs inputs = ReadSequenceInputs(plan, spacesOf, watcher);

    // The host is declared before the scene opened with it, so that reverse destruction releases
    // the scene first.
    PluginHost host(global.pluginDir);
    std::unique_ptr<Scene> scene = mapOptions.Open(host);
    std::vector<std::string> outputs;
    // Filled in the order of plan.frames, so that outputs[i] belongs to frames[i]. For a single
    // image it stays empty, and the note below is then switched off.
    if (plan.IsSequence())
        for (int f : plan.frames) outputs.push_back(plan.OutPath(f));
    SequenceNote note(plan.frames, outputs, plan.IsSequence());
    const SequenceResult result = RenderSequence(plan, inputs, scene->Map(), spacesOf, watcher);
    // Ends the progress line before the note and the summary are printed.
    progress.Done();
    // Said even when quiet: a result that is not finite is never passed over in silence.
    if (result.nonFinite.pixels.Count() > 0)
        std::fprintf(stderr, "tintrix: note: %s\n", NonFiniteNote(result.nonFinite, "--clamp-negative").c_str());
    if (!request.quiet) {
        double s = progress.Seconds();
        // Indexing frames[0] needs the early return for an empty plan above.
        const std::string wrote = plan.toPipe ? "standard output" : plan.OutPath(plan.frames[0]);
        // The count of rendered frames decides, not whether OUT is a pattern: a sequence of ten
        // with nine skipped reports the one path it wrote. Both branches leave the parenthesis
        // open for the next print to close.
        if (plan.frames.size() == 1) std::fprintf(report, "wrote %s (%s", wrote.c_str(), result.described.c_str());
        else
            std::fprintf(report, "wrote %zu frames %s (%s each", plan.frames.size(), request.out.c_str(),
                         result.described.c_str());
        // The rate is in millions of pixels a second: 48000000 pixels in 4 s print as 12.0. A
        // measured time of zero prints 0.0 instead of dividing by it.
        std::fprintf(report, ", %s, %.2f s, %.1f Mpixel/s)\n", Counted(plan.threads, "thread").c_str(), s,
                     s > 0 ? result.pixels / s / 1.0e6 : 0.0);
        if (plan.skipped) std::fprintf(report, "left %zu complete outputs as they were\n", plan.skipped);
    }
    // Pixels that are not finite do not change the status; the note on standard error is the only
    // sign of them.
    return 0;
}

// The options of `tintrix apply`, in the order its help and its usage line list them.
constexpr OptionRow kApplyOptions[] = {
    {"--scene", "FILE", Takes::Value, "start from the map of a scene file (IN replaces its source map)"},
    {"--set, --map", "", Takes::HelpOnly,
     "as for eval; --map also takes bitmap:PATH, checker[:N], gradient[:u|v],\n"
     "noise[:SCALE[:SEED]]", {}, {.text = "[--set NAME=VALUE]... [--map NAME=SPEC]...", .breakAfter = true}},
    {"--frames", "LIST", Takes::Value,
     "OUT names a sequence with #### or %04d, and IN one too or a still graded at\n"
     "every frame; each frame at its own time. LIST: 1-10, 1-10x2 (every 2nd), 1,5,9", {},
     {.text = "[--frames LIST [--chunk I/N|slurm] | --time T]"}},
    {"--time", "T", Takes::Value, "the time in frames at which a single IN is graded, default 0", {}, kNotInUsage},
    {"--frame-offset", "N", Takes::Value,
     "frame F (of --frames, or --time F) is graded at the scene's frame F - N: a\n"
     "sequence numbered from 1001 with a grade keyed from 1 takes --frame-offset 1000;\n"
     "when every frame lies before the first key or after the last, apply says so"},
    {"--chunk", "I/N", Takes::Value, "only the I-th of N contiguous chunks of those frames (some may be empty)", {},
     kNotInUsage},
    {"--chunk slurm", "", Takes::HelpOnly,
     "the chunk of this Slurm array task, from SLURM_ARRAY_TASK_ID and its range"},
    {"--skip-existing", "", Takes::Flag,
     "leave alone each output that is there and reads back as a complete image,\nof its name's format and its input's size"},
    {"--threads", "N", Takes::Value, "render threads (default: every processor tintrix may run on, by its affinity\n"
     "mask and cgroup CPU quota); the result does not depend on N", {}, kBreakAfter},
    {"--depth", "TYPE", Takes::Value,
     "the output's pixel type instead of the input's; refused when OUT's format\n"
     "cannot hold it (float into PNG)", {}, {.text = "[--depth uint8|uint16|half|float]"}},
    {"--format", "EXT", Takes::Value, "the file type of OUT - (standard output): png, exr, tif, jpg, ..."},
    {"--in-place", "", Takes::Flag, "let OUT be the same file as IN (refused otherwise)"},
    {"--quiet", "", Takes::Flag, "no progress line and no summary"},
    {"--verbose", "", Takes::Flag, "also say how many frames are encoded at once, and the memory bound on them", {},
     kBreakAfter},
    {"", "", Takes::Text,
     "Each output is written beside its target, checked and renamed into place: a failed or interrupted\n"
     "run leaves the old file as it was. A read-only OUT is refused; a symbolic link's target is written.\n"
     "IN - reads an image from standard input, OUT - writes one to standard output (the summary then goes\n"
     "to standard error). OUT carries IN's colour metadata (ICC profile, colour space, gamma) as it was.\n"
     "Colour-managed (through OpenColorIO; without --working nothing is converted):"},
    {"--working", "SPACE", Takes::Value,
     "the map grades in SPACE: each row of IN is converted into it as the map reads\n"
     "it, and each row of the result out of it; alpha is carried unchanged", {},
     {.text = "[--working SPACE [--from SPACE] [--to SPACE | --display D [--view V]] [--look L]]", .breakAfter = true}},
    {"--from", "SPACE", Takes::Value, "IN's space (default: the space IN names in its metadata)", {}, kNotInUsage},
    {"--to", "SPACE", Takes::Value, "OUT's space (default: the --from space); OUT names it in its metadata", {},
     kNotInUsage},
    {"--display", "D", Takes::Value,
     "instead of --to: OUT is the result as display D shows it through --view, as\n"
     "ocioconvert --view writes it (--display alone: D's default view; --view alone:\n"
     "the config's default display); OUT names the view's display space", {}, kNotInUsage},
    {"--view", "V", Takes::Value, "the view of --display; a name the config lacks is answered with its views", {},
     kNotInUsage},
    {"--look", "L", Takes::Value,
     "the result goes through OpenColorIO's look L (or a list, \"A, -B\") on its way to\n"
     "--to or the display, in place of the view's own looks", {}, kNotInUsage},
    {"--config", "FILE", Takes::Value, "the colour config (default: $OCIO, else the one shipped with tintrix)"},
    {"--clamp-negative", "", Takes::Flag, kClampNegativeHelp, {}, kNotInUsage},
};

// The parser writes into the fields of `o`, and the returned closure shares ownership, so they
// stay alive until the run reads them. The rows of kApplyOptions are not passed here:
// DeclareRunRecord sets up the parsing into o->run, so a change to an option has to keep the two
// in step.
VerbRun DeclareApply(CLI::App& app) {
    auto o = std::make_shared<ApplyOptions>();
    AddArguments(app, "FILES", o->args);
    DeclareRunRecord(app, o->run, RunParser::Apply);
    return [o](const GlobalOptions& global) { return RunApply(*o, global); };
}

}  // namespace

// A const at namespace scope is local to its file unless it was declared extern before, so
// including verbs.h is what lets AllVerbs link to this one. The indent of 20 is the length of
// "usage: tintrix apply".
const Verb kApplyVerb = {"apply", "correct an image or a sequence of images", "usage: tintrix apply IN OUT", 20,
    "IN becomes the map's source; every pixel of OUT is one evaluation at the UV of its centre. OUT keeps\n"
    "IN's size, metadata and, where its format allows, pixel type. Grey becomes RGB, grey and alpha RGBA;\n"
    "channels beyond colour and alpha (depth, masks, passes) pass through unchanged. Values are taken as\n"
    "the file stores them: there is no colour conversion on the way in or out.\n",
    kApplyOptions, 21, DeclareApply};
