// tintrix submit: a sequence as a Slurm array job, each task an ordinary `tintrix apply` of its
// chunk of the frames. Everything the tasks need is checked here, before the job exists, so that
// a mistake costs one line on the terminal rather than a queue of failing tasks.
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <filesystem>
#include "app/cluster/batch_script.h"
#include "app/cli/colour_options.h"
#include "app/host/frame_pattern.h"
#include "app/host/images/image_in.h"
#include "app/host/images/image_out.h"
#include "platform/core/install_layout.h"
#include "platform/files/output_file.h"
#include "platform/stream/scene_file.h"
#include "app/host/scenes/key_span.h"
#include "app/host/images/pixel_types.h"
#include "app/host/plugin_host.h"
#include "app/cli/run_record.h"
#include "app/host/sequences/sequence_plan.h"
#include "app/cluster/sbatch_submit.h"
#include "app/cli/map_options.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"
#include "app/host/scenes/scene_io.h"

namespace {

namespace fs = std::filesystem;

std::string Absolute(const std::string& path) {
    std::error_code ec;
    if (path == ".") return fs::current_path().string();
    fs::path p = fs::absolute(path, ec);
    if (ec) throw InputError(path + ": cannot make it absolute: " + ec.message());
    return p.string();
}

std::string ThisProgram() {
    const std::string program = RunningProgram();
    if (program.empty()) throw InputError("submit: cannot find the path of this program");
    return program;
}

// A --map of a bitmap names its file relative to here; the tasks may start elsewhere.
std::string WithAbsoluteBitmap(const std::string& assignment) {
    const std::string kind = "=bitmap:";
    auto at = assignment.find(kind);
    if (at == std::string::npos || at != assignment.find('=')) return assignment;
    const std::string file = assignment.substr(at + kind.size());
    return file.empty() ? assignment : assignment.substr(0, at + kind.size()) + Absolute(file);
}

void CheckWritableFolder(const std::string& dir, const std::string& what) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw InputError(what + " " + dir + ": not a folder");
    if (access(dir.c_str(), W_OK | X_OK) != 0) throw InputError(what + " " + dir + ": not writable");
}

// Every input frame is there; the first is read in full, its output checked as apply checks it and
// the colour options resolved against it. (Reading every frame would take as long as the job's own
// reading; each task still checks its own.)
void CheckFrames(const FramePattern& in, const FramePattern& out, int first, int last, bool inPlace,
                 const ColourOptions& colour) {
    for (int f = first; f <= last; ++f) {
        struct stat st {};
        if (stat(in.At(f).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            throw InputError("frame " + std::to_string(f) + ": " + in.At(f) + ": no such file");
        // The check each task's apply makes, so that no task is submitted to be refused.
        if (!inPlace) RefuseOwnInput(in.At(f), out.At(f), "frame " + std::to_string(f) + ": ", kSequenceLabels.inPlace);
    }
    BitmapPtr firstFrame;
    try {
        firstFrame = LoadBitmap(in.At(first));
    } catch (const InputError& e) {
        throw InputError("frame " + std::to_string(first) + ": " + e.what());
    }
    CheckOutputPath(out.At(first));
    CheckOutputChannels(out.At(first), *firstFrame);
    colour.Resolve(firstFrame.get(), in.At(first));
}

// The job's name when none is given: OUT's file name without its frame number and extension
// (graded_####.exr is "graded"), as a person would call the shot.
std::string JobNameOf(const std::string& out) {
    std::string name = fs::path(out).filename().string();
    const FramePattern pattern = FindPattern(name);
    if (pattern.width) name = pattern.before;
    else name = fs::path(name).stem().string();
    while (!name.empty() && (name.back() == '_' || name.back() == '.' || name.back() == '-' || name.back() == ' '))
        name.pop_back();
    return name.empty() ? "tintrix" : name;
}

// The scene's bytes as they are now, beside the logs, under a name made from its content: the tasks
// read this copy, so a grade edited after submitting changes no frame of the job. The same scene
// submitted twice is one copy. A dry run only names the copy it would keep: it writes nothing.
std::string CopySceneForTasks(const std::string& scene, const std::string& logDir, const std::string& jobName,
                              bool write) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!ReadSceneFile(scene, bytes, error)) throw InputError(scene + ": " + error);
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    std::string base = jobName;
    for (char& c : base)
        if (c == '/' || c == '\\') c = '_';
    const std::string copy = logDir + "/" + base + "-" + digits + ".txs";
    if (!write) return copy;
    OutputFile file;
    if (!file.Open(copy, error) || !file.Write(bytes.data(), bytes.size()) || !file.Commit(error))
        throw InputError(copy + ": cannot keep a copy of the scene for the tasks: " + error);
    return copy;
}

