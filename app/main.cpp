// tintrix: a small host for the Tintrix colour-correction map.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include "platform/output_file.h"
#include "verbs.h"

namespace {

// The table drives both dispatch and help: main looks for an exact match on the name, prints the
// usage text when help is asked for, and otherwise calls the function at the end of the entry.
// PrintUsage lists the entries in this order. A new verb needs only its entry here and its
// function. Usage texts are printed with fputs and not as a format, so sequences such as %04d and
// %.9g appear as written and must not be doubled.
const Verb kVerbs[] = {
    {"apply", "correct an image or a sequence of images",
     "usage: tintrix apply IN OUT [--scene FILE] [--set NAME=VALUE]... [--map NAME=SPEC]...\n"
     "                    [--frames A-B [--chunk I/N|slurm]] [--skip-existing] [--threads N]\n"
     "                    [--depth uint8|uint16|half|float] [--in-place] [--quiet]\n"
     "IN becomes the map's source; every pixel of OUT is one evaluation at the UV of its centre. OUT keeps\n"
     "IN's size, metadata and, where its format allows, pixel type. Grey becomes RGB, grey and alpha RGBA;\n"
     "channels beyond colour and alpha (depth, masks, passes) pass through unchanged. Values are taken as\n"
     "the file stores them: there is no colour conversion on the way in or out.\n"
     "  --scene FILE       start from the map of a scene file (IN replaces its source map)\n"
     "  --set, --map       as for eval; --map also takes bitmap:PATH, checker[:N], gradient[:u|v],\n"
     "                     noise[:SCALE[:SEED]]\n"
     "  --frames A-B       IN and OUT name a sequence with #### or %04d; each frame at its own time\n"
     "  --chunk I/N        only the I-th of N contiguous chunks of those frames (some may be empty)\n"
     "  --chunk slurm      the chunk of this Slurm array task, from SLURM_ARRAY_TASK_ID and its range\n"
     "  --skip-existing    leave alone each output that is there and reads back as a complete image\n"
     "  --threads N        render threads (default: every core); the result does not depend on N\n"
     "  --depth TYPE       the output's pixel type instead of the input's\n"
     "  --in-place         let OUT be the same file as IN (refused otherwise)\n"
     "  --quiet            no progress line and no summary\n"
     "Each output is written beside its target, checked and renamed into place: a failed or interrupted\n"
     "run leaves the old file as it was. A read-only OUT is refused; a symbolic link's target is written.\n",
     RunApply},
    {"preview", "render the material editor's sample of a map",
     "usage: tintrix preview OUT [--scene FILE] [--set NAME=VALUE]... [--map NAME=SPEC]... [--size N] [--time T]\n"
     "Renders the map on the material editor's flat sample: UV 0..1 over an N by N square (default 256),\n"
     "v growing upward, so the top row has the largest v.\n",
     RunPreview},
    {"info", "describe the loaded module and its classes",
     "usage: tintrix info [--plugins DIR]\n"
     "Prints the module's description and version stamp, then for each class its name, internal name,\n"
     "category, class id and super class id.\n",
     RunInfo},
    {"eval", "evaluate a map on colours read from standard input",
     "usage: tintrix eval [--scene FILE] [--set NAME=VALUE]... [--map NAME=SPEC]... [--swatch] [--time T]\n"
     "Creates a Tintrix map (or takes the map of a scene file), sets its parameters by scripting name in\n"
     "the block's units, and evaluates one sample per line of standard input. Each line holds R G B A,\n"
     "the colour the source map delivers; each answer is one line of the four result channels (%.9g).\n"
     "  --set NAME=VALUE   a parameter: number, integer, 0/1 true/false on/off, or R,G,B for src_color;\n"
     "                     keys V@FRAME,V@FRAME,... animate it (R,G,B@FRAME;... for src_color)\n"
     "  --map NAME=SPEC    a sub-map: R,G,B[,A], bitmap:PATH, checker[:N], gradient[:u|v], noise[:SCALE[:SEED]]\n"
     "  --scene FILE       start from the map of a scene file (its source map, if any, is used as is)\n"
     "  --swatch           no source map: read no input and evaluate one sample of the swatch\n"
     "  --time T           the time in frames (160 ticks each), default 0\n",
     RunEval},
    {"scene", "make, show and change scene files",
     "usage: tintrix scene new FILE [--set NAME=VALUE]... [--map NAME=SPEC]...\n"
     "       tintrix scene show FILE\n"
     "       tintrix scene set FILE NAME=VALUE... [--map NAME=SPEC]...\n"
     "       tintrix scene check FILE\n"
     "new writes a scene with one Tintrix map; show prints every parameter with its value or keys (in the\n"
     "block's units), every filled map slot, the map's file version and its mode; set changes parameters\n"
     "of the map in FILE; check lists every value outside its range, map data newer than this build's and\n"
     "any damage, and exits 2 if there is any. Keys are NAME=V@FRAME,V@FRAME,... Files are written to a\n"
     "temporary file beside the target and renamed into place, so a failed command never leaves a damaged\n"
     "file. A value outside its range in a file is kept as stored, with a warning.\n",
     RunScene},
    {"rollout", "show a map's rollouts as the material editor opens them",
     "usage: tintrix rollout [--scene FILE] [--set NAME=VALUE]... [--map NAME=SPEC]... [--time T]\n"
     "                       [--click ID | --pick ID=INDEX | --type ID=TEXT]... [--answer yes|no]\n"
     "Opens a Tintrix map (a new one, or the map of a scene file) in the material editor and prints each\n"
     "rollout page: its title, open or rolled up, then every control in template order with its id, kind,\n"
     "caption or value, enabled or disabled, and tooltip. Texts are quoted with \\n, \\t and \\\" escaped.\n"
     "  --set, --map, --scene, --time   as for eval; the rollout shows the values at time T\n"
     "  --click ID        a person clicks control ID (a check box toggles; 1065 is Reset)\n"
     "  --pick ID=INDEX   a person picks item INDEX of combo box ID\n"
     "  --type ID=TEXT    a person types TEXT into edit ID and presses Enter\n"
     "  --answer yes|no   the answer to every confirmation box, default no; each box shown is printed\n"
     "Actions run in the order given, after the rollouts open; a disabled control takes none.\n",
     RunRollout},
    {"perf", "time the correction of an image in memory",
     "usage: tintrix perf IN [--threads N] [--repeat K] [--scene FILE] [--set NAME=VALUE]... [--map NAME=SPEC]...\n"
     "                       [--time T]\n"
     "Reads IN once, makes it the map's source, then corrects it K times (default 5) in memory on N\n"
     "threads (default every core), as apply would, with no file read or written while the clock runs.\n"
     "Prints each run's time, then the median: perf: M ms per frame, X Mpixel/s, N threads\n",
     RunPerf},
    {"submit", "render a sequence as a Slurm array job",
     "usage: tintrix submit IN OUT --frames A-B --tasks N [--threads N] [--scene FILE] [--set NAME=VALUE]...\n"
     "                     [--map NAME=SPEC]... [--depth TYPE] [--skip-existing] [--in-place] [--quiet]\n"
     "                     [--logs DIR] [--sbatch \"OPTIONS\"] [--dry-run]\n"
     "Writes a batch script that runs the frames as an array of N tasks, each `tintrix apply --chunk slurm`\n"
     "on its own chunk, and hands it to sbatch; prints the job id. The scene, the settings, the input\n"
     "frames and the output and log folders are checked first, and every path is made absolute, so\n"
     "nothing is submitted that its tasks could not run. The program and the files must be at the same\n"
     "paths on the cluster's nodes (a shared filesystem).\n"
     "  --tasks N          the number of array tasks; frames are split among them in contiguous chunks\n"
     "  --threads N        the cores each task asks for (--cpus-per-task) and renders on, default 1\n"
     "  --logs DIR         each task's output goes to DIR/tintrix-JOB_TASK.log (default: here)\n"
     "  --sbatch OPTIONS   your own sbatch options, as one argument (\"-p render --mem=4G --time=1:00:00\");\n"
     "                     split into words as a shell would, but nothing is expanded or run\n"
     "  --dry-run          print the script and submit nothing\n"
     "  the others         as for apply; resubmit with --skip-existing to redo only what is missing\n",
     RunSubmit},
};

// The caller picks the stream: standard output when help was asked for, standard error when the
// command line was wrong. Names are padded to eight characters, so a longer verb name would push
// its summary out of the column.
void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: tintrix [--plugins DIR] VERB [options]\n\nverbs:\n");
    for (const Verb& v : kVerbs) std::fprintf(out, "  %-8s %s\n", v.name, v.summary);
    std::fprintf(out, "\n`tintrix VERB --help` describes a verb.\n");
}

