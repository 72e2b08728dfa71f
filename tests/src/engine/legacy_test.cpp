// Old-file mode: the 8-bit evaluation against known answers and against the reference bit for bit,
// the packing of colours, and the mark drawn into the material editor's sample.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include "src/engine/legacy.h"
#include "tests/src/engine/engine_fixture.h"

using txref::Raw;
using txref::Slots;
using txtest::MakeMap;
using txtest::SameBits;
using txtest::Str;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Old-file mode has no preparation of its own: the same Prepare as for the pipeline feeds a
// different evaluation.
AColor Reference(const Raw& raw, const Slots& slots) {
    return txref::EvaluateLegacy(txref::Prepare(raw, slots.present), slots);
}

struct LegacyCase {
    int line;
    const char* what;
    std::function<void(Raw&, Slots&)> setup;
    AColor source;  // in slot 0 unless the setup removes it
    AColor want;    // NaN where only the reference decides
};

TEST(Legacy, KnownAnswers) {
    const LegacyCase cases[] = {
        {__LINE__, "a white swatch gives 255/256",
         [](Raw& r, Slots& m) { m.present[0] = false; r.src_color = Color(1.0f, 1.0f, 1.0f); }, AColor(),
         AColor(0.99609375f, 0.99609375f, 0.99609375f, 1.0f)},
        {__LINE__, "0.5 packs as 128 and gives 0.5", [](Raw&, Slots&) {}, AColor(0.5f, 0.5f, 0.5f, 1.0f),
         AColor(0.5f, 0.5f, 0.5f, 1.0f)},
        {__LINE__, "invert turns 255 into -1/256", [](Raw& r, Slots&) { r.pre_invert = 1; }, AColor(1.0f, 1.0f, 1.0f, 1.0f),
         AColor(-0.00390625f, -0.00390625f, -0.00390625f, 1.0f)},
        {__LINE__, "invert turns 0 into 254/256", [](Raw& r, Slots&) { r.pre_invert = 1; }, AColor(0.0f, 0.0f, 0.0f, 1.0f),
         AColor(0.9921875f, 0.9921875f, 0.9921875f, 1.0f)},
        {__LINE__, "mono gives the grey of the value",
         [](Raw& r, Slots& m) {
             // The value is the largest channel, 0.8, which packs as 204 and returns as 204/256 =
             // 0.796875. The two saturation maps are attached only so that the runner can count
             // their evaluations, which must stay at 0.
             r.pre_mono = 1;
             m.present[slot_hsv_sat_gain] = m.present[slot_hsv_sat_off] = true;
             m.colour[slot_hsv_sat_gain] = m.colour[slot_hsv_sat_off] = AColor(0.5f, 0.5f, 0.5f, 1.0f);
         },
         AColor(0.8f, 0.4f, 0.2f, 1.0f), AColor(0.796875f, 0.796875f, 0.796875f, 1.0f)},
        {__LINE__, "selections of 3 and more give 0", [](Raw& r, Slots&) { r.red_chan = 3; r.green_chan = 15; },
         AColor(1.0f, 1.0f, 1.0f, 1.0f), AColor(0.0f, 0.0f, 0.99609375f, 1.0f)},
        {__LINE__, "the source alpha passes through",
         [](Raw& r, Slots&) {
             // A gain of 0, another alpha source, a clamp and a post invert would each be a chance
             // to disturb alpha. It must still come back as 0.3 exactly, without passing through 8
             // bits as the colour channels do.
             r.hsv_hue_off = 90.0f; r.hsv_sat_gain = 50.0f; r.red_gain = 200.0f; r.alpha_gain = 0.0f; r.alpha_chan = 2;
             r.pre_clamp_on = r.post_on = r.post_invert = 1;
         },
         AColor(0.2f, 0.4f, 0.6f, 0.3f), AColor(kNaN, kNaN, kNaN, 0.3f)},
        {__LINE__, "the pipeline's stages are ignored",
         [](Raw& r, Slots&) { r.gamma = 2.0f; r.hsl_on = 1; r.hsl_hue_off = 90.0f; r.rgba_on = 1; r.post_on = r.post_invert = 1; },
         AColor(1.0f, 1.0f, 1.0f, 0.5f), AColor(0.99609375f, 0.99609375f, 0.99609375f, 0.5f)},
    };
    for (const LegacyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line << ": " << c.what);
        Raw raw;
        raw.old_file_mode = 1;
        Slots slots;
        slots.present[0] = true;
        slots.colour[0] = c.source;
        // Runs after the source map is in place, so a setup can remove it and fall back on the
        // swatch.
        c.setup(raw, slots);
        CountingMap* made[kNumSubMaps];
        Tintrix* map = MakeMap(raw, slots, made);
        ShadeContext sc;
        const AColor got = map->EvalColor(sc);
        const float g[4] = {got.r, got.g, got.b, got.a}, w[4] = {c.want.r, c.want.g, c.want.b, c.want.a};
        for (int i = 0; i < 4; ++i)
            if (!std::isnan(w[i])) {
                EXPECT_EQ(g[i], w[i]) << "channel " << i;
            }
        const AColor ref = Reference(raw, slots);
        EXPECT_TRUE(SameBits(got, ref)) << "engine " << Str(got) << " reference " << Str(ref);
        // The counters are read through the pointers of both saturation slots, so a new case that
        // sets pre_mono has to attach those two maps as well.
        if (raw.pre_mono) {
            EXPECT_EQ(made[slot_hsv_sat_gain]->evals + made[slot_hsv_sat_off]->evals, 0);
        }
        map->DeleteMe();
    }
}

