// The five-stage pipeline of a Tintrix map on single samples, checked against the reference chain
// bit for bit over random parameter sets, and against known answers in the corner cases.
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

// The parameters with every stage after `last` switched off.
Raw UpTo(Raw raw, ProbeStage last) {
    // Depends on the order of the ProbeStage values being the order of the stages. With kProbeHsl
    // as `last`, pre_on and hsl_on keep their values and the three later switches are cleared;
    // with kProbeSource all five are.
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
    // A fresh sample is needed: one that has been through EvalColor would hold this map's answer
    // in its cache.
    ShadeContext sc;
    AColor colours[kProbeStages];
    probe->ProbeStages(sc, colours);
    AColor cached;
    // Probing must leave the same colour in the sample cache as EvalColor does, so the cached
    // value is checked here along with the returned one.
    if (!SameBits(colours[kProbeResult], got) || !sc.GetCache(&map, cached) || !SameBits(cached, got)) {
        ADD_FAILURE() << "probed result " << Str(colours[kProbeResult]) << " EvalColor " << Str(got) << "\n  "
                      << Describe(raw, slots);
        return false;
    }
    for (int k = kProbeSource; k < kProbeResult; ++k) {
        // The reference yields only a final colour, so the colour after stage k comes from
        // preparing and running a chain that is cut off there. The maps attached stay the same;
        // only the switches differ.
        const Raw upTo = UpTo(raw, static_cast<ProbeStage>(k));
        const txref::Sample want = txref::Evaluate(txref::Prepare(upTo, slots.present), slots);
        // Whether an answer is defined is judged for each cut chain on its own and not taken over
        // from the full one.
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
        // Counted but reported as a success, so a caller has to make sure that `open` stays small.
        // Otherwise a run could pass without comparing anything.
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
        // Without this check a map that quietly took another path would be compared under the
        // wrong name, and the path asked for would go untested.
        if (map.state.kernel.path != path) {
            ADD_FAILURE() << "prepared for the " << txtest::PathName(path) << " path, the map took another";
            return false;
        }
        // The lengths 1, 7 and 37 are not multiples of 4 or 8, so code that works on groups of
        // samples ends on an incomplete group; 64 fills the whole row.
        for (int count : {1, 7, 37, 64}) {
            SpanScratch scratch;
            ShadeContext rowSc;
            SampleSpan span;
            span.width = 64;
            span.height = 3;
            span.y = 1;
            // Puts the span against the right edge: a count of 37 starts at 27 and ends at 64. All
            // lengths but the full one thus begin in the middle of the row.
            span.x0 = 64 - count;
            span.count = count;
            span.sc = &rowSc;
            span.scratch = &scratch;
            // Sized to exactly `count` entries, the number of samples that the span asks for.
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
        // Needs its own sample, so that the colour is worked out with the state prepared for this
        // path and not taken from a cache.
        ShadeContext one;
        if (!SameBits(map.EvalColor(one), want.c)) {
            ADD_FAILURE() << "prepared for the " << txtest::PathName(path) << " path, EvalColor differs";
            return false;
        }
    }
    // 19 by 4 gives 76 pixels, in rows whose odd width again leaves an incomplete group at the
    // end.
    std::vector<AColor> image(19 * 4);
    RenderJob job;
    job.map = &map;
    job.width = 19;
    job.height = 4;
    // The renderer is given a pointer to floats, so the image relies on AColor being r, g, b, a in
    // this order with nothing between them: 76 pixels are 304 floats.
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
    // The seed is fixed, so a failing set comes back on the next run. All draws share this
    // generator, so one more draw anywhere shifts everything after it.
    Gen gen(20240611u);
    int compared = 0, open = 0, failures = 0;
    for (int set = 0; set < 3000 && failures < 10; ++set) {
        const Raw raw = gen.Params();
        Slots slots = gen.Maps();
        ConstantMap* source;
        Tintrix* map = txtest::MakeMapOfConstants(raw, slots, &source);
        // Prepared once for all the samples of a set. That is enough because Prepare looks at
        // which slots are present and not at their colours, and only the colour of slot 0 changes
        // below.
        const txref::Prep prep = txref::Prepare(raw, slots.present);
        const std::string diff = txtest::PrepDiff(map->state, prep);
        if (!diff.empty()) {
            ADD_FAILURE() << "prepared state differs: " << diff << "\n  " << Describe(raw, slots);
            // The samples are compared even after this, since the difference in colour helps to
            // judge what the difference in state does.
            ++failures;
        }
        // With a source map, several source colours go through the same prepared state.
        const int samples = slots.present[0] ? 8 : 1;
        for (int i = 0; i < samples && failures < 10; ++i) {
            if (i > 0) {
                // The colour has to change in both places: the reference reads it from `slots`,
                // the engine from the constant map in slot 0. More than one sample is taken only
                // when that slot is present, so `source` is not used without a map.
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

// ---------------------------------------------------------------------------------------------
// Pipeline corner cases: known answers, each also held against the reference bit for bit

struct ColourCase {
    int line;
    const char* what;
    std::function<void(Raw&, Slots&)> setup;
    AColor source;  // put into slot 0 unless the setup removes it
    AColor want;    // NaN where the answer is NaN
    // At 0 the value must match exactly, though 0 and -0 still count as equal; the sign of a zero
    // is left to the comparison with the reference.
    float tolerance;
};

void RunColourCase(const ColourCase& c) {
    SCOPED_TRACE(testing::Message() << "case at line " << c.line << ": " << c.what);
    Raw raw;
    Slots slots;
    slots.present[0] = true;
    slots.colour[0] = c.source;
    // Comes after the source is put into slot 0, so a setup may clear present[0] to test the
    // swatch or add further maps.
    c.setup(raw, slots);
    Tintrix* map = MakeMap(raw, slots);
    ShadeContext sc;
    const AColor got = map->EvalColor(sc);
    const float g[4] = {got.r, got.g, got.b, got.a}, w[4] = {c.want.r, c.want.g, c.want.b, c.want.a};
    for (int i = 0; i < 4; ++i) {
        // NaN needs its own test because EXPECT_NEAR fails on it whatever the tolerance, even when
        // both sides are NaN.
        if (std::isnan(w[i])) EXPECT_TRUE(std::isnan(g[i])) << "channel " << i << " is " << g[i];
        else EXPECT_NEAR(g[i], w[i], c.tolerance) << "channel " << i;
    }
    // Sample::open is not looked at here, so a case added to the table must have a defined answer.
    const txref::Sample ref = txref::Evaluate(txref::Prepare(raw, slots.present), slots);
    EXPECT_TRUE(SameBits(got, ref.c)) << "engine " << Str(got) << " reference " << Str(ref.c);
    map->DeleteMe();
}

TEST(PipelineEval, CornerCases) {
    // The two ends of the chain treat alpha differently. In the pre-process, inversion turns alpha
    // 1 into 0 and brightness 10 lifts it to 1.1, while the post-process inverts the colour and
    // leaves an alpha of 0.3 alone. Both clamps include alpha.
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
             // The gain is 90 / 360 = 0.25 of a turn, and the map's mono value of 0.5 halves it to
             // 0.125. It is added to the hue of the source, 0.2 / 6, and read back through source
             // 10 as red. Source 3 gives the alpha that HSL has set, hence the 1 in green.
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
             // Each channel shows one rule. Red is 0.25 * 2 = 0.5. Green is 0.5 + 0.1 * 0.5 =
             // 0.55, its offset scaled by the map. Blue is 0.75 * (0.5 * 0) = 0, because a black
             // map takes the gain down to 0 and not back to its identity. Alpha is 1 - 0.2 = 0.8.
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
    // The mean of the three colour channels, (0.3 + 0.6 + 0.9) / 3 = 0.6; the alpha of 0.2 plays
    // no part.
    EXPECT_NEAR(map->EvalMono(sc), 0.6f, 1e-6f);
    // The source map's perturbation is handed on unchanged, whereas a map without a source has
    // none to give and answers zero.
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
        // Stands for an id left in the sample by an earlier map. The map has none of its own yet,
        // so it must not overwrite the 3.
        sc.SetGBufferID(3);
        map->EvalColor(sc);
        EXPECT_EQ(sc.GBufferID(), 3);
        map->SetGBufferID(9);
        // A new sample, since the first one already has this map's colour in its cache.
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
        // Slot numbers in the order of evaluation. The comparison is with the whole list, so a map
        // evaluated twice or without need fails as surely as one out of order.
        std::vector<int> want;
    };
    // Slot 0 is the source, 14 to 18 belong to HSL, 1 to 5 to HSV and 6 to 13 to the channel
    // mapping, and a pipeline stage that is off evaluates none of its maps. Old-file mode goes by
    // other rules: it evaluates the HSV slots and 6 to 11 although hsv_on is not set, never
    // touches the HSL slots or 12 and 13, and with mono leaves out 4 and 1, the saturation maps.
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
        // Shared by all the sub-maps, each of which gets its slot number to write into it, and
        // declared before the map so that it outlives them.
        std::vector<int> log;
        auto* map = new Tintrix(FALSE);
        txtest::WriteRaw(*map, raw);
        for (int k = 0; k < kNumSubMaps; ++k) map->SetSubTexmap(k, new CountingMap(AColor(0.3f, 0.5f, 0.7f, 1.0f), k, &log));
        Interval iv = FOREVER;
        // Needed before evaluating: attaching the sub-maps has emptied the validity, so the state
        // does not know of them yet.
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
        // A colour that the grey maps of 0.5 would not lead to, so that an answer worked out
        // afresh cannot pass for the cached one.
        const AColor cached(0.125f, -3.0f, 7.0f, 0.5f);
        ShadeContext sc;
        sc.PutCache(map, cached);
        EXPECT_TRUE(SameBits(map->EvalColor(sc), cached));
        // Mono is derived from the cached colour: (0.125 - 3 + 7) / 3 = 1.375.
        EXPECT_EQ(map->EvalMono(sc), txref::Intensity(cached.r, cached.g, cached.b));
        int evals = 0;
        // Every slot was marked present above, so each pointer in `made` refers to a map.
        for (CountingMap* m : made) evals += m->evals;
        EXPECT_EQ(evals, 0);
        map->DeleteMe();
    }
}
}  // namespace
