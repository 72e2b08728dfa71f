// The prepared state and the five-stage pipeline of a Tintrix map, checked against the reference
// chain bit for bit over random parameter sets, and against known answers in the corner cases.
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include "engine_fixture.h"
#include "platform/maps/bitmap_map.h"
#include "platform/maps/constant_map.h"
#include "platform/maps/procedural_maps.h"
#include "engine/rows/row_kernel.h"
#include "platform/render/render.h"
#include "platform/render/span.h"

using txref::Raw;
using txref::Slots;
using txtest::MakeMap;
using txtest::SameBits;
using txtest::Str;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Random inputs with a bias towards the values where implementations go wrong: identities, ties,
// zero and negative zero alphas, values outside 0..1, and now and then a NaN or an infinity.
class Gen {
public:
    explicit Gen(unsigned seed) : rng_(seed) {}

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(int percent) { return Int(0, 99) < percent; }

    float Component(bool allowNonFinite) {
        const int k = Int(0, 99);
        if (k < 60) return Uniform(0.0f, 1.0f);
        if (k < 75) return Uniform(-0.5f, 1.5f);
        if (k < 81) return 0.0f;
        if (k < 87) return 1.0f;
        if (k < 90) return 0.5f;
        if (k < 95) return Uniform(-50.0f, 50.0f);
        if (!allowNonFinite || k < 97) return -0.0f;
        if (k < 98) return kNaN;
        return k < 99 ? kInf : -kInf;
    }
    AColor Colour(bool allowNonFinite) {
        AColor c(Component(allowNonFinite), Component(allowNonFinite), Component(allowNonFinite), 1.0f);
        const int tie = Int(0, 9);  // greys and two-way ties
        if (tie == 0) c.g = c.b = c.r;
        else if (tie == 1) c.g = c.r;
        else if (tie == 2) c.b = c.g;
        else if (tie == 3) c.b = c.r;
        const int a = Int(0, 9);
        c.a = a < 3 ? 1.0f : a == 3 ? 0.0f : a == 4 ? -0.0f : a == 5 && allowNonFinite ? kNaN : Uniform(-0.2f, 1.2f);
        return c;
    }
    float Percent(float identity) {
        const int k = Int(0, 9);
        if (k < 4) return identity;
        if (k < 5) return 0.0f;
        if (k < 9) return Uniform(-150.0f, 250.0f);
        return Uniform(-1.0e4f, 1.0e4f);
    }
    float Degrees() {
        const int k = Int(0, 9);
        if (k < 4) return 0.0f;
        if (k < 5) return static_cast<float>(Int(-8, 8) * 45);
        if (k < 9) return Uniform(-720.0f, 720.0f);
        return Uniform(-1.0e5f, 1.0e5f);
    }
    float Gamma() {
        const int k = Int(0, 9);
        if (k < 4) return 1.0f;
        if (k < 5) return Chance(50) ? 2.0f : 0.5f;
        if (k < 9) return Uniform(0.01f, 10.0f);
        return Uniform(-2.0f, 0.01f);
    }
    float Bound() { return Chance(5) ? 0.5f : Uniform(-0.5f, 1.5f); }
    int Switch() { return Chance(50) ? (Chance(90) ? 1 : (Chance(50) ? 2 : -1)) : 0; }
    int Chan() { return Chance(95) ? Int(0, 16) : (Chance(50) ? -3 : 20); }

    Raw Params() {
        Raw r;
        r.src_color = Color(Component(true), Component(true), Component(true));
        r.pre_on = Switch();
        r.brightness = Percent(0.0f);
        r.contrast = Percent(100.0f);
        r.gamma = Gamma();
        r.pre_unmultiply = Switch();
        r.pre_clamp_on = Switch();
        r.pre_clamp_min = Bound();
        r.pre_clamp_max = Chance(10) ? r.pre_clamp_min : Bound();
        r.pre_clamp_norm = Switch();
        r.pre_invert = Switch();
        r.pre_mono = Switch();
        r.hsl_on = Switch();
        r.hsl_hue_off = Degrees();
        r.hsl_hue_gain = Degrees();
        r.hsl_sat_off = Percent(0.0f);
        r.hsl_sat_gain = Percent(100.0f);
        r.hsl_light_off = Percent(0.0f);
        r.hsl_light_gain = Percent(100.0f);
        r.hsv_on = Switch();
        r.hsv_hue_off = Degrees();
        r.hsv_hue_gain = Degrees();
        r.hsv_sat_off = Percent(0.0f);
        r.hsv_sat_gain = Percent(100.0f);
        r.hsv_val_off = Percent(0.0f);
        r.hsv_val_gain = Percent(100.0f);
        r.rgba_on = Switch();
        r.red_off = Percent(0.0f);
        r.red_gain = Percent(100.0f);
        r.green_off = Percent(0.0f);
        r.green_gain = Percent(100.0f);
        r.blue_off = Percent(0.0f);
        r.blue_gain = Percent(100.0f);
        r.alpha_off = Percent(0.0f);
        r.alpha_gain = Percent(100.0f);
        r.red_chan = Chan();
        r.green_chan = Chan();
        r.blue_chan = Chan();
        r.alpha_chan = Chan();
        r.pre_multiply = Switch();
        r.post_on = Switch();
        r.post_clamp_on = Switch();
        r.post_clamp_min = Bound();
        r.post_clamp_max = Chance(10) ? r.post_clamp_min : Bound();
        r.post_clamp_norm = Switch();
        r.post_invert = Switch();
        r.post_mono = Switch();
        return r;
    }
    Slots Maps() {
        Slots s;
        for (int k = 0; k < kNumSubMaps; ++k) {
            s.present[k] = Chance(k == 0 ? 60 : 20);
            if (s.present[k]) s.colour[k] = Colour(k == 0);
        }
        return s;
    }

private:
    std::mt19937 rng_;
};

std::string Describe(const Raw& r, const Slots& s) {
    std::ostringstream o;
    for (const txtest::FloatParam& p : txtest::kFloatParams) o << "f" << p.id << "=" << Str(r.*p.field) << " ";
    for (const txtest::IntParam& p : txtest::kIntParams) o << "i" << p.id << "=" << r.*p.field << " ";
    o << "src_color=(" << Str(r.src_color.r) << "," << Str(r.src_color.g) << "," << Str(r.src_color.b) << ")";
    for (int k = 0; k < kNumSubMaps; ++k)
        if (s.present[k]) o << " slot" << k << "=" << Str(s.colour[k]);
    return o.str();
}

// The parameters with every stage after `last` switched off.
Raw UpTo(Raw raw, ProbeStage last) {
    if (last < kProbePre) raw.pre_on = 0;
    if (last < kProbeHsl) raw.hsl_on = 0;
    if (last < kProbeHsv) raw.hsv_on = 0;
    if (last < kProbeRgba) raw.rgba_on = 0;
    if (last < kProbePost) raw.post_on = 0;
    return raw;
}

