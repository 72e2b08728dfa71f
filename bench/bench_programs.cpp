// The program and the Python module against what a user would compare them with, side by side in
// one run, each a process of its own: start-up (tintrix --version / oiiotool --version), a sequence
// of 8 UHD zip EXR frames (tintrix apply grading them / oiiotool --frames copying them), and
// Python's apply on a UHD float frame (the chain / tintrix perf on the same file and map, the
// defaults / a.copy()), and four Python threads applying the chain at once, one render thread each,
// to a quarter of it (1080p) against one thread applying it to one quarter. The ratios are printed
// at the end.
#include <benchmark/benchmark.h>
#include <OpenImageIO/imageio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuild = TX_BUILD_DIR;
const std::string kTintrix = kBuild + "/bin/tintrix";
// The frame count is also written out as "1-8" in ApplySequence and CopySequence, and the Python
// script cuts its quarters as 1920 x 1080, half of kW and kH. Change them together.
constexpr int kFrames = 8, kW = 3840, kH = 2160;

// bench_vs_ocio's chain: contrast, brightness, HSV, a clamp and a 1.2 gamma.
const std::vector<std::string> kChain = {"--set", "contrast=110", "--set", "brightness=7", "--set", "hsv_on=1",
                                         "--set", "hsv_hue_off=36", "--set", "hsv_sat_gain=80", "--set", "hsv_sat_off=5",
                                         "--set", "hsv_val_gain=105", "--set", "post_on=1", "--set", "post_clamp_on=1",
                                         "--set", "gamma=1.2"};
// The same ten settings as kChain, in Python's syntax. The two must stay equal, since the ratios
// divide Python's time for the chain by that of tintrix perf.
const char* kPythonChain =
    "dict(contrast=110, brightness=7, hsv_on=1, hsv_hue_off=36, hsv_sat_gain=80, hsv_sat_off=5, hsv_val_gain=105, "
    "post_on=1, post_clamp_on=1, gamma=1.2)";

// Only names the folder and creates nothing. ApplySequence and CopySequence need the path while
// the benchmarks are being registered, before main, when writing eight UHD frames would be too
// early. The process id keeps two runs at once apart.
const fs::path& FolderPath() {
    static const fs::path dir = fs::temp_directory_path() / ("tintrix_bench_programs_" + std::to_string(::getpid()));
    return dir;
}

// The frames, made once, when the first benchmark runs: smooth ramps with a little noise (so that
// zip has work), float RGBA.
const fs::path& Folder() {
    static const fs::path dir = [] {
        const fs::path& d = FolderPath();
        fs::create_directories(d / "out");
        std::vector<float> px(static_cast<std::size_t>(kW) * kH * 4);
        unsigned seed = 1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                float* p = &px[(static_cast<std::size_t>(y) * kW + x) * 4];
                // Unsigned arithmetic wraps at 2^32, which makes this a repeatable generator:
                // every run writes the same pixels. The top 24 bits divided by 2^24 give 0 up to
                // but not including 1, so n lies in -0.02 .. 0.02. The first pixel has seed
                // 1015568748, a fraction of 0.2365 and n = -0.0105. The three colours share one n,
                // and they can fall slightly below 0 near the ramps' dark ends.
                seed = seed * 1664525u + 1013904223u;
                const float n = static_cast<float>(seed >> 8) / 16777216.0f * 0.04f - 0.02f;
                const float u = static_cast<float>(x) / kW, v = static_cast<float>(y) / kH;
                p[0] = u + n;
                p[1] = v + n;
                p[2] = 0.5f * (u + v) + n;
                p[3] = 1.0f - 0.5f * u * v;
            }
        OIIO::ImageSpec spec(kW, kH, 4, OIIO::TypeDesc::FLOAT);
        spec.attribute("compression", "zip");
        // All the frames hold the same pixels. The numbers run from 1 with four digits,
        // in.0001.exr to in.0008.exr, to match the in.%04d.exr pattern the programs are given.
        for (int f = 1; f <= kFrames; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "in.%04d.exr", f);
            const std::string path = (d / name).string();
            auto out = OIIO::ImageOutput::create(path);
            // The chain stops at the first step that fails. Closing counts as a step because a
            // writer may report a failed write only then.
            if (!out || !out->open(path, spec) || !out->write_image(OIIO::TypeDesc::FLOAT, px.data()) || !out->close()) {
                std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
                std::exit(1);
            }
        }
        return d;
    }();
    return dir;
}

