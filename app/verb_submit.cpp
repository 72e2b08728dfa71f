// tintrix submit: a sequence as a Slurm array job, each task an ordinary `tintrix apply` of its
// chunk of the frames. Everything the tasks need is checked here, before the job exists, so that
// a mistake costs one line on the terminal rather than a queue of failing tasks.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include "batch_script.h"
#include "frame_pattern.h"
#include "image_out.h"
#include "plugin_host.h"
#include "sbatch_submit.h"
#include "scene_io.h"
#include "verbs.h"

namespace {

namespace fs = std::filesystem;

// Works on the text alone: the file need not exist, and links and ".." stay as they are. "." is
// handled first because fs::absolute would keep it as a trailing "/.".
std::string Absolute(const std::string& path) {
    std::error_code ec;
    if (path == ".") return fs::current_path().string();
    fs::path p = fs::absolute(path, ec);
    if (ec) throw CliError(path + ": cannot make it absolute: " + ec.message());
    return p.string();
}

// Linux keeps a link to the running executable here, so the tasks get this very binary whatever
// their search path. readlink adds no terminating zero, so the string is built from the length n.
std::string ThisProgram() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) throw CliError("submit: cannot find the path of this program");
    return std::string(buf, static_cast<std::size_t>(n));
}

// A --map of a bitmap names its file relative to here; the tasks may start elsewhere.
std::string WithAbsoluteBitmap(const std::string& assignment) {
    const std::string kind = "=bitmap:";
    auto at = assignment.find(kind);
    // The kind has to follow the first '='. From /work, "slot=bitmap:a.png" becomes
    // "slot=bitmap:/work/a.png", while "slot=x=bitmap:a.png" is returned unchanged.
    if (at == std::string::npos || at != assignment.find('=')) return assignment;
    const std::string file = assignment.substr(at + kind.size());
    return file.empty() ? assignment : assignment.substr(0, at + kind.size()) + Absolute(file);
}

// Creating a file in a folder takes both write and search permission, hence W_OK with X_OK. stat
// follows links, so a link to a folder is accepted.
void CheckWritableFolder(const std::string& dir, const std::string& what) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw CliError(what + " " + dir + ": not a folder");
    if (access(dir.c_str(), W_OK | X_OK) != 0) throw CliError(what + " " + dir + ": not writable");
}