// The stage probe of a fresh sample, reached as a host reaches it: its result is EvalColor's
// (`got`), and its colour after each stage the reference chain's with the later stages off.
bool CompareProbe(Tintrix& map, const Slots& slots, const Raw& raw, const AColor& got) {
    auto* probe = static_cast<IStageProbe*>(map.GetInterface(I_STAGEPROBE));
    if (!probe) {
        ADD_FAILURE() << "the map offers no stage probe";
        return false;
    }
    ShadeContext sc;
    AColor colours[kProbeStages];
    probe->ProbeStages(sc, colours);
    AColor cached;
    if (!SameBits(colours[kProbeResult], got) || !sc.GetCache(&map, cached) || !SameBits(cached, got)) {
        ADD_FAILURE() << "probed result " << Str(colours[kProbeResult]) << " EvalColor " << Str(got) << "\n  "
                      << Describe(raw, slots);
        return false;
    }
    for (int k = kProbeSource; k < kProbeResult; ++k) {
        const Raw upTo = UpTo(raw, static_cast<ProbeStage>(k));
        const txref::Sample want = txref::Evaluate(txref::Prepare(upTo, slots.present), slots);
        if (want.open) continue;
        if (!SameBits(colours[k], want.c)) {
            ADD_FAILURE() << "after stage " << k << " the probe has " << Str(colours[k]) << ", the chain up to it "
                          << Str(want.c) << "\n  " << Describe(raw, slots);
            return false;
        }
    }
    return true;
}

// Evaluates the map once on a fresh sample and compares with the reference; returns false on a
// difference (after reporting it).
bool CompareSample(Tintrix& map, const txref::Prep& prep, const Slots& slots, const Raw& raw, int& open) {
    const txref::Sample want = txref::Evaluate(prep, slots);
    if (want.open) {
        ++open;
        return true;
    }
    ShadeContext sc;
    const AColor got = map.EvalColor(sc);
    AColor cached;
    const bool inCache = sc.GetCache(&map, cached);
    if (!SameBits(got, want.c) || !inCache || !SameBits(cached, got)) {
        ADD_FAILURE() << "engine " << Str(got) << " reference " << Str(want.c) << (inCache ? "" : " (not cached)")
                      << "\n  " << Describe(raw, slots);
        return false;
    }
    if (!CompareProbe(map, slots, raw, got)) return false;
    // The row paths: with constant maps every sample of a row has the reference's answer, on every
    // row path the processor has; and so has every pixel of an image the renderer makes (whose
    // thread count changes no byte: the apply tests).
    for (const RowPath path : txtest::PathsHere()) {
        txtest::PrepareOnPath(map, path);
        if (map.state.kernel.path != path) {
            ADD_FAILURE() << "prepared for the " << txtest::PathName(path) << " path, the map took another";
            return false;
        }
        for (int count : {1, 7, 37, 64}) {
            SpanScratch scratch;
            ShadeContext rowSc;
            SampleSpan span;
            span.width = 64;
            span.height = 3;
            span.y = 1;
            span.x0 = 64 - count;
            span.count = count;
            span.sc = &rowSc;
            span.scratch = &scratch;
            std::vector<AColor> row(static_cast<std::size_t>(count));
            map.EvalColorSpan(span, row.data());
            for (int i = 0; i < count; ++i)
                if (!SameBits(row[static_cast<std::size_t>(i)], want.c)) {
                    ADD_FAILURE() << txtest::PathName(path) << " path, row of " << count << ", sample " << i << ": "
                                  << Str(row[static_cast<std::size_t>(i)]) << " reference " << Str(want.c) << "\n  "
                                  << Describe(raw, slots);
                    return false;
                }
        }
        ShadeContext one;
        if (!SameBits(map.EvalColor(one), want.c)) {
            ADD_FAILURE() << "prepared for the " << txtest::PathName(path) << " path, EvalColor differs";
            return false;
        }
    }
    std::vector<AColor> image(19 * 4);
    RenderJob job;
    job.map = &map;
    job.width = 19;
    job.height = 4;
    job.pixels = &image[0].r;
    job.threads = 1;
    RenderImage(job);
    for (std::size_t i = 0; i < image.size(); ++i)
        if (!SameBits(image[i], want.c)) {
            ADD_FAILURE() << "rendered pixel " << i << ": " << Str(image[i]) << " reference " << Str(want.c) << "\n  "
                          << Describe(raw, slots);
            return false;
        }
    return true;
}

TEST(PipelineReference, RandomParameterSetsMatchBitForBit) {
    Gen gen(20240611u);
    int compared = 0, open = 0, failures = 0;
    for (int set = 0; set < 3000 && failures < 10; ++set) {
        const Raw raw = gen.Params();
        Slots slots = gen.Maps();
        ConstantMap* source;
        Tintrix* map = txtest::MakeMapOfConstants(raw, slots, &source);
        const txref::Prep prep = txref::Prepare(raw, slots.present);
        const std::string diff = txtest::PrepDiff(map->state, prep);
        if (!diff.empty()) {
            ADD_FAILURE() << "prepared state differs: " << diff << "\n  " << Describe(raw, slots);
            ++failures;
        }
        // With a source map, several source colours go through the same prepared state.
        const int samples = slots.present[0] ? 8 : 1;
        for (int i = 0; i < samples && failures < 10; ++i) {
            if (i > 0) {
                slots.colour[0] = gen.Colour(true);
                source->SetColor(slots.colour[0]);
            }
            if (!CompareSample(*map, prep, slots, raw, open)) ++failures;
            ++compared;
        }
        map->DeleteMe();
    }
    EXPECT_EQ(failures, 0);
    // The cases without a promised answer (non-finite hues) must stay rare, or the comparison would prove little.
    EXPECT_LT(open * 20, compared) << open << " of " << compared << " samples had no defined answer";
}

