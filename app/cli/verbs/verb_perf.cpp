// tintrix perf: the correction of one image timed in memory, as ocioperf times a processor. The
// file is read once before the clock starts and nothing is written.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>
#include "app/cli/colour_options.h"
#include "app/host/images/grade_image.h"
#include "app/host/images/image_in.h"
#include "app/host/scenes/param_args.h"
#include "platform/maps/bitmap_map.h"
#include "platform/render/render.h"
#include "platform/render/worker_pool.h"
#include "app/host/plugin_host.h"
#include "app/host/scenes/scene_io.h"
#include "app/host/usable_processors.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"
#include "app/host/plugin_host.h"
#include "app/cli/map_options.h"
#include "app/host/usable_processors.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"
#include "app/host/scenes/scene_io.h"

namespace {

// The numeric options are kept as typed and parsed in RunPerf, where empty stands for the default:
// time 0, the usable processors and 5 runs.
struct PerfOptions {
    std::vector<std::string> args;
    MapOptions map;
    ColourOptions colour;
    std::string time, threads, repeat;
};

// Checks the options, loads the image and makes it the map's source, renders once untimed and then
// repeat times into the same buffer, and reports the median.
int RunPerf(const PerfOptions& o, const GlobalOptions& global) {
    TakeArguments("perf", o.args, 1, 1, "perf: needs IN");
    const std::string& in = o.args[0];
    const MapOptions& mapOptions = o.map;
    const TimeValue t = o.time.empty() ? 0 : ParseTime(o.time, "--time");
    const int threads = o.threads.empty() ? UsableProcessors() : ParseThreads(o.threads, "--threads");
    int repeat = 5;
    // The lower bound matters below as well: with no runs the median would index an empty vector.
    if (!o.repeat.empty() && (!ParseInt(o.repeat, repeat) || repeat < 1 || repeat > 10000))
        throw InputError("--repeat " + o.repeat + ": expected a count from 1 to 10000");
    // The image IN fills the map's source, so the map options may not name another one.
    mapOptions.RefuseSourceMap("perf");

    // held owns the bitmap until release() hands it to PutSource, and frees it if a step in
    // between throws. The plain pointer source is kept because the size and alpha are still read
    // after the hand-over.
    BitmapPtr held = LoadBitmap(in);
    BitmapMap* source = held.get();
    PluginHost host(global.pluginDir);
    std::unique_ptr<Scene> scene = mapOptions.Open(host);
    Texmap* map = scene->Map();
    // spaces must outlive all the renders: PutSource receives its address and the job borrows its
    // fromWorking.
    const GradeSpaces spaces = o.colour.Resolve(source, in);
    PutSource(map, held.release(), &spaces);

    const int width = source->Width(), height = source->Height();
    const int channels = source->HasAlpha() ? 4 : 3;
    // The cast comes first so that the whole product is computed in size_t. 40000 by 20000 pixels
    // with 4 channels is 3.2e9 floats, more than a 32-bit int holds.
    std::vector<float> pixels(static_cast<std::size_t>(width) * height * channels);
    RenderJob job;
    job.map = map;
    job.width = width;
    job.height = height;
    job.channels = channels;
    job.pixels = pixels.data();
    job.time = t;
    job.threads = threads;
    // The conversion out of the working space is part of the job, so its cost is inside the
    // measured time.
    job.afterRow = spaces.fromWorking.get();

    // One render off the clock, as a benchmark warms up: the pool's threads started, their row
    // buffers made and the output's pages faulted in, so that the runs time the correction alone.
    StartWorkers(threads);
    RenderImage(job);
    std::vector<double> ms;
    for (int i = 0; i < repeat; ++i) {
        // steady_clock never runs backwards, so a change of the system's time cannot distort a
        // run.
        auto start = std::chrono::steady_clock::now();
        RenderImage(job);
        // The clock is read again before anything is printed, so the output of the line below is
        // not part of any run.
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        std::printf("run %d: %.2f ms\n", i + 1, ms.back());
    }
    // The median needs sorted times. The runs have been printed by now, so their listing keeps the
    // order in which they ran.
    std::sort(ms.begin(), ms.end());
    // An odd count takes the middle time, an even one the mean of the middle two: ms[2] of 5 runs,
    // ms[1] and ms[2] of 4.
    const double median = repeat % 2 ? ms[repeat / 2] : (ms[repeat / 2 - 1] + ms[repeat / 2]) / 2.0;
    // An image of 1920 by 1080 is 2.0736 Mpixel; at a median of 20 ms that prints as 103.7
    // Mpixel/s. A median of zero would divide by zero, so the rate is then given as 0.
    const double mpixels = static_cast<double>(width) * height / 1.0e6;
    std::printf("perf: %.2f ms per frame, %.1f Mpixel/s, %s\n", median,
                median > 0.0 ? mpixels / (median / 1000.0) : 0.0, Counted(threads, "thread").c_str());
    return 0;
}

// The options of `tintrix perf`, in the order its help lists them; `at` orders its usage line.
constexpr OptionRow kPerfOptions[] = {
    {"--time", "T", Takes::Value, nullptr, Into<&PerfOptions::time>(), {.at = 6}},
    {"--threads", "N", Takes::Value, nullptr, Into<&PerfOptions::threads>(), {.at = 1}},
    {"--repeat", "K", Takes::Value, nullptr, Into<&PerfOptions::repeat>(), {.at = 2}},
    {"--working, --from, --to, --display, --view, --look, --config", "", Takes::HelpOnly,
     "time the colour-managed grade, conversions included (see apply)"},
    {"--scene", "FILE", Takes::Value, nullptr, {}, {.at = 3}},
    {"--set", "NAME=VALUE", Takes::List, nullptr, {}, {.at = 4}},
    {"--map", "NAME=SPEC", Takes::List, nullptr, {}, {.at = 5, .breakAfter = true}},
};

// The argument, map and colour options and the table's own rows all write into one shared
// PerfOptions, which the returned closure holds until the run.
VerbRun DeclarePerf(CLI::App& app) {
    auto o = std::make_shared<PerfOptions>();
    AddArguments(app, "IN", o->args);
    DeclareMapOptions(app, o->map);
    o->colour.Declare(app, {});
    DeclareRows(app, kPerfOptions, {*o});
    return [o](const GlobalOptions& global) { return RunPerf(*o, global); };
}

}  // namespace

const Verb kPerfVerb = {"perf", "time the correction of an image in memory", "usage: tintrix perf IN", 23,
    "Reads IN once, makes it the map's source, corrects it once untimed to warm up, then K times\n"
    "(default 5) in memory on N threads (default: every processor it may run on), as apply would, with\n"
    "no file read or written while the clock runs.\n"
    "Prints each run's time, then the median: perf: M ms per frame, X Mpixel/s, N threads\n",
    kPerfOptions, 0, DeclarePerf};
