// tintrix: a small host for the Tintrix colour-correction map.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include "platform/files/output_file.h"
#include "nearest_name.h"
#include "param_reference.h"
#include "plugin_host.h"
#include "reference_docs.h"
#include "verb_options.h"
#include "verbs.h"

namespace {

VerbRun DeclareCompletion(CLI::App& app);
VerbRun DeclareManual(CLI::App& app);

const Verb kVerbs[] = {
    {"apply", "correct an image or a sequence of images",
     "usage: tintrix apply IN OUT [--scene FILE] [--set NAME=VALUE]... [--map NAME=SPEC]...\n"
     "                    [--frames LIST [--chunk I/N|slurm] | --time T] [--skip-existing] [--threads N]\n"
     "                    [--depth uint8|uint16|half|float] [--format EXT] [--in-place] [--quiet] [--verbose]\n"
     "IN becomes the map's source; every pixel of OUT is one evaluation at the UV of its centre. OUT keeps\n"
     "IN's size, metadata and, where its format allows, pixel type. Grey becomes RGB, grey and alpha RGBA;\n"
     "channels beyond colour and alpha (depth, masks, passes) pass through unchanged. Values are taken as\n"
     "the file stores them: there is no colour conversion on the way in or out.\n"
     "  --scene FILE       start from the map of a scene file (IN replaces its source map)\n"
     "  --set, --map       as for eval; --map also takes bitmap:PATH, checker[:N], gradient[:u|v],\n"
     "                     noise[:SCALE[:SEED]]\n"
     "  --frames LIST      OUT names a sequence with #### or %04d, and IN one too or a still graded at\n"
     "                     every frame; each frame at its own time. LIST: 1-10, 1-10x2 (every 2nd), 1,5,9\n"
     "  --time T           the time in frames at which a single IN is graded, default 0\n"
     "  --chunk I/N        only the I-th of N contiguous chunks of those frames (some may be empty)\n"
     "  --chunk slurm      the chunk of this Slurm array task, from SLURM_ARRAY_TASK_ID and its range\n"
     "  --skip-existing    leave alone each output that is there and reads back as a complete image\n"
     "  --threads N        render threads (default: every core); the result does not depend on N\n"
     "  --depth TYPE       the output's pixel type instead of the input's; refused when OUT's format\n"
     "                     cannot hold it (float into PNG)\n"
     "  --format EXT       the file type of OUT - (standard output): png, exr, tif, jpg, ...\n"
     "  --in-place         let OUT be the same file as IN (refused otherwise)\n"
     "  --quiet            no progress line and no summary\n"
     "  --verbose          also say how many frames are encoded at once, and the memory bound on them\n"
     "Each output is written beside its target, checked and renamed into place: a failed or interrupted\n"
     "run leaves the old file as it was. A read-only OUT is refused; a symbolic link's target is written.\n"
     "IN - reads an image from standard input, OUT - writes one to standard output (the summary then goes\n"
     "to standard error). OUT carries IN's colour metadata (ICC profile, colour space, gamma) as it was.\n"
     "Colour-managed (through OpenColorIO; without --working nothing is converted):\n"
     "  --working SPACE    the map grades in SPACE: each row of IN is converted into it as the map reads\n"
     "                     it, and each row of the result out of it; alpha is carried unchanged\n"
     "  --from SPACE       IN's space (default: the space IN names in its metadata)\n"
     "  --to SPACE         OUT's space (default: the --from space); OUT names it in its metadata\n"
     "  --config FILE      the colour config (default: $OCIO, else the one shipped with tintrix)\n",
     DeclareApply},
    {"preview", "render the material editor's sample of a map",
     "usage: tintrix preview OUT [--scene FILE] [--set NAME=VALUE]... [--map NAME=SPEC]... [--size N] [--time T]\n"
     "Renders the map on the material editor's flat sample: UV 0..1 over an N by N square (default 256),\n"
     "v growing upward, so the top row has the largest v.\n"
     "  --working SPACE --from SPACE [--to SPACE] [--config FILE]   the map grades in SPACE: its source\n"
     "                     map's colours are taken as --from and converted into SPACE (the swatch is a\n"
     "                     colour of SPACE), and the sample is converted to --to (default --from)\n",
     DeclarePreview},
    {"info", "describe the loaded module and its classes",
     "usage: tintrix info [--plugins DIR]\n"
     "Prints the module's description and version stamp, then for each class its name, internal name,\n"
     "category, class id and super class id.\n",
     DeclareInfo},
    {"eval", "evaluate a map on colours read from a file or standard input",
     "usage: tintrix eval [FILE | -] [--scene FILE] [--set NAME=VALUE]... [--map NAME=SPEC]... [--swatch]\n"
     "                    [--time T] [--format 9g|shortest]\n"
     "Creates a Tintrix map (or takes the map of a scene file), sets its parameters by scripting name in\n"
     "the block's units, and evaluates one sample per line of FILE (standard input without one, or for\n"
     "-). Each line holds R G B A, the colour the source map delivers; blank lines and # comments are\n"
     "skipped. Each answer is one line of the four result channels.\n"
     "  --set NAME=VALUE   a parameter: number, integer, 0/1 true/false on/off, or R,G,B for src_color;\n"
     "                     keys V@FRAME,V@FRAME,... animate it (R,G,B@FRAME;... for src_color)\n"
     "  --map NAME=SPEC    a sub-map: R,G,B[,A], bitmap:PATH, checker[:N], gradient[:u|v], noise[:SCALE[:SEED]]\n"
     "  --scene FILE       start from the map of a scene file (its source map, if any, is used as is)\n"
     "  --swatch           no source map: read no input and evaluate one sample of the swatch\n"
     "  --time T           the time in frames (160 ticks each), default 0\n"
     "  --format F         9g: %.9g, exact (the default); shortest: the shortest text that reads back\n"
     "                     to the same float\n"
     "`tintrix params` lists the parameters with their units, ranges and defaults.\n",
     DeclareEval},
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
     DeclareScene},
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
     DeclareRollout},
    {"perf", "time the correction of an image in memory",
     "usage: tintrix perf IN [--threads N] [--repeat K] [--scene FILE] [--set NAME=VALUE]... [--map NAME=SPEC]...\n"
     "                       [--time T]\n"
     "Reads IN once, makes it the map's source, then corrects it K times (default 5) in memory on N\n"
     "threads (default every core), as apply would, with no file read or written while the clock runs.\n"
     "Prints each run's time, then the median: perf: M ms per frame, X Mpixel/s, N threads\n"
     "  --working, --from, --to, --config   time the colour-managed grade, conversions included (see apply)\n",
     DeclarePerf},
    {"colorspaces", "list the colour spaces of the colour config",
     "usage: tintrix colorspaces [--config FILE]\n"
     "Prints `config: PATH`, the config in use (--config FILE, else $OCIO, else the config shipped with\n"
     "tintrix), then the name of every colour space it holds, one a line, in the config's order. These\n"
     "are the names --working, --from and --to take.\n",
     DeclareColourSpaces},
    {"bake", "write a map's grade as a 3D LUT, and report what the LUT loses",
     "usage: tintrix bake OUT [--scene FILE] [--set NAME=VALUE]... [--map NAME=CONSTANT]... [--time T]\n"
     "                   [--size N] [--domain LO HI] [--alpha A] [--working SPACE --from SPACE [--to SPACE]]\n"
     "                   [--config FILE] [--threads N]\n"
     "Writes the grade at time T as a 3D LUT in the format OUT's extension names: .cube (LUT_3D_SIZE),\n"
     ".clf (Academy/OpenColorIO CLF, tetrahedral) or .spi3d. A LUT holds RGB only: every colour is graded\n"
     "with alpha 1 (--alpha A for another), and a map slot holding anything but a constant colour is\n"
     "refused. It then measures the LUT, read back and interpolated by OpenColorIO as each format is,\n"
     "against the exact grade on over a million colours of the domain (random ones, the lattice's cell\n"
     "centres and the example chart's colours), and prints as its last line, and writes into the file:\n"
     "  bake: max error E, mean error M over N colours (size S, FORMAT)\n"
     "  --size N           lattice points along each axis, 2 to 129 (default 33)\n"
     "  --domain LO HI     the input range on every axis (default 0 1; .spi3d holds 0 1 only). A .clf\n"
     "                     LUT of a domain above 1 or of a scene-linear --from space starts with a log\n"
     "                     shaper, so that the lattice's points spread over the stops\n"
     "  --working, --from, --to   the conversions around the grade, baked in as well (see apply)\n",
     DeclareBake},
    {"params", "list the parameters with units, ranges and defaults, and the channel sources",
     "usage: tintrix params [--json]\n"
     "Lists every parameter of the map's block in block order: scripting name, type, unit (percent,\n"
     "degrees or plain), range, default, animatable or not, its rollout control and its display name;\n"
     "for a map slot its slot number and name. Then the sixteen channel sources by index, the values\n"
     "of red_chan, green_chan, blue_chan and alpha_chan. --set and scene files take values in these units.\n"
     "  --json   the same as one JSON document: {\"parameters\": [...], \"channel_sources\": [...]}\n",
     DeclareParams},
    {"version", "print the module's version and the build",
     "usage: tintrix version   (or tintrix --version)\n"
     "Prints the module's file version, its path and LibVersion stamp, and the commit, build type and\n"
     "compiler of this build.\n",
     DeclareVersion},
    {"completion", "print the bash completion script",
     "usage: tintrix completion\n"
     "Prints a bash completion script for the verbs, their options and the parameter names, made from\n"
     "the program's own tables. `make install` installs it; to try it: source <(tintrix completion)\n",
     DeclareCompletion},
    {"manual", "print the manual page (roff)",
     "usage: tintrix manual\n"
     "Prints the tintrix(1) manual page, made from the verb table and the module's parameters.\n"
     "`make install` installs it; to read it now: tintrix manual | man -l -\n",
     DeclareManual},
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
     DeclareSubmit},
    {"edit", "edit a map's rollouts in a browser, with a live preview",
     "usage: tintrix edit [SCENE] [--image IMG] [--port N] [--set NAME=VALUE]... [--map NAME=SPEC]... [--time T]\n"
     "                    [--working SPACE [--from SPACE] [--display D] [--view V]] [--config FILE]\n"
     "Opens the map of SCENE (a new map if the file does not exist yet; it is made by the first save)\n"
     "and serves its rollouts as a page on 127.0.0.1 only. The first line of standard output is the\n"
     "page's address, with a token that every request must carry. The page shows IMG (default: the\n"
     "example chart) through the map beside the rollouts, and the material editor's sample. Save writes\n"
     "SCENE, and no other file; Quit, SIGINT or SIGTERM end the program with status 0.\n"
     "  --image IMG        the preview's picture, read only\n"
     "  --port N           the port (default 0: any free port)\n"
     "  --set, --map       as for eval, applied when the map is opened\n"
     "  --time T           the time slider's frame at first (160 ticks a frame)\n"
     "  --working SPACE    the map grades in SPACE: the picture is converted into it from --from SPACE\n"
     "                     (default: the space IMG names), and both previews are shown through the\n"
     "                     colour config's --display and --view (default: its own), so that a linear\n"
     "                     EXR looks right on screen; --config FILE as for apply. The page has\n"
     "                     pickers for the four, listing the config's spaces, displays and views\n",
     DeclareEdit},
};