// Every input frame is there; the first is read in full and its output checked as apply checks it.
// (Reading every frame would take as long as the job's own reading; each task still checks its own.)
void CheckFrames(const FramePattern& in, const FramePattern& out, int first, int last, bool inPlace) {
    for (int f = first; f <= last; ++f) {
        struct stat st {};
        if (stat(in.At(f).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            throw CliError("frame " + std::to_string(f) + ": " + in.At(f) + ": no such file");
    }
    std::string error;
    BitmapMap* firstFrame = BitmapMap::Load(in.At(first), error);
    if (!firstFrame) throw CliError("frame " + std::to_string(first) + ": " + error);
    // The bitmap is released through DeleteMe, not by a destructor, so every way out of the
    // checks, thrown or normal, has to reach one such call.
    try {
        // Compares the two paths as text, for the first frame; the apply of each task compares by
        // device and inode for each frame it runs.
        if (!inPlace && Absolute(in.At(first)) == Absolute(out.At(first)))
            throw CliError(out.At(first) + ": is the input; give --in-place to replace it");
        CheckOutputPath(out.At(first));
        CheckOutputChannels(out.At(first), *firstFrame);
    } catch (...) {
        firstFrame->DeleteMe();
        throw;
    }
    firstFrame->DeleteMe();
}

}  // namespace

// Goes from argument checks to reading frames to loading the scene, and builds the script only
// when all have passed. The tasks see nothing but the command line gathered in applyArgs, so an
// option added here for apply must also be appended there.
int RunSubmit(Args& args, const GlobalOptions& global) {
    std::vector<std::string> positional;
    MapOptions mapOptions;
    std::string framesText, tasksText, depth, sbatchText, logDir = ".";
    // One thread unless asked for otherwise, whereas apply itself starts from CoreCount(). The
    // number is therefore always passed on to the tasks.
    int threads = 1;
    bool dryRun = false, quiet = false, inPlace = false, skipExisting = false;
    while (!args.Empty()) {
        std::string a = args.Next();
        if (mapOptions.Take(a, args)) continue;
        if (a == "--frames") framesText = args.Value(a);
        else if (a == "--tasks") tasksText = args.Value(a);
        else if (a == "--threads") threads = ParseThreads(args.Value(a));
        else if (a == "--depth") {
            depth = args.Value(a);
            if (depth != "uint8" && depth != "uint16" && depth != "half" && depth != "float")
                throw CliError("--depth " + depth + ": expected uint8, uint16, half or float");
        } else if (a == "--sbatch") sbatchText = args.Value(a);
        else if (a == "--logs") logDir = args.Value(a);
        else if (a == "--dry-run") dryRun = true;
        else if (a == "--quiet") quiet = true;
        else if (a == "--in-place") inPlace = true;
        else if (a == "--skip-existing") skipExisting = true;
        else if (a.rfind("--", 0) == 0) throw CliError("submit: unknown option '" + a + "'");
        else positional.push_back(a);
    }
    if (positional.size() != 2) throw CliError("submit: needs IN and OUT");
    if (framesText.empty()) throw CliError("submit: needs --frames A-B");
    if (tasksText.empty()) throw CliError("submit: needs --tasks N");
    int tasks = 0;
    // The count is not compared with the number of frames: a task whose chunk holds no frame has
    // nothing to render, and its apply returns 0.
    if (!ParseInt(tasksText, tasks) || tasks < 1 || tasks > 100000)
        throw CliError("--tasks " + tasksText + ": expected a count from 1 to 100000");
    int first = 0, last = 0;
    ParseFrames(framesText, first, last);

    BatchJob job;
    const std::string in = Absolute(positional[0]), out = Absolute(positional[1]);
    const FramePattern inPattern = FindPattern(in), outPattern = FindPattern(out);
    if (!inPattern.width || !outPattern.width)
        throw CliError("submit: " + (inPattern.width ? positional[1] : positional[0]) +
                       " needs a frame number pattern (#### or %04d)");
    job.userDirectives = SbatchDirectives(sbatchText);
    mapOptions.RefuseSourceMap("submit");
    CheckFrames(inPattern, outPattern, first, last, inPlace);
    job.logDir = Absolute(logDir);
    CheckWritableFolder(job.logDir, "--logs");

    // The scene loads and every setting is valid here, with the module the tasks will load.
    job.program = ThisProgram();
    // An empty folder stands for the build's own plug-in folder, so it stays empty and is not
    // turned into a path.
    if (!global.pluginDir.empty()) job.pluginDir = Absolute(global.pluginDir);
    // The copy with absolute paths is both what is opened below and what goes into applyArgs, so
    // the strings checked are the strings the tasks receive.
    MapOptions absolute = mapOptions;
    if (!absolute.scenePath.empty()) absolute.scenePath = Absolute(absolute.scenePath);
    for (std::string& m : absolute.maps) m = WithAbsoluteBitmap(m);
    {
        // The scene that Open returns is dropped at the end of its statement, before the host
        // goes; only an exception matters here.
        PluginHost host(job.pluginDir);
        absolute.Open(host);
    }

    job.workDir = Absolute(".");
    job.tasks = tasks;
    job.threads = threads;
    // Each task gets the same arguments with the full range, such as --frames 1-100. "--chunk
    // slurm" makes apply pick its share when it runs, from the environment of the task.
    job.applyArgs = {in, out, "--frames", std::to_string(first) + "-" + std::to_string(last), "--chunk", "slurm",
                     "--threads", std::to_string(threads)};
    if (!absolute.scenePath.empty()) job.applyArgs.insert(job.applyArgs.end(), {"--scene", absolute.scenePath});
    for (const std::string& s : absolute.sets) job.applyArgs.insert(job.applyArgs.end(), {"--set", s});
    for (const std::string& m : absolute.maps) job.applyArgs.insert(job.applyArgs.end(), {"--map", m});
    if (!depth.empty()) job.applyArgs.insert(job.applyArgs.end(), {"--depth", depth});
    if (inPlace) job.applyArgs.push_back("--in-place");
    if (skipExisting) job.applyArgs.push_back("--skip-existing");
    // --quiet is meant for the tasks; the result of the submission is printed below either way.
    if (quiet) job.applyArgs.push_back("--quiet");
    const std::string script = BatchScript(job);

    // A dry run has passed every check above, and prints the script alone, so the output can be
    // saved as it is.
    if (dryRun) {
        std::fputs(script.c_str(), stdout);
        return 0;
    }
    std::printf("%s\n", SubmitBatchScript(script).c_str());
    return 0;
}