// Runs `args` with `environment` (NAME=VALUE) beside this process's own, its standard output
// into `captured` when given; the exit status, -1 when it did not exit.
int Run(const std::vector<std::string>& args, std::string* captured = nullptr,
        const std::vector<std::string>& environment = {}) {
    test_support::ProgramOptions options;
    options.environment = environment;
    options.deadlineSeconds = 3600.0;  // a bound far beyond any run, for a run that hangs
    const test_support::ProgramResult r = test_support::RunProgram(args, options);
    if (r.status != 0) std::fprintf(stderr, "%s\n", r.Describe().c_str());
    if (captured) *captured = r.out;
    return r.status;
}

// Wall time of a whole process a run.
void BM_Process(benchmark::State& st, std::vector<std::string> args) {
    // Called ahead of the loop so that writing the frames never falls inside a measured time.
    Folder();
    for (auto _ : st) {
        // The span covers spawning, the whole run and reaping the child. It reaches the library
        // through SetIterationTime, so registrations of this function need UseManualTime.
        const auto start = std::chrono::steady_clock::now();
        if (Run(args) != 0) {
            st.SkipWithError(("failed: " + args[0]).c_str());
            return;
        }
        st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

std::vector<std::string> ApplySequence() {
    std::vector<std::string> a = {kTintrix, "apply", (FolderPath() / "in.%04d.exr").string(),
                                  (FolderPath() / "out" / "tx.%04d.exr").string(), "--frames", "1-8", "--quiet"};
    a.insert(a.end(), kChain.begin(), kChain.end());
    return a;
}

std::vector<std::string> CopySequence() {
    return {"oiiotool", "--frames", "1-8", (FolderPath() / "in.%04d.exr").string(), "--compression", "zip", "-o",
            (FolderPath() / "out" / "oi.%04d.exr").string()};
}

// A child that measures itself (the median of its repeats) and says it on standard output.
struct Reported {
    std::vector<std::string> argv;
    std::vector<std::string> environment;    // NAME=VALUE beside this process's own
    double (*seconds)(const std::string& out);  // the time it said; negative when it said none
};

// Seconds as the last line.
double LastLineSeconds(const std::string& out) {
    if (out.empty()) return -1.0;
    const std::size_t line = out.find_last_of('\n', out.size() - 2);
    return std::atof(out.c_str() + (line == std::string::npos ? 0 : line + 1));
}

// perf's line "perf: X ms per frame, ...".
double PerfSeconds(const std::string& out) {
    const std::size_t at = out.rfind("perf: ");
    if (at == std::string::npos || (at > 0 && out[at - 1] != '\n')) return -1.0;
    return std::atof(out.c_str() + at + 6) / 1000.0;
}

void BM_Reported(benchmark::State& st, Reported (*what)()) {
    Folder();
    for (auto _ : st) {
        const Reported child = what();
        std::string out;
        const double seconds = Run(child.argv, &out, child.environment) == 0 ? child.seconds(out) : -1.0;
        if (seconds < 0.0) {
            st.SkipWithError("the child failed");
            return;
        }
        st.SetIterationTime(seconds);
    }
}

Reported PerfChain() {
    std::vector<std::string> argv{kTintrix, "perf", (FolderPath() / "in.0001.exr").string(), "--repeat", "9"};
    argv.insert(argv.end(), kChain.begin(), kChain.end());
    return {argv, {}, PerfSeconds};
}

Reported Python(const std::string& what) {
    const std::string script =
        "import sys, threading, time, numpy, tintrix\n"
        "a = tintrix.read_image(sys.argv[1])\n"
        "m = tintrix.Map() if sys.argv[2] == 'defaults' else tintrix.Map(**" + std::string(kPythonChain) + ")\n"
        "out = a.copy()\n"
        "quarters = [numpy.ascontiguousarray(a[y:y + 1080, x:x + 1920]) for y in (0, 1080) for x in (0, 1920)]\n"
        "def four():\n"
        "    ts = [threading.Thread(target=m.apply, args=(q,), kwargs={'threads': 1}) for q in quarters]\n"
        "    for t in ts: t.start()\n"
        "    for t in ts: t.join()\n"
        "run = {'chain': lambda: m.apply(a), 'defaults': lambda: m.apply(a), 'chain_out': lambda: m.apply(a, out=out),\n"
        "       'copy': lambda: a.copy(), 'one_1080p': lambda: m.apply(quarters[0], threads=1), 'four_1080p': four}[sys.argv[2]]\n"
        "run()\n"
        "times = []\n"
        "for i in range(9):\n"
        "    t = time.perf_counter(); run(); times.append(time.perf_counter() - t)\n"
        "print(sorted(times)[4])\n";
    return {{TX_PYTHON, "-c", script, (FolderPath() / "in.0001.exr").string(), what},
            {"PYTHONPATH=" + kBuild + "/python"},
            LastLineSeconds};
}

// Keeps one time per benchmark, by its full name, for the ratios in main, and still prints the
// usual table. Failed runs are left out. Of a repeated benchmark's aggregates only the median is
// taken. Inside the class, Run means the library's result type, not the function above.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && (r.run_type == Run::RT_Iteration || r.aggregate_name == "median"))
                s[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> s;
};

}  // namespace

// Start-up: 21 runs each, compared by their medians, which a few runs slowed by the machine's other
// work do not move.
BENCHMARK_CAPTURE(BM_Process, start_tintrix, std::vector<std::string>{kTintrix, "--version"})
    ->Iterations(1)->Repetitions(21)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, start_oiiotool, std::vector<std::string>{"oiiotool", "--version"})
    ->Iterations(1)->Repetitions(21)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