VerbRun DeclareCompletion(CLI::App&) {
    return [](const GlobalOptions& global) {
        PluginHost host(global.pluginDir);
        std::fputs(BashCompletionScript(std::vector<Verb>(std::begin(kVerbs), std::end(kVerbs)), DescribeParameters(host))
                       .c_str(),
                   stdout);
        return 0;
    };
}

VerbRun DeclareManual(CLI::App&) {
    return [](const GlobalOptions& global) {
        PluginHost host(global.pluginDir);
        std::fputs(ManualPage(std::vector<Verb>(std::begin(kVerbs), std::end(kVerbs)), DescribeParameters(host),
                              ModuleFileVersion(host.Module()))
                       .c_str(),
                   stdout);
        return 0;
    };
}

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: tintrix [--plugins DIR] VERB [options]\n       tintrix --version\n\nverbs:\n");
    for (const Verb& v : kVerbs) std::fprintf(out, "  %-10s %s\n", v.name, v.summary);
    std::fprintf(out,
                 "\n`tintrix VERB --help` describes a verb. Options take their value as --name VALUE or\n"
                 "--name=VALUE; -- ends the options, so that the words after it are file names.\n");
}

// One line on standard error, whatever the text held, and status 2.
int Fail(std::string what) {
    std::fflush(stdout);
    for (char& c : what)
        if (c == '\n' || c == '\r') c = ' ';
    while (!what.empty() && what.back() == ' ') what.pop_back();
    std::fprintf(stderr, "tintrix: %s\n", what.c_str());
    return 2;
}

