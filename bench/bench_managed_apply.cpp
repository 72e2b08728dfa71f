// A colour-managed apply on a UHD float RGBA frame: the grade alone, OpenColorIO converting alone
// (the frame into the working space and back, as the managed apply converts it, row by row on the
// same threads), and the managed apply (the conversions on the render's rows with the grade between
// them), on one thread and on every core, with the managed apply's cost over the grade's printed at
// the end. Reading and writing files is not measured.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/host/colour/colour_spaces.h"
#include "app/host/colour/converted_map.h"
#include "src/map/tintrix.h"
#include "src/params/tintrix_params.h"
#include "platform/render/render.h"
#include "bench/ratio_reporter.h"
#include "tests/support/linked_module.h"
#include "bench/uhd_frame.h"

namespace {

const char* kFrom = "sRGB - Texture";
const char* kWorking = "ACEScg";

const ColourConfig& Config() {
    static std::shared_ptr<const ColourConfig> config =
        ColourConfig::Load(TX_BUILD_DIR "/share/tintrix/tintrix.ocio", {});
    return *config;
}

int Threads(bool everyCore) { return everyCore ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 1; }

// A grade of the kind one makes in a working space: gamma, contrast, HSL saturation.
Tintrix* MakeMap(bool managed) {
    AttachLinkedModule();
    auto* map = static_cast<Tintrix*>(GetTintrixDesc().Create(FALSE));
    RemapDir remap;
    auto* frame = static_cast<Texmap*>(UhdFrame()->Clone(remap));
    if (managed) map->SetSubTexmap(slot_src, new ConvertedMap(frame, Config().Conversion(kFrom, kWorking)));
    else map->SetSubTexmap(slot_src, frame);
    IParamBlock2& pb = *map->paramBlock;
    pb.SetValue(tx_gamma, 0, 1.2f);
    pb.SetValue(tx_contrast, 0, 110.0f);
    pb.SetValue(tx_hsl_on, 0, 1);
    pb.SetValue(tx_hsl_sat_gain, 0, 120.0f);
    Interval valid = FOREVER;
    map->Update(0, valid);
    return map;
}

void Report(benchmark::State& st, int threads) {
    const double frame = static_cast<double>(kWidth) * kHeight;
    st.counters["Mpixel"] = benchmark::Counter(frame * st.iterations() / 1.0e6, benchmark::Counter::kIsRate);
    st.counters["threads"] = threads;
}

void BM_Grade(benchmark::State& st, bool managed, bool everyCore) {
    Tintrix* map = MakeMap(managed);
    const std::shared_ptr<const ColourConversion> back = Config().Conversion(kWorking, kFrom);
    std::vector<float> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    RenderJob job;
    job.map = map;
    job.width = kWidth;
    job.height = kHeight;
    job.channels = 4;
    job.pixels = pixels.data();
    job.threads = Threads(everyCore);
    if (managed) job.afterRow = back.get();
    // Counted as the program counts them, so that the count's cost is in the figure.
    NonFinitePixels nonFinite;
    job.nonFinite = &nonFinite;
    for (auto _ : st) {
        RenderImage(job);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    Report(st, job.threads);
    map->DeleteMe();
}

// The two conversions alone, row by row, the rows shared out to the threads as the renderer does.
void BM_OcioAlone(benchmark::State& st, bool everyCore) {
    const std::shared_ptr<const ColourConversion> into = Config().Conversion(kFrom, kWorking);
    const std::shared_ptr<const ColourConversion> back = Config().Conversion(kWorking, kFrom);
    std::vector<float> frame(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const AColor c = UhdFrame()->Pixel(x, y);
            float* p = &frame[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    std::vector<float> pixels(frame.size());
    const int threads = Threads(everyCore);
    for (auto _ : st) {
        std::atomic<int> next{0};
        auto work = [&] {
            for (int y; (y = next.fetch_add(1)) < kHeight;) {
                float* row = pixels.data() + static_cast<std::size_t>(y) * kWidth * 4;
                std::copy_n(frame.data() + static_cast<std::size_t>(y) * kWidth * 4, kWidth * 4, row);
                into->RunPacked(row, kWidth, 4);
                back->RunPacked(row, kWidth, 4);
            }
        };
        std::vector<std::thread> pool;
        for (int i = 1; i < threads; ++i) pool.emplace_back(work);
        work();
        for (std::thread& t : pool) t.join();
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    Report(st, threads);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Grade, grade_alone_1_thread, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OcioAlone, ocio_alone_1_thread, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Grade, managed_1_thread, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Grade, grade_alone_every_core, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OcioAlone, ocio_alone_every_core, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Grade, managed_every_core, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
    benchmark::AddCustomContext("frame", std::to_string(kWidth) + "x" + std::to_string(kHeight) + " float RGBA");
    benchmark::AddCustomContext("conversions", std::string(kFrom) + " to " + kWorking + " and back");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (the managed apply's time over the grade's alone), %u cores:\n", std::thread::hardware_concurrency());
    reporter.Ratio("managed / grade alone, one thread", "BM_Grade/managed_1_thread/real_time",
                   "BM_Grade/grade_alone_1_thread/real_time");
    reporter.Ratio("managed / grade alone, every core", "BM_Grade/managed_every_core/real_time",
                   "BM_Grade/grade_alone_every_core/real_time");
    benchmark::Shutdown();
    return 0;
}
