// The row kernels against single samples: every row path gives each sample the bits of EvalColor,
// on procedural maps, scattered colours and pictures read where they lie.
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include "platform/maps/bitmap_map.h"
#include "platform/maps/constant_map.h"
#include "platform/maps/procedural_maps.h"
#include "src/engine/rows/row_kernel.h"
#include "platform/render/render.h"
#include "platform/render/span.h"
#include "tests/src/engine/random_params.h"

using txref::Raw;
using txref::Slots;
using txtest::Describe;
using txtest::Gen;
using txtest::kInf;
using txtest::kNaN;
using txtest::MakeMap;
using txtest::SameBits;
using txtest::Str;

namespace {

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

}  // namespace