// The argument list is built here, during static initialisation, so it relies on kTintrix and
// kChain being defined earlier in the file.
BENCHMARK_CAPTURE(BM_Process, sequence_tintrix, ApplySequence())->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, sequence_oiiotool, CopySequence())->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// PerfChain is passed uncalled, as a function pointer, and runs only when the benchmark does. The
// lambdas below capture nothing, so they convert to the same pointer type.
BENCHMARK_CAPTURE(BM_Reported, perf_chain, PerfChain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reported, python_chain, [] { return Python("chain"); })
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reported, python_chain_out, [] { return Python("chain_out"); })
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reported, python_defaults, [] { return Python("defaults"); })
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reported, python_copy, [] { return Python("copy"); })
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reported, python_one_thread, [] { return Python("one_1080p"); })
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reported, python_four_threads, [] { return Python("four_1080p"); })
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    benchmark::AddCustomContext("cores", std::to_string(cores));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& s = reporter.s;
    auto ratio = [&](const char* what, const std::string& a, const std::string& b) {
        // Rebuilds the name the library gives a run from its registration:
        // BM_Process/start_tintrix becomes
        // BM_Process/start_tintrix/iterations:1/repeats:21/manual_time_median, and the others end
        // in /iterations:1/manual_time. Changing Iterations, Repetitions or UseManualTime above
        // changes these names, and the ratio would then silently vanish.
        const auto key = [](const std::string& n) {
            return n + "/iterations:1" + (n.rfind("BM_Process/start", 0) == 0 ? "/repeats:21/manual_time_median" : "/manual_time");
        };
        const std::string ka = key(a), kb = key(b);
        // A pair with one side filtered out or failed prints no line. The counts are tested first
        // because s[kb] would insert a zero for a missing name.
        if (s.count(ka) && s.count(kb) && s[kb] > 0.0) std::printf("%-58s %6.2f\n", what, s[ka] / s[kb]);
    };
    std::printf("\nratios (below 1: ours takes less time), %d cores:\n", cores);
    ratio("tintrix --version / oiiotool --version (medians)", "BM_Process/start_tintrix", "BM_Process/start_oiiotool");
    ratio("8 UHD zip EXR: tintrix apply / oiiotool --frames copy", "BM_Process/sequence_tintrix",
          "BM_Process/sequence_oiiotool");
    ratio("Python apply(a), chain / tintrix perf", "BM_Reported/python_chain", "BM_Reported/perf_chain");
    ratio("Python apply(a, out=b), chain / tintrix perf", "BM_Reported/python_chain_out", "BM_Reported/perf_chain");
    ratio("Python apply(a), defaults / a.copy()", "BM_Reported/python_defaults", "BM_Reported/python_copy");
    // Four threads do four times the work of one, so a ratio near 1 means they ran fully side by
    // side and a ratio near 4 that they took turns.
    ratio("Python, 4 threads each apply(1080p, threads=1) / one thread", "BM_Reported/python_four_threads",
          "BM_Reported/python_one_thread");
    std::error_code ec;
    // With an error_code a failed removal does not throw, so it cannot spoil a finished run.
    fs::remove_all(Folder(), ec);
    benchmark::Shutdown();
    return 0;
}