struct SubmitOptions {
    std::vector<std::string> args;
    RunRecord run;  // what each task's apply is given
    std::string tasks, sbatch, logs = ".", maxRunning, jobName;
    bool dryRun = false;
};

int RunSubmit(const SubmitOptions& o, const GlobalOptions& global) {
    TakeArguments("submit", o.args, 2, 2, "submit: needs IN and OUT");
    const std::vector<std::string>& positional = o.args;
    const MapOptions& mapOptions = o.run.map;
    const std::string &framesText = o.run.sequence.frames, &tasksText = o.tasks, &depth = o.run.sequence.depth,
                      &sbatchText = o.sbatch, &logDir = o.logs, &frameOffset = o.run.sequence.frameOffset;
    const bool dryRun = o.dryRun, inPlace = o.run.sequence.inPlace;
    const int threads = o.run.sequence.threads.empty() ? 1 : ParseThreads(o.run.sequence.threads, kSequenceLabels.threads);
    CheckDepthName(depth, kSequenceLabels.depth);
    if (framesText.empty()) throw InputError("submit: needs --frames A-B");
    if (tasksText.empty()) throw InputError("submit: needs --tasks N");
    int tasks = 0;
    if (!ParseInt(tasksText, tasks) || tasks < 1 || tasks > 100000)
        throw InputError("--tasks " + tasksText + ": expected a count from 1 to 100000");
    // The tasks split one run of frames into chunks: a list with gaps or steps has no such run.
    const std::vector<int> listed = ParseFrameList(framesText, kSequenceLabels.frames);
    const int first = listed.front(), last = listed.back();
    if (last - first + 1 != static_cast<int>(listed.size()) || !std::is_sorted(listed.begin(), listed.end()))
        throw InputError("--frames " + framesText + ": submit takes one range of frames, A-B");
    int maxRunning = 0;
    if (!o.maxRunning.empty() && (!ParseInt(o.maxRunning, maxRunning) || maxRunning < 1 || maxRunning > 100000))
        throw InputError("--max-running " + o.maxRunning + ": expected a count from 1 to 100000");
    if (!frameOffset.empty())
        for (int f : {first, last})
            SceneTimeOf(f * TICKS_PER_FRAME, ParseFrameOffset(frameOffset, kSequenceLabels.frameOffset), "--frames " + framesText,
                        "--frame-offset " + frameOffset, "frame " + std::to_string(f));
    const std::string jobName = o.jobName.empty() ? JobNameOf(positional[1]) : o.jobName;
    if (jobName.empty() || jobName.find_first_of("\n\r") != std::string::npos)
        throw InputError("--job-name '" + o.jobName + "': expected a name on one line");

    BatchJob job;
    const std::string in = Absolute(positional[0]), out = Absolute(positional[1]);
    const FramePattern inPattern = FindPattern(in), outPattern = FindPattern(out);
    if (!inPattern.width || !outPattern.width)
        throw InputError("submit: " + (inPattern.width ? positional[1] : positional[0]) +
                       " needs a frame number pattern (#### or %04d)");
    job.userDirectives = SbatchDirectives(sbatchText);
    mapOptions.RefuseSourceMap("submit");
    CheckFrames(inPattern, outPattern, first, last, inPlace, o.run.colour);
    job.logDir = Absolute(logDir);
    CheckWritableFolder(job.logDir, "--logs");

    // The scene loads and every setting is valid here, with the module the tasks will load.
    job.program = ThisProgram();
    if (!global.pluginDir.empty()) job.pluginDir = Absolute(global.pluginDir);
    MapOptions absolute = mapOptions;
    for (std::string& m : absolute.maps) m = WithAbsoluteBitmap(m);
    {
        PluginHost host(job.pluginDir);
        // The copy is what is checked, so that the tasks read exactly what was checked; a dry run
        // checks the scene itself and keeps no copy.
        MapOptions checkedOptions = absolute;
        if (!absolute.scenePath.empty()) {
            std::unique_ptr<Scene> original = MapOptions{absolute.scenePath, {}, {}}.Open(host);
            absolute.scenePath = CopySceneForTasks(Absolute(absolute.scenePath), job.logDir, jobName, !dryRun);
            if (!dryRun) checkedOptions.scenePath = absolute.scenePath;
        }
        std::unique_ptr<Scene> checked = checkedOptions.Open(host);
        const int offset = frameOffset.empty() ? 0 : ParseFrameOffset(frameOffset, kSequenceLabels.frameOffset);
        const std::string note = OutsideKeysNote(KeySpanOf(checked->Map()), first, last,
                                                 (first - offset) * TICKS_PER_FRAME, (last - offset) * TICKS_PER_FRAME);
        if (!note.empty()) std::fprintf(stderr, "tintrix: %s\n", note.c_str());
    }

    // A task with no frame would start, load and end for nothing: never more tasks than frames.
    const int frameCount = last - first + 1;
    if (tasks > frameCount) {
        std::fprintf(stderr, "tintrix: submit: --tasks %d is more than the %s: %s of one frame each\n", tasks,
                     Counted(frameCount, "frame").c_str(), Counted(frameCount, "task").c_str());
        tasks = frameCount;
    }
    if (maxRunning > tasks) maxRunning = 0;  // no limit is needed
    job.name = jobName;
    job.maxRunning = maxRunning;
    job.workDir = Absolute(".");
    job.tasks = tasks;
    job.threads = threads;
    // Each task is this run's apply with absolute paths, its chunk of the range, and numbers as parsed.
    RunRecord task = o.run;
    task.sequence.in = in;
    task.sequence.out = out;
    task.sequence.frames = std::to_string(first) + "-" + std::to_string(last);
    task.sequence.chunk = "slurm";
    task.sequence.threads = std::to_string(threads);
    if (!frameOffset.empty()) task.sequence.frameOffset = std::to_string(ParseFrameOffset(frameOffset, kSequenceLabels.frameOffset));
    task.map = absolute;
    if (!task.colour.config.empty()) task.colour.config = Absolute(task.colour.config);
    job.applyArgs = TaskArguments(task);
    const std::string script = BatchScript(job);

    if (dryRun) {
        std::fputs(script.c_str(), stdout);
        return 0;
    }
    std::printf("%s\n", SubmitBatchScript(script).c_str());
    return 0;
}

