// The prepared state of a Tintrix map: what Update reads into it in the corner cases, and the
// validity it gives.
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include "platform/maps/constant_map.h"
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

// ---------------------------------------------------------------------------------------------
// Preparation corner cases

struct PrepCase {
    // Filled with __LINE__ in each table entry, so the trace names the case and not the shared
    // runner that all of them fail in.
    int line;
    const char* what;
    // Receives default-constructed Raw and Slots, so a case sets only what it is about and leaves
    // the rest at the defaults.
    std::function<void(Raw&, Slots&)> setup;
    std::function<void(const EvalState&)> check;
};

// MakeMap hands back a map whose state is already prepared, so no Update is called here. The case
// first checks the few fields it is about, then PrepDiff holds the whole state against the
// reference preparation, which catches a side effect on a field that the case does not mention.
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
    // Built and updated by hand instead of through MakeMap, so that the parameters are the ones
    // the map itself starts with. The PrepDiff against Raw{} then ties the defaults of Raw to
    // them; a default changed on one side alone fails here.
    auto* map = new Tintrix(FALSE);
    Interval iv = FOREVER;
    map->Update(0, iv);
    const EvalState& s = map->state;
    // The pre-process switch is on by default although its brightness/contrast and gamma steps
    // have nothing to do, so an active stage does not imply any work.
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
    // Compared by bits: with nothing to do, the red swatch must come through without any rounding,
    // and a swatch has alpha 1.
    EXPECT_TRUE(SameBits(map->EvalColor(sc), AColor(1.0f, 0.0f, 0.0f, 1.0f)));
    map->DeleteMe();
}