TEST(Legacy, NonFiniteGainsAndOffsetsGiveTheDefinedAnswer) {
    // Each field on its own, then all of them together.
    float Raw::*const fields[] = {&Raw::hsv_hue_off, &Raw::hsv_hue_gain, &Raw::hsv_sat_off, &Raw::hsv_sat_gain,
                                  &Raw::hsv_val_off, &Raw::hsv_val_gain, &Raw::red_off,     &Raw::red_gain,
                                  &Raw::brightness,  &Raw::contrast};
    // Converting any of these four to an int is undefined in C++, 1e30 included although it is
    // finite. The answer must not hang on such a bare conversion, and engine and reference have to
    // settle on the same bits.
    for (float bad : {kNaN, kInf, -kInf, 1.0e30f}) {
        // The bound is inclusive on purpose: 0 to 9 pick one of the ten fields, and 10, one past
        // the array, sets them all.
        for (int which = 0; which <= static_cast<int>(std::size(fields)); ++which) {
            SCOPED_TRACE(testing::Message() << "value " << bad << " field " << which);
            Raw raw;
            raw.old_file_mode = 1;
            if (which < static_cast<int>(std::size(fields))) raw.*fields[which] = bad;
            else
                for (auto f : fields) raw.*f = bad;
            Slots slots;
            slots.present[0] = true;
            slots.colour[0] = AColor(0.7f, 0.2f, 0.4f, 1.0f);
            Tintrix* map = MakeMap(raw, slots);
            ShadeContext sc;
            const AColor got = map->EvalColor(sc);
            const AColor ref = Reference(raw, slots);
            EXPECT_TRUE(SameBits(got, ref)) << "engine " << Str(got) << " reference " << Str(ref);
            map->DeleteMe();
        }
    }
}