// Rows against single samples where every sample differs: procedural maps in the source and the
// modulation slots, rows of 1, 7, 37 and a whole row of the grid, at several places in it. The
// single-sample path is the one checked against the reference above.
TEST(PipelineSpan, RowsGiveEachSampleTheBitsOfEvalColor) {
    Gen gen(20261218u);
    int failures = 0;
    const int width = 53, height = 4;
    for (int set = 0; set < 400 && failures < 5; ++set) {
        const Raw raw = gen.Params();
        auto* map = new Tintrix(FALSE);
        txtest::WriteRaw(*map, raw);
        for (int k = 0; k < kNumSubMaps; ++k) {
            if (!gen.Chance(k == 0 ? 70 : 30)) continue;
            Texmap* m = nullptr;
            switch (gen.Int(0, 3)) {
                case 0: {
                    auto* c = new CheckerMap();
                    c->SetChecks(gen.Int(1, 9));
                    m = c;
                    break;
                }
                case 1: {
                    auto* g = new GradientMap();
                    g->SetAxis(gen.Chance(50) ? GradientMap::kAlongU : GradientMap::kAlongV);
                    m = g;
                    break;
                }
                case 2: {
                    auto* n = new NoiseMap();
                    n->SetSeed(static_cast<std::uint32_t>(gen.Int(0, 1000)));
                    m = n;
                    break;
                }
                default: m = new ConstantMap(gen.Colour(k == 0)); break;
            }
            map->SetSubTexmap(k, m);
        }
        Interval iv = FOREVER;
        map->Update(0, iv);
        SpanScratch scratch;  // one per thread in a renderer: reused across rows here too
        for (const auto& [x0, count] : {std::pair{0, 1}, {5, 7}, {16, 37}, {0, width}}) {
            for (int y = 0; y < height && failures < 5; ++y) {
                ShadeContext rowSc, one;
                SampleSpan span;
                span.width = width;
                span.height = height;
                span.x0 = x0;
                span.y = y;
                span.count = count;
                span.sc = &rowSc;
                span.scratch = &scratch;
                std::vector<AColor> row(static_cast<std::size_t>(count));
                std::vector<float> mono(static_cast<std::size_t>(count));
                map->EvalColorSpan(span, row.data());
                map->EvalMonoSpan(span, mono.data());
                for (int i = 0; i < count; ++i) {
                    PrepareSample(one, span, i);
                    const AColor want = map->EvalColor(one);
                    PrepareSample(one, span, i);
                    const float wantMono = map->EvalMono(one);
                    if (!SameBits(row[static_cast<std::size_t>(i)], want) || !SameBits(mono[static_cast<std::size_t>(i)], wantMono)) {
                        ADD_FAILURE() << "set " << set << " row " << y << " x " << x0 + i << ": row " << Str(row[static_cast<std::size_t>(i)])
                                      << " sample " << Str(want) << "\n  " << Describe(raw, Slots{});
                        ++failures;
                        break;
                    }
                }
            }
        }
        EXPECT_EQ(scratch.Mark(), 0u) << "every row gives its scratch back";
        map->DeleteMe();
    }
    EXPECT_EQ(failures, 0);
}

// A map whose every sample is a different colour drawn like the reference comparison's inputs
// (NaNs, infinities, ties, zero alphas), picked by the sample's UV, so that the lanes of a vector see
// unrelated colours. Its mono value is the colour's intensity, as for any map.
class ScatterMap : public Texmap {
public:
    ScatterMap(Gen& gen, bool nonFinite) {
        for (AColor& c : colours_) c = gen.Colour(nonFinite);
    }
    Class_ID ClassID() override { return Class_ID(0x5c47, 0x7e11); }
    void GetClassName(MSTR& s) override { s = "Scatter"; }
    ReferenceTarget* Clone(RemapDir&) override { return nullptr; }
    AColor EvalColor(ShadeContext& sc) override {
        const Point3 uvw = sc.UVW();
        std::uint32_t u, v;
        std::memcpy(&u, &uvw.x, 4);
        std::memcpy(&v, &uvw.y, 4);
        return colours_[((u * 2654435761u) ^ (v * 40503u)) % colours_.size()];
    }

private:
    std::array<AColor, 97> colours_;
};

// Each row path against single samples on scattered colours, for random parameter sets; every step
// the kernel choice distinguishes is run many times. A path the processor lacks is skipped.
class RowPathTest : public testing::TestWithParam<RowPath> {};

TEST_P(RowPathTest, GivesTheBitsOfEvalColor) {
    const RowPath path = GetParam();
    if (!txtest::HasPath(path)) GTEST_SKIP() << "this processor has no " << txtest::PathName(path) << " path";
    Gen gen(977u);
    int failures = 0;
    std::array<int, RowKernel::kMaxSteps> stepRuns{};
    // The last row is wider than the pieces a row is evaluated in, and starts inside one.
    const int width = 600, height = 3;
    for (int set = 0; set < 1500 && failures < 5; ++set) {
        const Raw raw = gen.Params();
        auto* map = new Tintrix(FALSE);
        txtest::WriteRaw(*map, raw);
        for (int k = 0; k < kNumSubMaps; ++k)
            if (gen.Chance(k == 0 ? 90 : 25)) map->SetSubTexmap(k, new ScatterMap(gen, k == 0));
        txtest::PrepareOnPath(*map, path);
        const RowKernel& kernel = map->state.kernel;
        ASSERT_EQ(kernel.path, path);
        for (int j = 0; j < kernel.count; ++j) ++stepRuns[static_cast<std::size_t>(kernel.steps[j])];
        SpanScratch scratch;
        for (const auto& [x0, count] : {std::pair{3, 1}, {9, 7}, {20, 37}, {0, 64}, {13, width - 13}}) {
            ShadeContext rowSc, one;
            SampleSpan span;
            span.width = width;
            span.height = height;
            span.x0 = x0;
            span.y = 1;
            span.count = count;
            span.sc = &rowSc;
            span.scratch = &scratch;
            std::vector<AColor> row(static_cast<std::size_t>(count));
            map->EvalColorSpan(span, row.data());
            for (int i = 0; i < count; ++i) {
                PrepareSample(one, span, i);
                const AColor want = map->EvalColor(one);
                if (!SameBits(row[static_cast<std::size_t>(i)], want)) {
                    ADD_FAILURE() << "row of " << count << ", sample " << i << ": " << Str(row[static_cast<std::size_t>(i)])
                                  << " sample " << Str(want) << "\n  " << Describe(raw, Slots{});
                    ++failures;
                    break;
                }
            }
        }
        map->DeleteMe();
    }
    EXPECT_EQ(failures, 0);
    for (std::size_t step = 0; step < stepRuns.size(); ++step)
        EXPECT_GT(stepRuns[step], 50) << "row step " << step << " was hardly exercised";
}

// Float values read through a conversion, so that the picture is not offered where it lies.
void CopyFloats(const void* in, std::size_t count, float* out) { std::memcpy(out, in, count * sizeof(float)); }