// A verb's answer that could not be written (a full disk behind a redirection, a closed pipe) is a
// failure too, not a success with the output lost.
int FinishOutput(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::string why = errno ? std::strerror(errno) : "write error";
        return Fail("standard output: " + why);
    }
    return status;
}

// A run told to stop takes its unfinished output files with it.
extern "C" void StopNow(int sig) {
    RemovePendingOutputs();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void InstallStopHandlers() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, StopNow);
}

// Parses the words after the verb into what the verb declared, then runs it.
int RunVerb(const Verb& v, const std::vector<std::string>& words, const GlobalOptions& global) {
    CLI::App app(v.summary, std::string("tintrix ") + v.name);
    FollowConventions(app);
    VerbRun run = v.declare(app);
    ParseVerbArguments(app, v.name, words);
    return run(global);
}

}  // namespace

int main(int argc, char** argv) {
    GlobalOptions global;
    std::vector<std::string> rest;
    bool options = true;  // until --
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") options = false;
        if (options && word == "--plugins") {
            if (i + 1 >= argc) return Fail("--plugins: needs a folder");
            global.pluginDir = argv[++i];
        } else if (options && word.rfind("--plugins=", 0) == 0) {
            global.pluginDir = word.substr(10);
            if (global.pluginDir.empty()) return Fail("--plugins: needs a folder");
        } else {
            rest.push_back(word);
        }
    }
    if (!rest.empty() && (rest[0] == "--version" || rest[0] == "-V")) rest[0] = "version";
    if (rest.empty()) return Fail("no verb given (tintrix --help lists the verbs)");
    if (rest[0] == "--help" || rest[0] == "-h" || rest[0] == "help") {
        PrintUsage(stdout);
        return FinishOutput(0);
    }
    for (const Verb& v : kVerbs) {
        if (rest[0] != v.name) continue;
        for (std::size_t i = 1; i < rest.size() && rest[i] != "--"; ++i) {
            if (rest[i] == "--help" || rest[i] == "-h") {
                std::fputs(v.usage, stdout);
                return FinishOutput(0);
            }
        }
        InstallStopHandlers();
        try {
            int status = RunVerb(v, std::vector<std::string>(rest.begin() + 1, rest.end()), global);
            return FinishOutput(status);
        } catch (const std::bad_alloc&) {
            return Fail(std::string(v.name) + ": not enough memory");
        } catch (const std::exception& e) {
            // Ours (CliError) and any library's: one line, status 2.
            return Fail(e.what());
        } catch (...) {
            return Fail(std::string(v.name) + ": stopped by an unexpected failure");
        }
    }
    std::vector<std::string> names;
    for (const Verb& v : kVerbs) names.emplace_back(v.name);
    if (rest[0].size() > 1 && rest[0][0] == '-')
        return Fail("unknown option '" + rest[0] + "'" + DidYouMean(rest[0], {"--plugins", "--version", "--help"}) +
                    " (tintrix --help lists the verbs)");
    return Fail("unknown verb '" + rest[0] + "'" + DidYouMean(rest[0], names) + " (tintrix --help lists the verbs)");
}