TEST(Legacy, RandomParameterSetsMatchTheReference) {
    // The fixed seed makes the set number in a failure message enough to find the same parameters
    // again. Each draw moves the generator on, so a draw added or moved below changes every later
    // set.
    std::mt19937 rng(99u);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto chance = [&](int pct) { return std::uniform_int_distribution<int>(0, 99)(rng) < pct; };
    // The identity, 0 for offsets and 100 for gains, turns up in at least 40 percent of the draws,
    // so sets in which some adjustments do nothing are common.
    auto percent = [&](float identity) { return chance(40) ? identity : uni(-200.0f, 300.0f); };
    int failures = 0;
    for (int set = 0; set < 2000 && failures < 10; ++set) {
        Raw raw;
        raw.old_file_mode = 1;
        // Red and blue may leave 0..1, which makes the packing wrap; green stays inside.
        raw.src_color = Color(uni(-0.5f, 1.5f), uni(0.0f, 1.0f), uni(-0.5f, 1.5f));
        raw.pre_invert = chance(30);
        raw.pre_mono = chance(20);
        raw.brightness = percent(0.0f);
        raw.contrast = percent(100.0f);
        raw.hsv_hue_off = chance(50) ? 0.0f : uni(-720.0f, 720.0f);
        raw.hsv_hue_gain = chance(50) ? 0.0f : uni(-720.0f, 720.0f);
        raw.hsv_sat_off = percent(0.0f);
        raw.hsv_sat_gain = percent(100.0f);
        raw.hsv_val_off = percent(0.0f);
        raw.hsv_val_gain = percent(100.0f);
        raw.red_off = percent(0.0f);
        raw.red_gain = percent(100.0f);
        raw.green_off = percent(0.0f);
        raw.green_gain = percent(100.0f);
        raw.blue_off = percent(0.0f);
        raw.blue_gain = percent(100.0f);
        // Red goes one past each end of 0..15 to reach the clamping of selections. Green and blue
        // stay close to 3, the first selection that gives 0 in this mode.
        raw.red_chan = std::uniform_int_distribution<int>(-1, 16)(rng);
        raw.green_chan = std::uniform_int_distribution<int>(0, 4)(rng);
        raw.blue_chan = std::uniform_int_distribution<int>(0, 3)(rng);
        Slots slots;
        for (int k = 0; k < kNumSubMaps; ++k) {
            slots.present[k] = chance(k == 0 ? 60 : 25);
            slots.colour[k] = AColor(uni(-0.5f, 1.5f), uni(-0.5f, 1.5f), uni(-0.5f, 1.5f), uni(0.0f, 1.0f));
        }
        ConstantMap* source;
        Tintrix* map = txtest::MakeMapOfConstants(raw, slots, &source);
        ShadeContext sc;
        // With a source map the mark never shows, even in the editor.
        if (slots.present[0] && chance(50)) {
            sc.SetInMtlEditor(TRUE);
            // The centre lies well inside the square in which the mark is drawn, so a mark shown
            // by mistake has a chance to appear.
            sc.SetScreenUV(Point2(0.5f, 0.5f));
        }
        const AColor got = map->EvalColor(sc);
        const AColor ref = Reference(raw, slots);
        AColor cached;
        // GetCache fills `cached`, so it has to stand before the comparison that reads it.
        if (!SameBits(got, ref) || !sc.GetCache(map, cached) || !SameBits(cached, got)) {
            ++failures;
            ADD_FAILURE() << "set " << set << ": engine " << Str(got) << " reference " << Str(ref);
        }
        // The stage probe shows no stages in this mode: every entry is the source but the result.
        ShadeContext probeSc;
        // The probe needs a sample of its own, because sc already holds this map's answer in its
        // cache. The editor flag and the screen position are copied so that both samples lead to
        // the same result.
        probeSc.SetInMtlEditor(sc.InMtlEditor());
        Point2 uv, duv;
        sc.ScreenUV(uv, duv);
        probeSc.SetScreenUV(uv);
        AColor colours[kProbeStages];
        static_cast<IStageProbe*>(map->GetInterface(I_STAGEPROBE))->ProbeStages(probeSc, colours);
        // The swatch has no alpha of its own and gets 1. The probed entries must equal this input
        // bit for bit, not its 8-bit version.
        const AColor input = slots.present[0] ? slots.colour[0] : AColor(raw.src_color.r, raw.src_color.g, raw.src_color.b, 1.0f);
        for (int k = kProbeSource; k < kProbeResult; ++k)
            if (!SameBits(colours[k], input)) {
                ++failures;
                ADD_FAILURE() << "set " << set << ": probed stage " << k << " " << Str(colours[k]) << " source " << Str(input);
            }
        if (!SameBits(colours[kProbeResult], got)) {
            ++failures;
            ADD_FAILURE() << "set " << set << ": probed result " << Str(colours[kProbeResult]) << " EvalColor " << Str(got);
        }
        map->DeleteMe();
    }
    EXPECT_EQ(failures, 0);
}

TEST(Legacy, PackingWrapsInsteadOfClamping) {
    // Each channel is scaled by 255, rounded and cut to its low 8 bits: 1.2 gives 306 and 306 -
    // 256 = 50, -0.1 gives -25 and -25 + 256 = 231, and 0.5 gives 128. Red takes the lowest byte,
    // then green, then blue.
    EXPECT_EQ(PackColor(Color(1.2f, -0.1f, 0.5f)), 50ul | (231ul << 8) | (128ul << 16));
    EXPECT_EQ(PackColor(Color(1.0f, 0.0f, 0.5f)), 255ul | (0ul << 8) | (128ul << 16));
    std::mt19937 rng(5u);
    std::uniform_real_distribution<float> wide(-4.0f, 4.0f);
    for (int i = 0; i < 20000; ++i) {
        // Red and green reach 4 * 255 = 1020, several wraps of a byte. Blue reaches 4.0e6 * 255,
        // about 1.02e9, which still fits a 32-bit int, and every hundredth blue is NaN.
        const Color c(wide(rng), wide(rng), i % 100 == 0 ? kNaN : wide(rng) * 1.0e6f);
        EXPECT_EQ(PackColor(c), txref::Pack(c)) << c.r << " " << c.g << " " << c.b;
    }
}

// ---------------------------------------------------------------------------------------------
// The mark

bool Inside(float u, float v) { return 0.25f < u && u < 0.75f && 0.25f < v && v < 0.75f; }

const AColor kBlack(0.0f, 0.0f, 0.0f, 1.0f);