// A picture whose rows the steps read where they lie, against the same picture through a conversion
// (copied into the row first, as for any source), against single samples; and a render over the
// picture it reads, in place and a few pixels on.
TEST_P(RowPathTest, SourcePixelsReadWhereTheyLieGiveTheBitsOfACopy) {
    const RowPath path = GetParam();
    if (!txtest::HasPath(path)) GTEST_SKIP() << "this processor has no " << txtest::PathName(path) << " path";
    Gen gen(4177u);
    const int width = 600, height = 3;
    std::vector<AColor> picture(static_cast<std::size_t>(width) * height);
    for (AColor& c : picture) c = gen.Colour(true);
    const std::vector<AColor> original = picture;
    BitmapMap::PixelView direct;
    direct.pixels = picture.data();
    BitmapMap::PixelView converted = direct;
    converted.toFloat = CopyFloats;
    int failures = 0, offered = 0;
    for (int set = 0; set < 300 && failures < 5; ++set) {
        const Raw raw = gen.Params();
        std::string error;
        Tintrix* maps[2];
        for (int m = 0; m < 2; ++m) {
            maps[m] = new Tintrix(FALSE);
            txtest::WriteRaw(*maps[m], raw);
            maps[m]->SetSubTexmap(0, BitmapMap::OverPixels(width, height, m == 0 ? direct : converted, "picture", error));
        }
        for (int k = 1; k < kNumSubMaps; ++k)
            if (gen.Chance(25)) {
                const auto seed = static_cast<unsigned>(gen.Int(0, 1 << 30));
                for (Tintrix* map : maps) {
                    Gen same(seed);  // the same colours for both maps
                    map->SetSubTexmap(k, new ScatterMap(same, false));
                }
            }
        for (Tintrix* map : maps) txtest::PrepareOnPath(*map, path);
        ASSERT_EQ(maps[0]->state.kernel.path, path);
        SpanScratch scratch;
        for (const auto& [x0, count] : {std::pair{3, 1}, {9, 7}, {20, 37}, {0, 64}, {13, width - 13}}) {
            ShadeContext rowSc, one;
            SampleSpan span{width, height, x0, 1, count, &rowSc, &scratch};
            AColor* const source = picture.data() + static_cast<std::size_t>(width) + x0;
            offered += ColorSpanPixels(maps[0]->GetSubTexmap(0), span) == source;
            std::vector<AColor> want(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                PrepareSample(one, span, i);
                want[static_cast<std::size_t>(i)] = maps[1]->EvalColor(one);
            }
            std::vector<AColor> apart(static_cast<std::size_t>(count)), copied(static_cast<std::size_t>(count));
            maps[0]->EvalColorSpan(span, apart.data());
            maps[1]->EvalColorSpan(span, copied.data());
            // Over the picture: on its own row, and starting five pixels on from it.
            std::vector<AColor> over[2];
            for (int shift : {0, 5}) {
                maps[0]->EvalColorSpan(span, source + shift);
                over[shift != 0].assign(source + shift, source + shift + count);
                picture = original;
            }
            const std::pair<const char*, const std::vector<AColor>*> rows[] = {
                {"read where it lies", &apart}, {"copied", &copied}, {"over itself", &over[0]}, {"over itself, 5 on", &over[1]}};
            for (const auto& [name, row] : rows)
                for (int i = 0; i < count; ++i)
                    if (!SameBits((*row)[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)])) {
                        ADD_FAILURE() << name << ", row of " << count << ", sample " << i << ": " << Str((*row)[static_cast<std::size_t>(i)])
                                      << " sample " << Str(want[static_cast<std::size_t>(i)]) << "\n  " << Describe(raw, Slots{});
                        ++failures;
                        break;
                    }
        }
        for (Tintrix* map : maps) map->DeleteMe();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(offered, 300 * 5) << "the picture offers its rows where they lie";
}

INSTANTIATE_TEST_SUITE_P(PipelineSpan, RowPathTest, testing::Values(RowPath::Plain, RowPath::Avx2, RowPath::Avx512),
                         [](const testing::TestParamInfo<RowPath>& p) {
                             return std::string(p.param == RowPath::Avx512 ? "Avx512" : p.param == RowPath::Avx2 ? "Avx2" : "Plain");
                         });

// ---------------------------------------------------------------------------------------------
// Preparation corner cases

struct PrepCase {
    int line;
    const char* what;
    std::function<void(Raw&, Slots&)> setup;
    std::function<void(const EvalState&)> check;
};

void RunPrepCase(const PrepCase& c) {
    SCOPED_TRACE(testing::Message() << "case at line " << c.line << ": " << c.what);
    Raw raw;
    Slots slots;
    c.setup(raw, slots);
    Tintrix* map = MakeMap(raw, slots);
    c.check(map->state);
    EXPECT_EQ(txtest::PrepDiff(map->state, txref::Prepare(raw, slots.present)), "");
    map->DeleteMe();
}

TEST(PipelinePreparation, DefaultsLeaveEveryStageIdle) {
    auto* map = new Tintrix(FALSE);
    Interval iv = FOREVER;
    map->Update(0, iv);
    const EvalState& s = map->state;
    EXPECT_TRUE(s.pre_active);
    EXPECT_FALSE(s.bc_active);
    EXPECT_FALSE(s.gamma_active);
    EXPECT_FALSE(s.hsl_active);
    EXPECT_FALSE(s.hsv_active);
    EXPECT_FALSE(s.rgba_active);
    EXPECT_FALSE(s.post_active);
    const Slots none;
    EXPECT_EQ(txtest::PrepDiff(s, txref::Prepare(Raw{}, none.present)), "");
    ShadeContext sc;
    EXPECT_TRUE(SameBits(map->EvalColor(sc), AColor(1.0f, 0.0f, 0.0f, 1.0f)));
    map->DeleteMe();
}

