// The map against the colour tool a grader would pick instead, side by side in one run on the same
// UHD float frame: the map's brightness/contrast, HSV adjustment and clamp against OpenColorIO's CPU
// processor on the comparable chain (gain and offset, RGB to HSV, gains and offsets, HSV to RGB, a
// range clamp), each with and without a 1.2 gamma in front; the map at its defaults against a memcpy
// of the frame; one core, and every thread count up to the core count for the gamma chain. The
// ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <OpenColorIO/OpenColorIO.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "src/map/tintrix.h"
#include "platform/render/render.h"
#include "platform/render/vector_isa.h"
#include "tests/support/linked_module.h"
#include "bench/uhd_frame.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

int Cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// The frame as interleaved RGBA floats, the processor's input.
const std::vector<float>& FramePixels() {
    static const std::vector<float> pixels = [] {
        std::vector<float> p(static_cast<std::size_t>(kWidth) * kHeight * 4);
        BitmapMap* frame = UhdFrame();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const AColor c = frame->Pixel(x, y);
                float* q = &p[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                q[0] = c.r;
                q[1] = c.g;
                q[2] = c.b;
                q[3] = c.a;
            }
        return p;
    }();
    return pixels;
}

enum class Chain { Defaults, NoGamma, Gamma };

// `widest` narrows the row path the map is prepared for (the host's test hook): so a machine with
// AVX-512 measures the AVX2 path too.
Tintrix* MakeMap(Chain chain, VectorIsa widest) {
    AttachLinkedModule();
    auto* map = static_cast<Tintrix*>(GetTintrixDesc().Create(FALSE));
    RemapDir remap;
    map->SetSubTexmap(0, static_cast<Texmap*>(UhdFrame()->Clone(remap)));
    IParamBlock2& pb = *map->GetParamBlock(0);
    auto set = [&](const char* name, float v) {
        const ParamDef* def = pb.GetDesc()->FindParamByName(name);
        if (def->type == TYPE_FLOAT) pb.SetValue(def->id, 0, v);
        else pb.SetValue(def->id, 0, static_cast<int>(v));
    };
    if (chain != Chain::Defaults) {
        set("contrast", 110.0f);
        set("brightness", 7.0f);
        set("hsv_on", 1);
        set("hsv_hue_off", 36.0f);
        set("hsv_sat_gain", 80.0f);
        set("hsv_sat_off", 5.0f);
        set("hsv_val_gain", 105.0f);
        set("post_on", 1);
        set("post_clamp_on", 1);
        if (chain == Chain::Gamma) set("gamma", 1.2f);
    }
    LimitVectorIsaForTesting(widest);
    Interval valid = FOREVER;
    map->Update(0, valid);
    LimitVectorIsaForTesting(VectorIsa::Avx512);
    return map;
}