TEST(LegacyMark, ShowsInTheEditorOnOnCellsOnly) {
    Raw raw;
    raw.old_file_mode = 1;
    raw.src_color = Color(1.0f, 1.0f, 1.0f);
    Tintrix* map = MakeMap(raw, Slots{});
    const AColor legacy = Reference(raw, Slots{});
    // If the plain answer were black too, a marked sample could not be told from an unmarked one
    // and everything below would pass or fail by accident.
    ASSERT_FALSE(SameBits(legacy, kBlack));

    // One entry for each cell of the mark, 11 columns by 7 rows: -1 while no sample has hit it,
    // then 0 for off or 1 for on.
    int cellState[77];
    for (int& s : cellState) s = -1;
    int black = 0;
    // The square spans half of each axis, 110 samples, which puts 10 in a column and about 16 in a
    // row. Column edges fall on whole multiples of 1/220 and samples sit half a step beside them,
    // so rounding cannot push a sample into the neighbouring column.
    const int n = 220;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float u = (static_cast<float>(i) + 0.5f) / n, v = (static_cast<float>(j) + 0.5f) / n;
            ShadeContext sc;
            sc.SetInMtlEditor(TRUE);
            sc.SetScreenUV(Point2(u, v));
            const AColor got = map->EvalColor(sc);
            AColor cached;
            const bool inCache = sc.GetCache(map, cached);
            const bool isBlack = SameBits(got, kBlack);
            if (isBlack) {
                ++black;
                EXPECT_TRUE(Inside(u, v)) << u << " " << v;
                // A marked sample must stay out of the cache, or whoever reads the cache for this
                // map would take the mark's black for its colour.
                EXPECT_FALSE(inCache) << u << " " << v;
            } else {
                EXPECT_TRUE(SameBits(got, legacy)) << u << " " << v << ": " << Str(got);
                EXPECT_TRUE(inCache) << u << " " << v;
            }
            if (Inside(u, v)) {
                // Maps 0.25..0.75 onto 0..1 and then onto the cells; u = 0.5 gives 0.5 * 11 = 5.5,
                // column 5. Rows count downwards from large v: v = 0.7 gives 0.1 * 7 = 0.7, row 0.
                const int col = static_cast<int>((u * 2.0f - 0.5f) * 11.0f);
                const int row = static_cast<int>(((2.0f - v * 2.0f) - 0.5f) * 7.0f);
                ASSERT_TRUE(col >= 0 && col < 11 && row >= 0 && row < 7);
                int& s = cellState[row * 11 + col];
                // The first sample in a cell fixes its state and the later ones must agree. The
                // pattern itself is not checked, only that each cell is wholly on or wholly off.
                if (s < 0) s = isBlack;
                EXPECT_EQ(s, static_cast<int>(isBlack)) << "cell " << row << "," << col << " is not uniform at " << u << " " << v;
            }
        }
    // Without this a map that never draws the mark would pass, since all its cells would be
    // uniformly off.
    EXPECT_GT(black, 0);
    for (int s : cellState) EXPECT_GE(s, 0);  // every cell was sampled

    // The square's edges belong to the outside.
    for (int i = 0; i <= 100; ++i) {
        // Runs from 0.25 to 0.75 with both ends included, so the four corners are tested as well.
        const float t = 0.25f + 0.5f * static_cast<float>(i) / 100.0f;
        for (Point2 uv : {Point2(0.25f, t), Point2(0.75f, t), Point2(t, 0.25f), Point2(t, 0.75f)}) {
            ShadeContext sc;
            sc.SetInMtlEditor(TRUE);
            sc.SetScreenUV(uv);
            EXPECT_TRUE(SameBits(map->EvalColor(sc), legacy)) << uv.x << " " << uv.y;
        }
    }
    map->DeleteMe();
}

TEST(LegacyMark, NeverShowsWithASourceMapOrOutsideTheEditor) {
    struct Case {
        int line;
        bool sourceMap;
        BOOL inEditor;
    };
    // Each case breaks just one of the two conditions, so neither can stand in for the other.
    for (const Case& c : {Case{__LINE__, true, TRUE}, Case{__LINE__, false, FALSE}}) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line);
        Raw raw;
        raw.old_file_mode = 1;
        raw.src_color = Color(1.0f, 1.0f, 1.0f);
        Slots slots;
        slots.present[0] = c.sourceMap;
        slots.colour[0] = AColor(0.6f, 0.3f, 0.9f, 0.8f);
        Tintrix* map = MakeMap(raw, slots);
        const AColor legacy = Reference(raw, slots);
        for (int i = 0; i < 60; ++i)
            for (int j = 0; j < 60; ++j) {
                ShadeContext sc;
                sc.SetInMtlEditor(c.inEditor);
                // The 60 by 60 samples fill the square from 0.25 to 0.75, more than five to each
                // column and eight to each row, so a cell that is on could not be missed.
                sc.SetScreenUV(Point2(0.25f + (i + 0.5f) / 120.0f, 0.25f + (j + 0.5f) / 120.0f));
                EXPECT_TRUE(SameBits(map->EvalColor(sc), legacy));
            }
        map->DeleteMe();
    }
}

}  // namespace