TEST(PipelinePreparation, CornerCases) {
    const PrepCase cases[] = {
        {__LINE__, "invert makes contrast -1 and activates brightness/contrast",
         [](Raw& r, Slots&) { r.pre_invert = 1; },
         [](const EvalState& s) {
             EXPECT_EQ(s.contrast, -1.0f);
             EXPECT_TRUE(s.bc_active);
         }},
        {__LINE__, "any non-zero switch value counts as on",
         [](Raw& r, Slots&) { r.pre_invert = 2; r.hsl_on = -1; r.hsl_sat_gain = 50.0f; },
         [](const EvalState& s) {
             EXPECT_EQ(s.contrast, -1.0f);
             EXPECT_TRUE(s.hsl_active);
         }},
        {__LINE__, "contrast 100 is exactly 1",
         [](Raw&, Slots&) {}, [](const EvalState& s) { EXPECT_EQ(s.contrast, 1.0f); }},
        {__LINE__, "reversed pre clamp bounds are swapped",
         [](Raw& r, Slots&) { r.pre_clamp_min = 0.8f; r.pre_clamp_max = 0.2f; },
         [](const EvalState& s) {
             EXPECT_EQ(s.pre.clamp_min, 0.2f);
             EXPECT_EQ(s.pre.clamp_max, 0.8f);
             EXPECT_NEAR(s.pre.norm_scale, 1.0 / 0.6, 1e-5);
             EXPECT_EQ(s.pre.norm_base, AColor(0.2f, 0.2f, 0.2f, 0.2f));
         }},
        {__LINE__, "reversed post clamp bounds are swapped",
         [](Raw& r, Slots&) { r.post_clamp_min = 0.8f; r.post_clamp_max = 0.2f; },
         [](const EvalState& s) {
             EXPECT_EQ(s.post.clamp_min, 0.2f);
             EXPECT_EQ(s.post.clamp_max, 0.8f);
             EXPECT_NEAR(s.post.norm_scale, 1.0 / 0.6, 1e-5);
         }},
        {__LINE__, "equal bounds give a scale of exactly 1",
         [](Raw& r, Slots&) { r.pre_clamp_min = r.pre_clamp_max = 0.5f; r.post_clamp_min = r.post_clamp_max = 0.5f; },
         [](const EvalState& s) {
             EXPECT_EQ(s.pre.norm_scale, 1.0f);
             EXPECT_EQ(s.post.norm_scale, 1.0f);
         }},
        {__LINE__, "a NaN bound keeps the order and makes the scale NaN",
         [](Raw& r, Slots&) { r.pre_clamp_min = kNaN; r.pre_clamp_max = -1.0f; r.post_clamp_min = 2.0f; r.post_clamp_max = kNaN; },
         [](const EvalState& s) {
             EXPECT_TRUE(std::isnan(s.pre.clamp_min));
             EXPECT_EQ(s.pre.clamp_max, -1.0f);
             EXPECT_TRUE(std::isnan(s.pre.norm_scale));
             EXPECT_EQ(s.post.clamp_min, 2.0f);
             EXPECT_TRUE(std::isnan(s.post.norm_scale));
         }},
        {__LINE__, "gamma 1 is idle", [](Raw& r, Slots&) { r.gamma = 1.0f; },
         [](const EvalState& s) { EXPECT_FALSE(s.gamma_active); }},
        {__LINE__, "gamma 0.99 is active", [](Raw& r, Slots&) { r.gamma = 0.99f; },
         [](const EvalState& s) { EXPECT_TRUE(s.gamma_active); }},
        {__LINE__, "brightness alone activates brightness/contrast", [](Raw& r, Slots&) { r.brightness = 1.0f; },
         [](const EvalState& s) { EXPECT_TRUE(s.bc_active); }},
        {__LINE__, "HSL at identity without maps stays idle", [](Raw& r, Slots&) { r.hsl_on = 1; },
         [](const EvalState& s) {
             EXPECT_FALSE(s.hsl_changes);
             EXPECT_FALSE(s.hsl_active);
             EXPECT_FALSE(s.hsl_needed);
         }},
        {__LINE__, "a lightness-offset map alone activates HSL",
         [](Raw& r, Slots& m) { r.hsl_on = 1; m.present[slot_hsl_light_off] = true; },
         [](const EvalState& s) { EXPECT_TRUE(s.hsl_active); }},
        {__LINE__, "a hue gain without a map is a change", [](Raw& r, Slots&) { r.hsl_hue_gain = 10.0f; r.hsv_hue_gain = -5.0f; },
         [](const EvalState& s) {
             EXPECT_TRUE(s.hsl_changes);
             EXPECT_TRUE(s.hsv_changes);
         }},
        {__LINE__, "selections 16 and -3 are clamped",
         [](Raw& r, Slots&) { r.red_chan = 16; r.green_chan = -3; r.blue_chan = 15; r.alpha_chan = 0; },
         [](const EvalState& s) {
             EXPECT_EQ(s.red_chan, 15);
             EXPECT_EQ(s.green_chan, 0);
             EXPECT_EQ(s.blue_chan, 15);
             EXPECT_EQ(s.alpha_chan, 0);
         }},
        {__LINE__, "an HSL channel source needs HSL values with every stage off",
         [](Raw& r, Slots&) { r.alpha_chan = 11; r.rgba_on = 0; },
         [](const EvalState& s) {
             EXPECT_TRUE(s.hsl_needed);
             EXPECT_FALSE(s.hsl_active);
             EXPECT_FALSE(s.hsv_needed);
         }},
        {__LINE__, "an HSV channel source needs HSV values", [](Raw& r, Slots&) { r.red_chan = 13; r.rgba_on = 1; },
         [](const EvalState& s) {
             EXPECT_TRUE(s.hsv_needed);
             EXPECT_FALSE(s.hsv_active);
             EXPECT_FALSE(s.hsl_needed);
         }},
        {__LINE__, "a clamped selection of 16 needs HSV values", [](Raw& r, Slots&) { r.blue_chan = 16; },
         [](const EvalState& s) { EXPECT_TRUE(s.hsv_needed); }},
        {__LINE__, "units: percent, degrees, colour units",
         [](Raw& r, Slots&) {
             r.brightness = 50.0f; r.hsl_hue_off = 90.0f; r.hsv_hue_gain = 360.0f; r.red_gain = 250.0f;
             r.pre_clamp_max = 3.0f; r.gamma = 2.5f;
         },
         [](const EvalState& s) {
             EXPECT_EQ(s.brightness, 0.5f);
             EXPECT_EQ(s.hsl.hue_off, 0.25f);
             EXPECT_EQ(s.hsv.hue_gain, 1.0f);
             EXPECT_NEAR(s.red_gain, 2.5f, 1e-6);
             EXPECT_EQ(s.pre.clamp_max, 3.0f);
             EXPECT_EQ(s.gamma, 2.5f);
         }},
    };
    for (const PrepCase& c : cases) RunPrepCase(c);
}

TEST(PipelinePreparation, EachAdjustmentMapAloneCountsAsAChange) {
    for (int slot = 1; slot < kNumSubMaps; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        Slots slots;
        slots.present[slot] = true;
        Raw raw;
        raw.hsv_on = 1;
        Tintrix* map = MakeMap(raw, slots);
        const bool hsl = slot >= 14, hsv = slot <= 5;
        EXPECT_EQ(map->state.hsl_changes != 0, hsl);
        EXPECT_EQ(map->state.hsl_active != 0, false);
        EXPECT_EQ(map->state.hsv_changes != 0, hsv);
        EXPECT_EQ(map->state.hsv_active != 0, hsv);
        map->DeleteMe();
    }
}

// ---------------------------------------------------------------------------------------------
// Pipeline corner cases: known answers, each also held against the reference bit for bit

struct ColourCase {
    int line;
    const char* what;
    std::function<void(Raw&, Slots&)> setup;
    AColor source;  // put into slot 0 unless the setup removes it
    AColor want;    // NaN where the answer is NaN
    float tolerance;
};

void RunColourCase(const ColourCase& c) {
    SCOPED_TRACE(testing::Message() << "case at line " << c.line << ": " << c.what);
    Raw raw;
    Slots slots;
    slots.present[0] = true;
    slots.colour[0] = c.source;
    c.setup(raw, slots);
    Tintrix* map = MakeMap(raw, slots);
    ShadeContext sc;
    const AColor got = map->EvalColor(sc);
    const float g[4] = {got.r, got.g, got.b, got.a}, w[4] = {c.want.r, c.want.g, c.want.b, c.want.a};
    for (int i = 0; i < 4; ++i) {
        if (std::isnan(w[i])) EXPECT_TRUE(std::isnan(g[i])) << "channel " << i << " is " << g[i];
        else EXPECT_NEAR(g[i], w[i], c.tolerance) << "channel " << i;
    }
    const txref::Sample ref = txref::Evaluate(txref::Prepare(raw, slots.present), slots);
    EXPECT_TRUE(SameBits(got, ref.c)) << "engine " << Str(got) << " reference " << Str(ref.c);
    map->DeleteMe();
}

