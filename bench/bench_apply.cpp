// What `tintrix apply` spends on the pixels of a UHD frame: a 3840 x 2160 float RGBA image as the
// source bitmap of one Tintrix map, rendered into memory on one thread and on every core, with
// the map at its defaults and with every stage on; the speed-ups of every core are printed at the
// end, and what a result lying 16 bytes off its usual place costs. Reading and writing files is
// not measured.
#include <benchmark/benchmark.h>
#include <OpenImageIO/imageio.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/map/tintrix.h"
#include "src/params/tintrix_params.h"
#include "platform/maps/bitmap_map.h"
#include "platform/render/render.h"
#include "bench/ratio_reporter.h"
#include "tests/support/linked_module.h"
#include "bench/uhd_frame.h"

namespace {

enum class Setup { Defaults, EveryStage };

Tintrix* MakeMap(Setup setup) {
    AttachLinkedModule();
    auto* map = static_cast<Tintrix*>(GetTintrixDesc().Create(FALSE));
    // The map holds its source by reference, and the frame is shared by every run.
    RemapDir remap;
    map->SetSubTexmap(slot_src, static_cast<Texmap*>(UhdFrame()->Clone(remap)));
    IParamBlock2& pb = *map->paramBlock;
    if (setup == Setup::EveryStage) {
        pb.SetValue(tx_pre_unmultiply, 0, 1);
        pb.SetValue(tx_gamma, 0, 1.2f);
        pb.SetValue(tx_brightness, 0, 5.0f);
        pb.SetValue(tx_contrast, 0, 110.0f);
        pb.SetValue(tx_pre_clamp_on, 0, 1);
        pb.SetValue(tx_hsl_on, 0, 1);
        pb.SetValue(tx_hsl_hue_off, 0, 20.0f);
        pb.SetValue(tx_hsl_sat_gain, 0, 90.0f);
        pb.SetValue(tx_hsv_on, 0, 1);
        pb.SetValue(tx_hsv_val_gain, 0, 95.0f);
        pb.SetValue(tx_hsv_hue_gain, 0, 10.0f);
        pb.SetValue(tx_rgba_on, 0, 1);
        pb.SetValue(tx_red_gain, 0, 108.0f);
        pb.SetValue(tx_blue_gain, 0, 90.0f);
        pb.SetValue(tx_pre_multiply, 0, 1);
        pb.SetValue(tx_post_on, 0, 1);
        pb.SetValue(tx_post_mono, 0, 0);
        pb.SetValue(tx_post_invert, 0, 1);
        pb.SetValue(tx_post_clamp_on, 0, 1);
        pb.SetValue(tx_post_clamp_norm, 0, 1);
        pb.SetValue(tx_post_clamp_min, 0, 0.05f);
        pb.SetValue(tx_post_clamp_max, 0, 0.95f);
    }
    Interval valid = FOREVER;
    map->Update(0, valid);
    return map;
}

// `shift` floats moves the result from where the allocator puts it, as a buffer of another program
// may lie: a render's rows must not take longer for lying a few bytes off the source's rows.
// `counted` false leaves out the count of pixels that are not finite, which the program always
// makes: only to show what the count costs.
void BM_Apply(benchmark::State& st, Setup setup, bool everyCore, int shift = 0, bool counted = true) {
    Tintrix* map = MakeMap(setup);
    std::vector<float> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4 + static_cast<std::size_t>(shift));
    RenderJob job;
    job.map = map;
    job.width = kWidth;
    job.height = kHeight;
    job.channels = 4;
    job.pixels = pixels.data() + shift;
    job.threads = everyCore ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 1;
    // Counted as the program counts them, so that the count's cost is in the figure.
    NonFinitePixels nonFinite;
    if (counted) job.nonFinite = &nonFinite;
    for (auto _ : st) {
        RenderImage(job);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    const double frame = static_cast<double>(kWidth) * kHeight;
    st.counters["Mpixel"] = benchmark::Counter(frame * st.iterations() / 1.0e6, benchmark::Counter::kIsRate);
    st.counters["threads"] = job.threads;
    map->DeleteMe();
}

}  // namespace

BENCHMARK_CAPTURE(BM_Apply, defaults_1_thread, Setup::Defaults, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Apply, defaults_every_core, Setup::Defaults, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Apply, defaults_1_thread_result_16_bytes_on, Setup::Defaults, false, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Apply, defaults_1_thread_uncounted, Setup::Defaults, false, 0, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Apply, every_stage_1_thread, Setup::EveryStage, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Apply, every_stage_1_thread_uncounted, Setup::EveryStage, false, 0, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Apply, every_stage_every_core, Setup::EveryStage, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
    benchmark::AddCustomContext("frame", std::to_string(kWidth) + "x" + std::to_string(kHeight) + " float RGBA");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (every core's speed-up over one thread), %u cores:\n", std::thread::hardware_concurrency());
    reporter.Ratio("defaults", "BM_Apply/defaults_1_thread/real_time", "BM_Apply/defaults_every_core/real_time");
    reporter.Ratio("every stage", "BM_Apply/every_stage_1_thread/real_time", "BM_Apply/every_stage_every_core/real_time");
    std::printf("\nratio (about 1: where the result lies does not matter):\n");
    reporter.Ratio("defaults, one thread, result 16 bytes on / as allocated",
                   "BM_Apply/defaults_1_thread_result_16_bytes_on/real_time", "BM_Apply/defaults_1_thread/real_time");
    std::printf("\nratios (about 1: counting the pixels that are not finite costs next to nothing):\n");
    reporter.Ratio("defaults, one thread, counted / uncounted", "BM_Apply/defaults_1_thread/real_time",
                   "BM_Apply/defaults_1_thread_uncounted/real_time");
    reporter.Ratio("every stage, one thread, counted / uncounted", "BM_Apply/every_stage_1_thread/real_time",
                   "BM_Apply/every_stage_1_thread_uncounted/real_time");
    benchmark::Shutdown();
    return 0;
}