TEST(PipelinePreparation, CornerCases) {
    const PrepCase cases[] = {
        {__LINE__, "invert makes contrast -1 and activates brightness/contrast",
         [](Raw& r, Slots&) { r.pre_invert = 1; },
         [](const EvalState& s) {
             // Inversion is carried by the sign of the contrast: the default 100 percent is 1 and
             // becomes -1. The brightness/contrast step therefore has to run although both of its
             // percentages are at their defaults.
             EXPECT_EQ(s.contrast, -1.0f);
             EXPECT_TRUE(s.bc_active);
         }},
        {__LINE__, "any non-zero switch value counts as on",
         [](Raw& r, Slots&) { r.pre_invert = 2; r.hsl_on = -1; r.hsl_sat_gain = 50.0f; },
         [](const EvalState& s) {
             // The values 2 and -1 catch a switch tested with == 1 or > 0. The saturation gain of
             // 50 is needed as well, because the HSL switch without any change would leave the
             // stage inactive.
             EXPECT_EQ(s.contrast, -1.0f);
             EXPECT_TRUE(s.hsl_active);
         }},
        {__LINE__, "contrast 100 is exactly 1",
         [](Raw&, Slots&) {}, [](const EvalState& s) { EXPECT_EQ(s.contrast, 1.0f); }},
        {__LINE__, "reversed pre clamp bounds are swapped",
         [](Raw& r, Slots&) { r.pre_clamp_min = 0.8f; r.pre_clamp_max = 0.2f; },
         [](const EvalState& s) {
             // The swap has to come before the scale and base are derived. With 0.2 and 0.8 in
             // order the scale is 1 / 0.6, about 1.667; taken from the bounds as given it would be
             // negative.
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
             // Here max - min is 0 and its reciprocal would be infinite, so equal bounds need a
             // case of their own.
             EXPECT_EQ(s.pre.norm_scale, 1.0f);
             EXPECT_EQ(s.post.norm_scale, 1.0f);
         }},
        {__LINE__, "a NaN bound keeps the order and makes the scale NaN",
         [](Raw& r, Slots&) { r.pre_clamp_min = kNaN; r.pre_clamp_max = -1.0f; r.post_clamp_min = 2.0f; r.post_clamp_max = kNaN; },
         [](const EvalState& s) {
             // An ordered comparison with NaN is false, so the bounds are not swapped, and NaN is
             // not equal to -1 either, so the fallback to 1 for equal bounds must not apply. The
             // pre clamp has its NaN in the minimum and the post clamp in the maximum, which
             // covers both sides of the comparison.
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
             // Three separate answers: hsl_changes looks at the adjustments whatever the switch
             // says, hsl_active wants both the switch and a change, and hsl_needed can come from a
             // channel source while the stage is off.
             EXPECT_FALSE(s.hsl_changes);
             EXPECT_FALSE(s.hsl_active);
             EXPECT_FALSE(s.hsl_needed);
         }},
        {__LINE__, "a lightness-offset map alone activates HSL",
         [](Raw& r, Slots& m) { r.hsl_on = 1; m.present[slot_hsl_light_off] = true; },
         [](const EvalState& s) { EXPECT_TRUE(s.hsl_active); }},
        {__LINE__, "a hue gain without a map is a change", [](Raw& r, Slots&) { r.hsl_hue_gain = 10.0f; r.hsv_hue_gain = -5.0f; },
         [](const EvalState& s) {
             // A hue gain is added, so its identity is 0 degrees and not 100 percent, and without
             // a map it shifts every hue by the full amount. Neither stage is switched on here,
             // yet both flags are set.
             EXPECT_TRUE(s.hsl_changes);
             EXPECT_TRUE(s.hsv_changes);
         }},
        {__LINE__, "selections 16 and -3 are clamped",
         [](Raw& r, Slots&) { r.red_chan = 16; r.green_chan = -3; r.blue_chan = 15; r.alpha_chan = 0; },
         [](const EvalState& s) {
             // Selections are limited to 0..15: 16 becomes 15 and -3 becomes 0, while 15 and 0,
             // the ends of the range, stay as they are.
             EXPECT_EQ(s.red_chan, 15);
             EXPECT_EQ(s.green_chan, 0);
             EXPECT_EQ(s.blue_chan, 15);
             EXPECT_EQ(s.alpha_chan, 0);
         }},
        {__LINE__, "an HSL channel source needs HSL values with every stage off",
         [](Raw& r, Slots&) { r.alpha_chan = 11; r.rgba_on = 0; },
         [](const EvalState& s) {
             // Source 11 reads an HSL value, so the conversion is wanted although the HSL stage
             // does not run. With rgba_on at 0 the case also shows that the need follows from the
             // selection and not from the switch of the channel mapping.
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
             // Percentages are divided by 100 and degrees by 360, while clamp bounds and gamma are
             // taken unchanged. So 50 gives 0.5 and 90 gives 0.25, and a hue gain of 360 stays a
             // whole turn of 1 instead of wrapping to 0.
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
    // Starts at 1 because slot 0 is the source map, which adjusts nothing.
    for (int slot = 1; slot < kNumSubMaps; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        Slots slots;
        slots.present[slot] = true;
        Raw raw;
        // Only the HSV switch is set, so one loop shows both outcomes: a change that activates its
        // stage, and an HSL change that is noted while its stage stays inactive.
        raw.hsv_on = 1;
        Tintrix* map = MakeMap(raw, slots);
        // Slots 1 to 5 belong to HSV and those from 14 on to HSL. The ones between, 6 to 13,
        // belong to the channel mapping and must set neither flag. Renumbering the slots means
        // changing these bounds.
        const bool hsl = slot >= 14, hsv = slot <= 5;
        EXPECT_EQ(map->state.hsl_changes != 0, hsl);
        EXPECT_EQ(map->state.hsl_active != 0, false);
        EXPECT_EQ(map->state.hsv_changes != 0, hsv);
        EXPECT_EQ(map->state.hsv_active != 0, hsv);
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
    // Before the first key and after the last the value stands still, so the validity is open on
    // that side; a time exactly on the key at 100 still belongs to the stretch before it. Between
    // two different values only the single tick is valid, 150 giving [150, 150], while two keys of
    // the same value make the whole stretch from 100 to 200 valid.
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
        // The last two parameters belong to stages that are idle by default: a parameter narrows
        // the validity whether or not its stage runs.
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
            // Emptied by hand so that Validity has to work the interval out anew; the check after
            // it shows that the result is stored in the map too.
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
    // Interpolated linearly between black at 100 and white at 200: (120 - 100) / 100 = 0.2.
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
    // The HSL stage is off here, but its map must be updated and must narrow the validity all the
    // same.
    map->SetSubTexmap(slot_hsl_light_gain, mod);
    Interval iv(5, 2000);
    map->Update(20, iv);
    EXPECT_EQ(src->updates, 1);
    EXPECT_EQ(mod->updates, 1);
    // [-10, 40] and [0, 1000] meet in [0, 40]. The caller's lower bound of 5 must not get into the
    // map's own validity; it shows only in the caller's interval, [5, 40].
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
    // Written as the product 10.0f * 0.01f because the comparison is exact, and a literal 0.1f
    // need not have the same bits.
    ASSERT_EQ(map->state.brightness, 10.0f * 0.01f);

    // A change the state has not seen yet, hidden by claiming the state is still current.
    map->paramBlock->SetValue(tx_brightness, 0, 20.0f);
    EXPECT_TRUE(map->validity.Empty());
    map->validity = Interval(0, 100);
    Interval caller(-500, 60);
    // Time 70 lies outside the caller's [-500, 60] but inside the map's [0, 100]. Only the latter
    // decides whether anything is read; the caller's interval is merely intersected with it,
    // giving [0, 60].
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
    // A map that was never updated has no valid time, which forces the first Update to read
    // everything.
    EXPECT_TRUE(map->validity.Empty());
    Interval iv = FOREVER;
    map->Update(0, iv);
    EXPECT_EQ(map->validity, FOREVER);
    map->paramBlock->SetValue(tx_gamma, 0, 2.0f);
    EXPECT_TRUE(map->validity.Empty());
    // An empty interval must contain no time at all, not even 0, which was valid a moment ago. The
    // Update at 0 that follows depends on this to pick up the new gamma.
    EXPECT_FALSE(map->validity.InInterval(0));
    map->Update(0, iv);
    EXPECT_EQ(map->state.gamma, 2.0f);
    // Attaching a sub-map has to empty the validity as a parameter change does, otherwise the new
    // map would not be updated before it is evaluated.
    map->SetSubTexmap(slot_alpha_gain, new CountingMap());
    EXPECT_TRUE(map->validity.Empty());
    map->DeleteMe();
}

}  // namespace