TEST(PipelineEval, CornerCases) {
    const ColourCase cases[] = {
        {__LINE__, "defaults return the source exactly", [](Raw&, Slots&) {},
         AColor(0.123f, -0.7f, 3.5f, 0.25f), AColor(0.123f, -0.7f, 3.5f, 0.25f), 0.0f},
        {__LINE__, "defaults with a swatch give alpha 1",
         [](Raw& r, Slots& m) { m.present[0] = false; r.src_color = Color(0.3f, 0.6f, 0.9f); },
         AColor(), AColor(0.3f, 0.6f, 0.9f, 1.0f), 0.0f},
        {__LINE__, "un-multiply", [](Raw& r, Slots&) { r.pre_unmultiply = 1; },
         AColor(0.2f, 0.3f, 0.4f, 0.5f), AColor(0.4f, 0.6f, 0.8f, 0.5f), 1e-6f},
        {__LINE__, "un-multiply skips alpha 0", [](Raw& r, Slots&) { r.pre_unmultiply = 1; },
         AColor(0.2f, 0.3f, 0.4f, 0.0f), AColor(0.2f, 0.3f, 0.4f, 0.0f), 0.0f},
        {__LINE__, "un-multiply skips alpha -0", [](Raw& r, Slots&) { r.pre_unmultiply = 1; },
         AColor(0.2f, 0.3f, 0.4f, -0.0f), AColor(0.2f, 0.3f, 0.4f, -0.0f), 0.0f},
        {__LINE__, "un-multiply divides by a NaN alpha", [](Raw& r, Slots&) { r.pre_unmultiply = 1; },
         AColor(0.2f, 0.3f, 0.4f, kNaN), AColor(kNaN, kNaN, kNaN, kNaN), 0.0f},
        {__LINE__, "mono takes the incoming intensity, before un-multiply",
         [](Raw& r, Slots&) { r.pre_unmultiply = 1; r.pre_mono = 1; },
         AColor(0.2f, 0.4f, 0.6f, 0.5f), AColor(0.4f, 0.4f, 0.4f, 0.5f), 1e-6f},
        {__LINE__, "invert, alpha included", [](Raw& r, Slots&) { r.pre_invert = 1; },
         AColor(0.2f, 0.4f, 0.6f, 1.0f), AColor(0.8f, 0.6f, 0.4f, 0.0f), 1e-6f},
        {__LINE__, "brightness 10", [](Raw& r, Slots&) { r.brightness = 10.0f; },
         AColor(0.2f, 0.4f, 0.6f, 1.0f), AColor(0.3f, 0.5f, 0.7f, 1.1f), 1e-6f},
        {__LINE__, "gamma 2", [](Raw& r, Slots&) { r.gamma = 2.0f; },
         AColor(0.5f, 0.5f, 0.5f, 1.0f), AColor(0.25f, 0.25f, 0.25f, 1.0f), 0.0f},
        {__LINE__, "gamma 2.2 of a negative channel is NaN", [](Raw& r, Slots&) { r.gamma = 2.2f; },
         AColor(-0.5f, 0.5f, 0.0f, 1.0f), AColor(kNaN, 0.2176376f, 0.0f, 1.0f), 1e-6f},
        {__LINE__, "switch off: the pre-process does nothing", [](Raw& r, Slots&) { r.pre_on = 0; r.gamma = 2.0f; r.pre_invert = 1; },
         AColor(0.5f, 0.25f, 0.125f, 1.0f), AColor(0.5f, 0.25f, 0.125f, 1.0f), 0.0f},
        {__LINE__, "pre clamp 0..1, alpha included", [](Raw& r, Slots&) { r.pre_clamp_on = 1; },
         AColor(1.2f, -0.1f, 0.5f, 1.1f), AColor(1.0f, 0.0f, 0.5f, 1.0f), 0.0f},
        {__LINE__, "pre clamp lets NaN through", [](Raw& r, Slots&) { r.pre_clamp_on = 1; },
         AColor(kNaN, 2.0f, -2.0f, 1.0f), AColor(kNaN, 1.0f, 0.0f, 1.0f), 0.0f},
        {__LINE__, "pre clamp with normalise 0.2..0.8",
         [](Raw& r, Slots&) { r.pre_clamp_on = 1; r.pre_clamp_norm = 1; r.pre_clamp_min = 0.2f; r.pre_clamp_max = 0.8f; },
         AColor(0.5f, 0.8f, 0.1f, 1.0f), AColor(0.5f, 1.0f, 0.0f, 1.0f), 1e-6f},
        {__LINE__, "normalise without clamp does nothing",
         [](Raw& r, Slots&) { r.pre_clamp_norm = 1; r.pre_clamp_min = 0.2f; r.pre_clamp_max = 0.8f; },
         AColor(0.5f, 0.8f, 0.1f, 1.0f), AColor(0.5f, 0.8f, 0.1f, 1.0f), 0.0f},
        {__LINE__, "HSL hue offset 120 turns red into opaque green",
         [](Raw& r, Slots&) { r.hsl_on = 1; r.hsl_hue_off = 120.0f; },
         AColor(1.0f, 0.0f, 0.0f, 0.5f), AColor(0.0f, 1.0f, 0.0f, 1.0f), 1e-6f},
        {__LINE__, "hue offset -30 wraps to 11/12",
         [](Raw& r, Slots&) { r.hsl_on = 1; r.hsl_hue_off = -30.0f; r.rgba_on = 1; r.red_chan = 10; },
         AColor(1.0f, 0.0f, 0.0f, 1.0f), AColor(11.0f / 12.0f, 0.0f, 0.5f, 1.0f), 1e-6f},
        {__LINE__, "hue offset 360 keeps the hue",
         [](Raw& r, Slots&) { r.hsl_on = 1; r.hsl_hue_off = 360.0f; r.rgba_on = 1; r.red_chan = 10; r.green_chan = 0; },
         AColor(1.0f, 0.2f, 0.0f, 1.0f), AColor(0.2f / 6.0f, 1.0f, 0.0f, 1.0f), 1e-6f},
        {__LINE__, "hue gain 90 without a map adds a quarter turn",
         [](Raw& r, Slots&) { r.hsl_on = 1; r.hsl_hue_gain = 90.0f; r.rgba_on = 1; r.red_chan = 10; },
         AColor(1.0f, 0.2f, 0.0f, 1.0f), AColor(0.2f / 6.0f + 0.25f, 1.0f, 0.0f, 1.0f), 1e-5f},
        {__LINE__, "hue gain 90 with a map of mono 0.5 adds an eighth",
         [](Raw& r, Slots& m) {
             r.hsl_on = 1; r.hsl_hue_gain = 90.0f; r.rgba_on = 1; r.red_chan = 10; r.green_chan = 3; r.blue_chan = 7;
             m.present[slot_hsl_hue_gain] = true; m.colour[slot_hsl_hue_gain] = AColor(0.5f, 0.5f, 0.5f, 1.0f);
         },
         AColor(1.0f, 0.2f, 0.0f, 0.3f), AColor(0.2f / 6.0f + 0.125f, 1.0f, 0.0f, 0.3f), 1e-5f},
        {__LINE__, "HSL saturation gain 0 gives the grey of the lightness",
         [](Raw& r, Slots&) { r.hsl_on = 1; r.hsl_sat_gain = 0.0f; },
         AColor(0.8f, 0.4f, 0.2f, 0.7f), AColor(0.5f, 0.5f, 0.5f, 1.0f), 1e-6f},
        {__LINE__, "HSV value gain 50 halves a pure hue",
         [](Raw& r, Slots&) { r.hsv_on = 1; r.hsv_val_gain = 50.0f; },
         AColor(0.0f, 0.0f, 1.0f, 0.7f), AColor(0.0f, 0.0f, 0.5f, 1.0f), 1e-6f},
        {__LINE__, "default channel mapping restores the source alpha after HSL",
         [](Raw& r, Slots&) { r.hsl_on = 1; r.hsl_hue_off = 120.0f; r.rgba_on = 1; },
         AColor(1.0f, 0.0f, 0.0f, 0.5f), AColor(0.0f, 1.0f, 0.0f, 0.5f), 1e-6f},
        {__LINE__, "alpha source 3 keeps the opaque alpha of HSL",
         [](Raw& r, Slots&) { r.hsl_on = 1; r.hsl_hue_off = 120.0f; r.rgba_on = 1; r.alpha_chan = 3; },
         AColor(1.0f, 0.0f, 0.0f, 0.5f), AColor(0.0f, 1.0f, 0.0f, 1.0f), 1e-6f},
        {__LINE__, "HSV hue source with the HSV stage off reads the colour after HSL",
         [](Raw& r, Slots&) { r.hsl_on = 1; r.hsl_hue_off = 120.0f; r.rgba_on = 1; r.red_chan = 13; },
         AColor(1.0f, 0.0f, 0.0f, 0.5f), AColor(1.0f / 3.0f, 1.0f, 0.0f, 0.5f), 1e-6f},
        {__LINE__, "intensity sources",
         [](Raw& r, Slots&) { r.pre_invert = 1; r.rgba_on = 1; r.red_chan = 4; r.green_chan = 9; r.blue_chan = 5; },
         AColor(0.1f, 0.2f, 0.6f, 1.0f), AColor(0.7f, 0.3f, 0.1f, 1.0f), 1e-6f},
        {__LINE__, "gains and offsets, with maps scaling them",
         [](Raw& r, Slots& m) {
             r.rgba_on = 1; r.red_gain = 200.0f; r.green_off = 10.0f; r.blue_gain = 50.0f; r.alpha_off = -20.0f;
             m.present[slot_green_off] = true; m.colour[slot_green_off] = AColor(0.5f, 0.5f, 0.5f, 1.0f);
             m.present[slot_blue_gain] = true; m.colour[slot_blue_gain] = AColor(0.0f, 0.0f, 0.0f, 1.0f);
         },
         AColor(0.25f, 0.5f, 0.75f, 1.0f), AColor(0.5f, 0.55f, 0.0f, 0.8f), 1e-6f},
        {__LINE__, "premultiply by a new alpha of 0.5",
         [](Raw& r, Slots&) { r.rgba_on = 1; r.pre_multiply = 1; r.alpha_off = -50.0f; },
         AColor(0.2f, 0.4f, 0.6f, 1.0f), AColor(0.1f, 0.2f, 0.3f, 0.5f), 1e-6f},
        {__LINE__, "premultiply without the channel mapping does nothing", [](Raw& r, Slots&) { r.pre_multiply = 1; },
         AColor(0.2f, 0.4f, 0.6f, 0.5f), AColor(0.2f, 0.4f, 0.6f, 0.5f), 0.0f},
        {__LINE__, "post mono then invert", [](Raw& r, Slots&) { r.post_on = 1; r.post_mono = 1; r.post_invert = 1; },
         AColor(0.2f, 0.4f, 0.6f, 0.3f), AColor(0.6f, 0.6f, 0.6f, 0.3f), 1e-6f},
        {__LINE__, "post clamp clamps alpha",
         [](Raw& r, Slots&) { r.post_on = 1; r.post_invert = 1; r.post_clamp_on = 1; },
         AColor(0.2f, 1.4f, -0.5f, 1.5f), AColor(0.8f, 0.0f, 1.0f, 1.0f), 1e-6f},
        {__LINE__, "post normalise",
         [](Raw& r, Slots&) { r.post_on = 1; r.post_clamp_on = 1; r.post_clamp_norm = 1; r.post_clamp_min = 0.5f; r.post_clamp_max = 0.25f; },
         AColor(0.375f, 0.0f, 0.75f, 0.5f), AColor(0.5f, 0.0f, 1.0f, 1.0f), 0.0f},
    };
    for (const ColourCase& c : cases) RunColourCase(c);
}