// One line on standard error, whatever the text held, and status 2.
int Fail(std::string what) {
    // Output already produced is flushed first, so that it comes before the error when both
    // streams go to the same place.
    std::fflush(stdout);
    // Line breaks become spaces and trailing spaces are then dropped, so "bad file\n" is printed
    // as "bad file". The text is taken by value because it is edited here.
    for (char& c : what)
        if (c == '\n' || c == '\r') c = ' ';
    while (!what.empty() && what.back() == ' ') what.pop_back();
    // The message goes in as an argument, not as the format, so a percent sign in a file name is
    // printed unchanged.
    std::fprintf(stderr, "tintrix: %s\n", what.c_str());
    return 2;
}

// A verb's answer that could not be written (a full disk behind a redirection, a closed pipe) is a
// failure too, not a success with the output lost.
int FinishOutput(int status) {
    // Both tests are needed: the flush reports a failure of what is still buffered, while the
    // stream's error flag remembers an earlier write that failed even when nothing is left to
    // flush.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // With errno at 0 there is no system text to quote, so a general phrase stands in.
        std::string why = errno ? std::strerror(errno) : "write error";
        // The failure replaces the verb's own status, so a verb that returned 0 still ends with 2.
        return Fail("standard output: " + why);
    }
    return status;
}