// A frame of `width` x `height` (the UHD frame, or its top left corner) through the map, on the
// widest vector path up to `widest` (by default the processor's widest).
void RenderFrames(benchmark::State& st, Chain chain, int width, int height, VectorIsa widest = ProcessorVectorIsa()) {
    if (static_cast<int>(widest) > static_cast<int>(ProcessorVectorIsa())) {
        st.SkipWithError("the processor lacks this path");
        return;
    }
    Tintrix* map = MakeMap(chain, widest);
    if (width != kWidth || height != kHeight) {
        std::vector<float> corner(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            std::memcpy(&corner[static_cast<std::size_t>(y) * width * 4], &FramePixels()[static_cast<std::size_t>(y) * kWidth * 4],
                        static_cast<std::size_t>(width) * 4 * sizeof(float));
        std::string error;
        map->SetSubTexmap(0, BitmapMap::FromPixels(width, height, 4, corner.data(), "corner", error));
    }
    std::vector<float> out(static_cast<std::size_t>(width) * height * 4);
    RenderJob job;
    job.map = map;
    job.width = width;
    job.height = height;
    job.channels = 4;
    job.pixels = out.data();
    job.threads = static_cast<int>(st.range(0));
    for (auto _ : st) {
        RenderImage(job);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    st.counters["Mpixel"] = benchmark::Counter(double(width) * height * st.iterations() / 1.0e6, benchmark::Counter::kIsRate);
    map->DeleteMe();
}

void BM_Map(benchmark::State& st, Chain chain, VectorIsa widest = ProcessorVectorIsa()) {
    RenderFrames(st, chain, kWidth, kHeight, widest);
}
void BM_Map512(benchmark::State& st, Chain chain) { RenderFrames(st, chain, 512, 512); }

OCIO::ConstCPUProcessorRcPtr MakeProcessor(bool gamma) {
    auto group = OCIO::GroupTransform::Create();
    if (gamma) {
        auto exponent = OCIO::ExponentTransform::Create();
        const double e[4] = {1.2, 1.2, 1.2, 1.0};
        exponent->setValue(e);
        group->appendTransform(exponent);
    }
    auto gainOffset = [](double r, double g, double b, double offR, double offG, double offB) {
        auto m = OCIO::MatrixTransform::Create();
        const double mat[16] = {r, 0, 0, 0, 0, g, 0, 0, 0, 0, b, 0, 0, 0, 0, 1};
        const double off[4] = {offR, offG, offB, 0};
        m->setMatrix(mat);
        m->setOffset(off);
        return m;
    };
    group->appendTransform(gainOffset(1.1, 1.1, 1.1, 0.02, 0.02, 0.02));
    group->appendTransform(OCIO::FixedFunctionTransform::Create(OCIO::FIXED_FUNCTION_RGB_TO_HSV));
    group->appendTransform(gainOffset(1.0, 0.8, 1.05, 0.1, 0.05, 0.0));
    auto toRgb = OCIO::FixedFunctionTransform::Create(OCIO::FIXED_FUNCTION_RGB_TO_HSV);
    toRgb->setDirection(OCIO::TRANSFORM_DIR_INVERSE);  // HSV to RGB
    group->appendTransform(toRgb);
    auto clamp = OCIO::RangeTransform::Create();
    clamp->setMinInValue(0.0);
    clamp->setMaxInValue(1.0);
    clamp->setMinOutValue(0.0);
    clamp->setMaxOutValue(1.0);
    group->appendTransform(clamp);
    auto config = OCIO::Config::CreateRaw();
    return config->getProcessor(group)->getDefaultCPUProcessor();
}

// OpenColorIO's processor runs on one thread a call; the rows are shared out in bands, as a host would.
void BM_Ocio(benchmark::State& st, bool gamma) {
    auto cpu = MakeProcessor(gamma);
    const std::vector<float>& in = FramePixels();
    std::vector<float> out(in.size());
    const int threads = static_cast<int>(st.range(0));
    auto band = [&](int i) {
        const int y0 = kHeight * i / threads, y1 = kHeight * (i + 1) / threads;
        const std::size_t at = static_cast<std::size_t>(y0) * kWidth * 4;
        OCIO::PackedImageDesc src(const_cast<float*>(in.data() + at), kWidth, y1 - y0, 4);
        OCIO::PackedImageDesc dst(out.data() + at, kWidth, y1 - y0, 4);
        cpu->apply(src, dst);
    };
    for (auto _ : st) {
        std::vector<std::thread> pool;
        for (int i = 1; i < threads; ++i) pool.emplace_back(band, i);
        band(0);
        for (auto& t : pool) t.join();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    st.counters["Mpixel"] = benchmark::Counter(double(kWidth) * kHeight * st.iterations() / 1.0e6, benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& st) {
    const std::vector<float>& in = FramePixels();
    std::vector<float> out(in.size());
    for (auto _ : st) {
        std::memcpy(out.data(), in.data(), in.size() * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void ThreadCounts(benchmark::internal::Benchmark* b) {
    for (int n = 1; n < Cores(); n *= 2) b->Arg(n);
    b->Arg(Cores());
}

// Keeps each run's real time per iteration, by name, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

}  // namespace

BENCHMARK_CAPTURE(BM_Map, no_gamma, Chain::NoGamma)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ocio, no_gamma, false)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Map, gamma, Chain::Gamma)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ocio, gamma, true)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Map, no_gamma_avx2, Chain::NoGamma, VectorIsa::Avx2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Map, gamma_avx2, Chain::Gamma, VectorIsa::Avx2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Map, defaults, Chain::Defaults)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
// Every core: the defaults (the memory bound of the scaling), and small frames against the UHD one.
BENCHMARK_CAPTURE(BM_Map, defaults, Chain::Defaults)->Arg(Cores())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Map512, gamma, Chain::Gamma)->Arg(Cores())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Map512, defaults, Chain::Defaults)->Arg(Cores())->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("cores", std::to_string(Cores()));
    benchmark::AddCustomContext("frame", std::to_string(kWidth) + "x" + std::to_string(kHeight) + " float RGBA");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& ms = reporter.ms;
    auto ratio = [&](const char* what, const std::string& slow, const std::string& fast) {
        if (ms.count(slow) && ms.count(fast) && ms[fast] > 0.0)
            std::printf("%-44s %6.2fx\n", what, ms[slow] / ms[fast]);
    };
    std::printf("\nratios (above 1: the map is faster), %d cores:\n", Cores());
    ratio("map / OpenColorIO, no gamma, one core", "BM_Ocio/no_gamma/1/real_time", "BM_Map/no_gamma/1/real_time");
    ratio("map / OpenColorIO, gamma 1.2, one core", "BM_Ocio/gamma/1/real_time", "BM_Map/gamma/1/real_time");
    ratio("map on AVX2 / OpenColorIO, no gamma, one core", "BM_Ocio/no_gamma/1/real_time",
          "BM_Map/no_gamma_avx2/1/real_time");
    ratio("map on AVX2 / OpenColorIO, gamma 1.2, one core", "BM_Ocio/gamma/1/real_time", "BM_Map/gamma_avx2/1/real_time");
    ratio("map at its defaults / memcpy, one core", "BM_Memcpy/real_time", "BM_Map/defaults/1/real_time");
    const std::string one = "BM_Map/gamma/1/real_time";
    for (int n = 2; n <= Cores(); n = n * 2 > Cores() && n != Cores() ? Cores() : n * 2) {
        const std::string many = "BM_Map/gamma/" + std::to_string(n) + "/real_time";
        if (ms.count(one) && ms.count(many) && ms[many] > 0.0)
            std::printf("gamma chain on %2d threads: %5.2fx one thread (%.2f of linear)\n", n, ms[one] / ms[many],
                        ms[one] / ms[many] / n);
        if (n == Cores()) break;
    }
    // Scaling: the chain on every core against the larger of linear scaling and the memory bound
    // (the defaults on every core); 1.0 is as good as either allows.
    const std::string all = "/" + std::to_string(Cores()) + "/real_time";
    if (ms.count(one) && ms.count("BM_Map/gamma" + all) && ms.count("BM_Map/defaults" + all)) {
        const double bound = std::max(ms[one] / Cores(), ms["BM_Map/defaults" + all]);
        std::printf("gamma chain on every core / max(one core / %d, defaults on every core): %.2f\n", Cores(),
                    ms["BM_Map/gamma" + all] / bound);
    }
    // Small frames: Mpixel/s of a 512x512 frame over the UHD frame's, every core (1.0: no loss).
    for (const char* chain : {"gamma", "defaults"}) {
        const std::string big = std::string("BM_Map/") + chain + all, small = std::string("BM_Map512/") + chain + all;
        if (ms.count(big) && ms.count(small) && ms[small] > 0.0)
            std::printf("512x512 / UHD Mpixel/s, %s, every core: %.2f\n", chain,
                        (ms[big] / (double(kWidth) * kHeight)) / (ms[small] / (512.0 * 512.0)));
    }
    benchmark::Shutdown();
    return 0;
}