// The options of `tintrix submit`, in the order its help lists them; `at` orders its usage line.
constexpr OptionRow kSubmitOptions[] = {
    {"--tasks", "N", Takes::Value,
     "the number of array tasks; frames are split among them in contiguous chunks\n"
     "(never more tasks than frames: a larger N makes one task a frame, said once)",
     Into<&SubmitOptions::tasks>(), {.at = 2, .text = "--tasks N"}},
    {"--threads", "N", Takes::Value, "the cores each task asks for (--cpus-per-task) and renders on, default 1", {},
     {.at = 3}},
    {"--logs", "DIR", Takes::Value,
     "each task's output goes to DIR/tintrix-JOB_TASK.log (default: here); the\n"
     "--scene is copied there as it is at submit time (NAME-HASH.txs), and the\n"
     "tasks read that copy, so editing the grade later changes no submitted frame",
     Into<&SubmitOptions::logs>(), {.at = 11}},
    {"--max-running", "N", Takes::Value, "at most N tasks of the array run at once (--array=1-T%N)",
     Into<&SubmitOptions::maxRunning>(), {.at = 12}},
    {"--job-name", "NAME", Takes::Value,
     "the job's name in squeue (default: OUT's name without frame number and\n"
     "extension, graded_####.exr is graded)",
     Into<&SubmitOptions::jobName>(), {.at = 13}},
    {"--frame-offset", "N", Takes::Value, "as for apply: frame F is graded at the scene's frame F - N", {},
     {.at = 14, .breakAfter = true}},
    {"--sbatch", "OPTIONS", Takes::Value,
     "your own sbatch options, as one argument (\"-p render --mem=4G --time=1:00:00\");\n"
     "split into words as a shell would, but nothing is expanded or run",
     Into<&SubmitOptions::sbatch>(), {.at = 15, .text = "[--sbatch \"OPTIONS\"]"}},
    {"--dry-run", "", Takes::Flag, "print the script and submit nothing", Into<&SubmitOptions::dryRun>(),
     {.at = 16}},
    {"the others", "", Takes::HelpOnly, "as for apply; resubmit with --skip-existing to redo only what is missing"},
    {"the colour ones", "", Takes::HelpOnly,
     "--working, --from, --to, --display, --view, --look, --config and\n"
     "--clamp-negative, as for apply; checked here against the first frame"},
    // What "the others" and "the colour ones" sum up, as the usage line names them.
    {"--frames", "A-B", Takes::Value, nullptr, {}, {.at = 1, .text = "--frames A-B"}},
    {"--scene", "FILE", Takes::Value, nullptr, {}, {.at = 4}},
    {"--set", "NAME=VALUE", Takes::List, nullptr, {}, {.at = 5, .breakAfter = true}},
    {"--map", "NAME=SPEC", Takes::List, nullptr, {}, {.at = 6}},
    {"--depth", "TYPE", Takes::Value, nullptr, {}, {.at = 7}},
    {"--skip-existing", "", Takes::Flag, nullptr, {}, {.at = 8}},
    {"--in-place", "", Takes::Flag, nullptr, {}, {.at = 9}},
    {"--quiet", "", Takes::Flag, nullptr, {}, {.at = 10, .breakAfter = true}},
    {"--verbose", "", Takes::Flag, nullptr, {}, {.at = 17, .breakAfter = true}},
    {"--working", "SPACE", Takes::Value, nullptr, {},
     {.at = 18, .text = "[--working SPACE [--from SPACE] [--to SPACE | --display D [--view V]] [--look L]]",
      .breakAfter = true}},
    {"--config", "FILE", Takes::Value, nullptr, {}, {.at = 19}},
    {"--clamp-negative", "", Takes::Flag, nullptr, {}, {.at = 20}},
};

VerbRun DeclareSubmit(CLI::App& app) {
    auto o = std::make_shared<SubmitOptions>();
    AddArguments(app, "FILES", o->args);
    DeclareRunRecord(app, o->run, RunParser::Submit);
    DeclareRows(app, kSubmitOptions, {*o});
    return [o](const GlobalOptions& global) { return RunSubmit(*o, global); };
}

}  // namespace

const Verb kSubmitVerb = {"submit", "render a sequence as a Slurm array job", "usage: tintrix submit IN OUT", 21,
    "Writes a batch script that runs the frames as an array of N tasks, each `tintrix apply --chunk slurm`\n"
    "on its own chunk, and hands it to sbatch; prints the job id. The scene, the settings, the input\n"
    "frames and the output and log folders are checked first, and every path is made absolute, so\n"
    "nothing is submitted that its tasks could not run. The program and the files must be at the same\n"
    "paths on the cluster's nodes (a shared filesystem).\n",
    kSubmitOptions, 21, DeclareSubmit};