// A run told to stop takes its unfinished output files with it.
extern "C" void StopNow(int sig) {
    // The files go first, because the signal raised below ends the process.
    RemovePendingOutputs();
    // Without the default action back in place, the raised signal would only lead here again.
    std::signal(sig, SIG_DFL);
    // Ending by the signal itself, not by an ordinary exit, lets the caller see why the run
    // stopped; a shell reports 130 for SIGINT, which is 128 + 2.
    std::raise(sig);
}

void InstallStopHandlers() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, StopNow);
}

}  // namespace

// Splits the command line into the global option and the rest, whose first word must be the verb.
// Help ends with 0, a wrong command line or an exception with 2, and a verb that returns normally
// with its own status, provided its output could be written.
int main(int argc, char** argv) {
    GlobalOptions global;
    std::vector<std::string> rest;
    // The plug-in folder is picked out wherever it stands, before or after the verb, so verbs do
    // not see it among their arguments. "eval --plugins D --time 3" leaves "eval --time 3". When
    // it is given twice, the last folder counts.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plugins") == 0) {
            // As the last word it has no value: with argc 2 and i 1, i + 1 reaches argc.
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tintrix: --plugins: needs a folder\n");
                return 2;
            }
            // The increment steps over the folder, which would otherwise land in `rest` and could
            // be taken for the verb.
            global.pluginDir = argv[++i];
        } else {
            rest.emplace_back(argv[i]);
        }
    }
    // The empty test comes first, as the comparisons after it read rest[0].
    if (rest.empty() || rest[0] == "--help" || rest[0] == "-h" || rest[0] == "help") {
        PrintUsage(rest.empty() ? stderr : stdout);
        return rest.empty() ? 2 : 0;
    }
    for (const Verb& v : kVerbs) {
        if (rest[0] != v.name) continue;
        // Help is looked for in all the verb's words before they are parsed, so it is answered
        // even when the other arguments are incomplete or wrong.
        for (std::size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] == "--help" || rest[i] == "-h") {
                std::fputs(v.usage, stdout);
                return 0;
            }
        }
        // The verb's name is left out; Args holds only what follows it.
        Args args(std::vector<std::string>(rest.begin() + 1, rest.end()));
        // The handlers go in just before the verb runs, as help and usage errors leave no output
        // files to remove.
        InstallStopHandlers();
        try {
            int status = v.run(args, global);
            // This is reached only when the verb returns normally; a nonzero status from it is
            // kept if the output was written.
            return FinishOutput(status);
        } catch (const std::bad_alloc&) {
            // This handler has to stand before the one for std::exception, its base class, which
            // would otherwise catch it and print the library's bare text without the verb's name.
            return Fail(std::string(v.name) + ": not enough memory");
        } catch (const std::exception& e) {
            // Ours (CliError) and any library's: one line, status 2.
            return Fail(e.what());
        } catch (...) {
            // Something thrown that is not a std::exception carries no message to print; uncaught,
            // it would terminate the program without this line and status.
            return Fail(std::string(v.name) + ": stopped by an unexpected failure");
        }
    }
    // The loop returns for any verb it matches, so only an unmatched name gets here.
    std::fprintf(stderr, "tintrix: unknown verb '%s'\n", rest[0].c_str());
    PrintUsage(stderr);
    return 2;
}