TEST(PipelineEval, MonoAndNormalPerturb) {
    Slots slots;
    slots.present[0] = true;
    slots.colour[0] = AColor(0.3f, 0.6f, 0.9f, 0.2f);
    CountingMap* made[kNumSubMaps];
    Tintrix* map = MakeMap(Raw{}, slots, made);
    ShadeContext sc;
    EXPECT_NEAR(map->EvalMono(sc), 0.6f, 1e-6f);
    EXPECT_EQ(map->EvalNormalPerturb(sc), made[0]->perturb);
    map->DeleteMe();

    Tintrix* bare = MakeMap(Raw{}, Slots{});
    EXPECT_EQ(bare->EvalNormalPerturb(sc), Point3(0.0f, 0.0f, 0.0f));
    bare->DeleteMe();
}

TEST(PipelineEval, GBufferIdIsHandedOnOnlyWhenSet) {
    for (int oldFile : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "old_file_mode " << oldFile);
        Raw raw;
        raw.old_file_mode = oldFile;
        Tintrix* map = MakeMap(raw, Slots{});
        ShadeContext sc;
        sc.SetGBufferID(3);
        map->EvalColor(sc);
        EXPECT_EQ(sc.GBufferID(), 3);
        map->SetGBufferID(9);
        ShadeContext sc2;
        map->EvalColor(sc2);
        EXPECT_EQ(sc2.GBufferID(), 9);
        map->DeleteMe();
    }
}

// ---------------------------------------------------------------------------------------------
// Sub-map evaluation: order, laziness and the sample cache

TEST(PipelineEval, SubMapsAreEvaluatedInStageOrderAndOnlyWhenTheirStageRuns) {
    struct Case {
        int line;
        std::function<void(Raw&)> setup;
        std::vector<int> want;
    };
    const Case cases[] = {
        {__LINE__, [](Raw& r) { r.hsl_on = r.hsv_on = r.rgba_on = 1; },
         {0, 16, 17, 14, 18, 15, 3, 4, 1, 5, 2, 6, 7, 8, 12, 9, 10, 11, 13}},
        {__LINE__, [](Raw& r) { r.hsv_on = 1; }, {0, 3, 4, 1, 5, 2}},
        {__LINE__, [](Raw&) {}, {0}},
        {__LINE__, [](Raw& r) { r.old_file_mode = 1; r.hsl_on = r.rgba_on = 1; }, {0, 3, 4, 1, 5, 2, 6, 7, 8, 9, 10, 11}},
        {__LINE__, [](Raw& r) { r.old_file_mode = 1; r.pre_mono = 1; }, {0, 3, 5, 2, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line);
        Raw raw;
        c.setup(raw);
        std::vector<int> log;
        auto* map = new Tintrix(FALSE);
        txtest::WriteRaw(*map, raw);
        for (int k = 0; k < kNumSubMaps; ++k) map->SetSubTexmap(k, new CountingMap(AColor(0.3f, 0.5f, 0.7f, 1.0f), k, &log));
        Interval iv = FOREVER;
        map->Update(0, iv);
        ShadeContext sc;
        map->EvalColor(sc);
        EXPECT_EQ(log, c.want);
        log.clear();
        map->EvalMono(sc);  // answered from the cache
        EXPECT_TRUE(log.empty());
        map->DeleteMe();
    }
}

TEST(PipelineEval, CacheHitEvaluatesNothing) {
    for (int oldFile : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "old_file_mode " << oldFile);
        Raw raw;
        raw.old_file_mode = oldFile;
        raw.hsl_on = raw.hsv_on = raw.rgba_on = 1;
        Slots slots;
        for (int k = 0; k < kNumSubMaps; ++k) {
            slots.present[k] = true;
            slots.colour[k] = AColor(0.5f, 0.5f, 0.5f, 1.0f);
        }
        CountingMap* made[kNumSubMaps];
        Tintrix* map = MakeMap(raw, slots, made);
        const AColor cached(0.125f, -3.0f, 7.0f, 0.5f);
        ShadeContext sc;
        sc.PutCache(map, cached);
        EXPECT_TRUE(SameBits(map->EvalColor(sc), cached));
        EXPECT_EQ(map->EvalMono(sc), txref::Intensity(cached.r, cached.g, cached.b));
        int evals = 0;
        for (CountingMap* m : made) evals += m->evals;
        EXPECT_EQ(evals, 0);
        map->DeleteMe();
    }
}

// ---------------------------------------------------------------------------------------------
// Validity

TEST(PipelineValidity, ParameterKeysNarrowTheValidity) {
    auto key = [](TimeValue t, float v) {
        ParamKey k{t, {}};
        k.v.f = v;
        return k;
    };
    struct Case {
        int line;
        std::vector<ParamKey> keys;
        TimeValue t;
        Interval want;
    };
    const Case cases[] = {
        {__LINE__, {}, 50, FOREVER},
        {__LINE__, {key(100, 10.0f), key(200, 20.0f)}, 50, Interval(TIME_NegInfinity, 100)},
        {__LINE__, {key(100, 10.0f), key(200, 20.0f)}, 100, Interval(TIME_NegInfinity, 100)},
        {__LINE__, {key(100, 10.0f), key(200, 20.0f)}, 250, Interval(200, TIME_PosInfinity)},
        {__LINE__, {key(100, 10.0f), key(200, 20.0f)}, 150, Interval(150, 150)},
        {__LINE__, {key(100, 10.0f), key(200, 10.0f)}, 150, Interval(100, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line);
        for (ParamID id : {tx_brightness, tx_post_clamp_max, tx_hsl_hue_off}) {
            SCOPED_TRACE(testing::Message() << "parameter " << id);
            auto* map = new Tintrix(FALSE);
            if (!c.keys.empty()) {
                ASSERT_TRUE(map->paramBlock->SetKeys(id, c.keys));
            }
            Interval iv = FOREVER;
            map->Update(c.t, iv);
            EXPECT_EQ(map->validity, c.want);
            EXPECT_EQ(iv, c.want);
            map->validity = NEVER;
            EXPECT_EQ(map->Validity(c.t), c.want);
            EXPECT_EQ(map->validity, c.want);
            map->DeleteMe();
        }
    }
    // A keyed colour narrows too.
    auto* map = new Tintrix(FALSE);
    ParamKey a{100, {}}, b{200, {}};
    a.v.c = Color(0.0f, 0.0f, 0.0f);
    b.v.c = Color(1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(map->paramBlock->SetKeys(tx_src_color, {a, b}));
    Interval iv = FOREVER;
    map->Update(120, iv);
    EXPECT_EQ(iv, Interval(120, 120));
    EXPECT_NEAR(map->state.src_color.g, 0.2f, 1e-6f);
    map->DeleteMe();
}

TEST(PipelineValidity, SubMapsAreUpdatedAndNarrowIt) {
    auto* map = new Tintrix(FALSE);
    auto* src = new CountingMap();
    auto* mod = new CountingMap();
    src->validity = Interval(-10, 40);
    mod->validity = Interval(0, 1000);
    map->SetSubTexmap(slot_src, src);
    map->SetSubTexmap(slot_hsl_light_gain, mod);
    Interval iv(5, 2000);
    map->Update(20, iv);
    EXPECT_EQ(src->updates, 1);
    EXPECT_EQ(mod->updates, 1);
    EXPECT_EQ(map->validity, Interval(0, 40));
    EXPECT_EQ(iv, Interval(5, 40));
    map->DeleteMe();
}

TEST(PipelineValidity, UpdateInsideValidityReadsNothingButNarrows) {
    auto* map = new Tintrix(FALSE);
    auto* mod = new CountingMap();
    mod->validity = Interval(0, 100);
    map->SetSubTexmap(slot_red_gain, mod);
    map->paramBlock->SetValue(tx_brightness, 0, 10.0f);
    Interval iv = FOREVER;
    map->Update(50, iv);
    ASSERT_EQ(mod->updates, 1);
    ASSERT_EQ(map->state.brightness, 10.0f * 0.01f);

    // A change the state has not seen yet, hidden by claiming the state is still current.
    map->paramBlock->SetValue(tx_brightness, 0, 20.0f);
    EXPECT_TRUE(map->validity.Empty());
    map->validity = Interval(0, 100);
    Interval caller(-500, 60);
    map->Update(70, caller);
    EXPECT_EQ(mod->updates, 1);
    EXPECT_EQ(map->state.brightness, 10.0f * 0.01f);
    EXPECT_EQ(caller, Interval(0, 60));

    // Outside the validity everything is read and updated again.
    Interval later = FOREVER;
    map->Update(150, later);
    EXPECT_EQ(mod->updates, 2);
    EXPECT_EQ(map->state.brightness, 20.0f * 0.01f);
    map->DeleteMe();
}

TEST(PipelineValidity, ChangesMakeItEmpty) {
    auto* map = new Tintrix(FALSE);
    EXPECT_TRUE(map->validity.Empty());
    Interval iv = FOREVER;
    map->Update(0, iv);
    EXPECT_EQ(map->validity, FOREVER);
    map->paramBlock->SetValue(tx_gamma, 0, 2.0f);
    EXPECT_TRUE(map->validity.Empty());
    EXPECT_FALSE(map->validity.InInterval(0));
    map->Update(0, iv);
    EXPECT_EQ(map->state.gamma, 2.0f);
    map->SetSubTexmap(slot_alpha_gain, new CountingMap());
    EXPECT_TRUE(map->validity.Empty());
    map->DeleteMe();
}

}  // namespace
