// The block descriptor's definitions and the block's storage, animation and validity.
#include <gtest/gtest.h>

#include <cmath>
#include "host/tintrix_desc.h"
#include "params/tintrix_params.h"
#include "resource.h"

namespace {

// One row of the expected table. `def` is a double for every type and is cast to float or int
// where it is compared.
struct Expected {
    ParamID id;
    const char* name;
    ParamType2 type;
    int flags;
    int displayId;
    double def;  // colour parameters check their default separately
};

// Keeps the flags column narrow: float rows carry A, and bool and int rows carry 0, as they take
// no keys.
constexpr int A = P_ANIMATABLE;

// Serves two tests: the descriptor's definitions are compared with it, and so are the values of a
// new block. A new parameter other than a map or the colour needs a row here, or the count check
// in MapDefinitionsLiveInTheOwnersReferences fails.
const Expected kValueParams[] = {
    {tx_pre_on, "pre_on", TYPE_BOOL, 0, 69, 1},
    {tx_brightness, "brightness", TYPE_FLOAT, A, 6, 0},
    {tx_contrast, "contrast", TYPE_FLOAT, A, 7, 100},
    {tx_gamma, "gamma", TYPE_FLOAT, A, 45, 1},
    {tx_pre_unmultiply, "pre_unmultiply", TYPE_BOOL, 0, 61, 0},
    {tx_pre_clamp_on, "pre_clamp_on", TYPE_BOOL, 0, 46, 0},
    {tx_pre_clamp_min, "pre_clamp_min", TYPE_FLOAT, A, 47, 0},
    {tx_pre_clamp_max, "pre_clamp_max", TYPE_FLOAT, A, 48, 1},
    {tx_pre_clamp_norm, "pre_clamp_norm", TYPE_BOOL, 0, 49, 0},
    {tx_pre_invert, "pre_invert", TYPE_BOOL, 0, 23, 0},
    {tx_pre_mono, "pre_mono", TYPE_BOOL, 0, 24, 0},
    {tx_hsl_on, "hsl_on", TYPE_BOOL, 0, 70, 0},
    {tx_hsl_hue_off, "hsl_hue_off", TYPE_FLOAT, A, 55, 0},
    {tx_hsl_hue_gain, "hsl_hue_gain", TYPE_FLOAT, A, 56, 0},
    {tx_hsl_sat_off, "hsl_sat_off", TYPE_FLOAT, A, 57, 0},
    {tx_hsl_sat_gain, "hsl_sat_gain", TYPE_FLOAT, A, 58, 100},
    {tx_hsl_light_off, "hsl_light_off", TYPE_FLOAT, A, 59, 0},
    {tx_hsl_light_gain, "hsl_light_gain", TYPE_FLOAT, A, 60, 100},
    {tx_hsv_on, "hsv_on", TYPE_BOOL, 0, 71, 0},
    {tx_hsv_hue_off, "hsv_hue_off", TYPE_FLOAT, A, 8, 0},
    {tx_hsv_hue_gain, "hsv_hue_gain", TYPE_FLOAT, A, 9, 0},
    {tx_hsv_sat_off, "hsv_sat_off", TYPE_FLOAT, A, 10, 0},
    {tx_hsv_sat_gain, "hsv_sat_gain", TYPE_FLOAT, A, 11, 100},
    {tx_hsv_val_off, "hsv_val_off", TYPE_FLOAT, A, 12, 0},
    {tx_hsv_val_gain, "hsv_val_gain", TYPE_FLOAT, A, 13, 100},
    {tx_rgba_on, "rgba_on", TYPE_BOOL, 0, 72, 0},
    {tx_red_off, "red_off", TYPE_FLOAT, A, 14, 0},
    {tx_red_gain, "red_gain", TYPE_FLOAT, A, 15, 100},
    {tx_green_off, "green_off", TYPE_FLOAT, A, 16, 0},
    {tx_green_gain, "green_gain", TYPE_FLOAT, A, 17, 100},
    {tx_blue_off, "blue_off", TYPE_FLOAT, A, 18, 0},
    {tx_blue_gain, "blue_gain", TYPE_FLOAT, A, 19, 100},
    {tx_alpha_off, "alpha_off", TYPE_FLOAT, A, 50, 0},
    {tx_alpha_gain, "alpha_gain", TYPE_FLOAT, A, 51, 100},
    {tx_red_chan, "red_chan", TYPE_INT, 0, 20, 0},
    {tx_green_chan, "green_chan", TYPE_INT, 0, 21, 1},
    {tx_blue_chan, "blue_chan", TYPE_INT, 0, 22, 2},
    {tx_alpha_chan, "alpha_chan", TYPE_INT, 0, 54, 8},
    {tx_pre_multiply, "pre_multiply", TYPE_BOOL, 0, 62, 0},
    {tx_unused_19, "", TYPE_BOOL, 0, 25, 0},
    {tx_post_on, "post_on", TYPE_BOOL, 0, 73, 0},
    {tx_post_clamp_on, "post_clamp_on", TYPE_BOOL, 0, 66, 0},
    {tx_post_clamp_min, "post_clamp_min", TYPE_FLOAT, A, 67, 0},
    {tx_post_clamp_max, "post_clamp_max", TYPE_FLOAT, A, 68, 1},
    {tx_post_clamp_norm, "post_clamp_norm", TYPE_BOOL, 0, 74, 0},
    {tx_post_invert, "post_invert", TYPE_BOOL, 0, 63, 0},
    {tx_post_mono, "post_mono", TYPE_BOOL, 0, 64, 0},
    {tx_old_file_mode, "old_file_mode", TYPE_BOOL, 0, 44, 0},
};

struct ExpectedMap {
    ParamID id;
    const char* name;
    int displayId;
    int subtexno;
};

// The slot numbers do not follow the order of the rows: the hsl maps hold 14 to 18 and come before
// red's 6. Each row therefore states its own.
const ExpectedMap kMapParams[] = {
    {tx_src_tex, "src_tex", 27, 0},
    {tx_hsv_sat_off_tex, "hsv_sat_off_tex", 28, 1},
    {tx_hsv_val_off_tex, "hsv_val_off_tex", 29, 2},
    {tx_hsv_hue_gain_tex, "hsv_hue_gain_tex", 30, 3},
    {tx_hsv_sat_gain_tex, "hsv_sat_gain_tex", 31, 4},
    {tx_hsv_val_gain_tex, "hsv_val_gain_tex", 32, 5},
    {tx_hsl_sat_off_tex, "hsl_sat_off_tex", 33, 14},
    {tx_hsl_light_off_tex, "hsl_light_off_tex", 34, 15},
    {tx_hsl_hue_gain_tex, "hsl_hue_gain_tex", 35, 16},
    {tx_hsl_sat_gain_tex, "hsl_sat_gain_tex", 36, 17},
    {tx_hsl_light_gain_tex, "hsl_light_gain_tex", 37, 18},
    {tx_red_off_tex, "red_off_tex", 38, 6},
    {tx_green_off_tex, "green_off_tex", 40, 7},
    {tx_blue_off_tex, "blue_off_tex", 42, 8},
    {tx_alpha_off_tex, "alpha_off_tex", 52, 12},
    {tx_red_gain_tex, "red_gain_tex", 39, 9},
    {tx_green_gain_tex, "green_gain_tex", 41, 10},
    {tx_blue_gain_tex, "blue_gain_tex", 43, 11},
    {tx_alpha_gain_tex, "alpha_gain_tex", 53, 13},
};

TEST(ParamBlockDesc, HeaderRegistersWithTheClassDescriptor) {
    ParamBlockDesc2& d = TintrixParamBlockDesc();
    EXPECT_EQ(d.ID(), 0);
    EXPECT_STREQ(d.Header().int_name, "parameters");
    EXPECT_EQ(d.Header().flags, P_AUTO_CONSTRUCT + P_AUTO_UI);
    EXPECT_EQ(d.Header().dlg_template, 101);
    EXPECT_EQ(d.Header().title, 2);
    EXPECT_EQ(d.Header().rollup_flags, 0);
    // Compares addresses: the class descriptor must hand out this very descriptor, not an equal
    // one.
    EXPECT_EQ(GetTintrixDesc().GetParamBlockDescByID(0), &d);
    EXPECT_EQ(d.Count(), kTintrixParamCount);
}

TEST(ParamBlockDesc, ValueDefinitionsMatchTheirTable) {
    ParamBlockDesc2& d = TintrixParamBlockDesc();
    for (const Expected& e : kValueParams) {
        // Labelled by id because the row of tx_unused_19 has an empty name.
        SCOPED_TRACE(e.id);
        const ParamDef* def = d.GetParamDef(e.id);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->int_name, e.name);
        EXPECT_EQ(def->type, e.type);
        EXPECT_EQ(def->flags, e.flags);
        EXPECT_EQ(def->local_name, e.displayId);
        EXPECT_TRUE(def->has_default);
        if (e.type == TYPE_FLOAT) {
            // The table's double is rounded to float in the same way as a float literal, so exact
            // equality holds even for values with no exact binary form.
            EXPECT_EQ(def->def.f, static_cast<float>(e.def));
            ASSERT_TRUE(def->has_range);
            bool gamma = e.id == tx_gamma;
            // Gamma alone has a real range, 0.01 to 10, which keeps it above zero. The other
            // floats are open to 1e30 either way.
            EXPECT_EQ(def->range_low.f, gamma ? 0.01f : -1.0e30f);
            EXPECT_EQ(def->range_high.f, gamma ? 10.0f : 1.0e30f);
            // Gamma and the four clamp bounds work on a scale near 1 and step by 0.01; the
            // remaining floats, such as the gains of 100, step by 0.1.
            bool fine = gamma || e.id == tx_pre_clamp_min || e.id == tx_pre_clamp_max ||
                        e.id == tx_post_clamp_min || e.id == tx_post_clamp_max;
            EXPECT_EQ(def->ui.type, TYPE_SPINNER);
            EXPECT_EQ(def->ui.editType, EDITTYPE_FLOAT);
            // A spinner is tied to two controls, the edit box and the arrows beside it.
            EXPECT_EQ(def->ui.ctrlIds.size(), 2u);
            EXPECT_EQ(def->ui.scale, fine ? 0.01f : 0.1f);
        } else {
            EXPECT_EQ(def->def.i, static_cast<int>(e.def));
        }
        // The channel choices: 0 to 16, with no automatic control of their own.
        if (e.type == TYPE_INT) {
            EXPECT_EQ(def->range_low.i, 0);
            EXPECT_EQ(def->range_high.i, 16);
            EXPECT_EQ(def->ui.type, TYPE_NONE);
        }
        if (e.type == TYPE_BOOL) {
            // The unused entry keeps its id and its place in the count but shows no checkbox.
            EXPECT_EQ(def->ui.type, e.id == tx_unused_19 ? TYPE_NONE : TYPE_SINGLECHEKBOX);
        }
    }
    // Checked apart from the table because its default is a Color, which the table's one number
    // cannot hold.
    const ParamDef* color = d.GetParamDef(tx_src_color);
    EXPECT_EQ(color->type, TYPE_RGBA);
    EXPECT_EQ(color->flags, P_ANIMATABLE);
    EXPECT_EQ(color->local_name, 26);
    EXPECT_EQ(color->def.c, Color(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(color->ui.type, TYPE_COLORSWATCH);
    EXPECT_EQ(color->ui.ctrlIds, std::vector<int>{1066});
}

TEST(ParamBlockDesc, MapDefinitionsLiveInTheOwnersReferences) {
    ParamBlockDesc2& d = TintrixParamBlockDesc();
    for (const ExpectedMap& e : kMapParams) {
        SCOPED_TRACE(e.name);
        const ParamDef* def = d.GetParamDef(e.id);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->int_name, e.name);
        EXPECT_EQ(def->type, TYPE_TEXMAP);
        // The source map alone keeps its automatic label.
        EXPECT_EQ(def->flags, e.id == tx_src_tex ? P_OWNERS_REF : P_OWNERS_REF + P_NO_AUTO_LABELS);
        EXPECT_EQ(def->local_name, e.displayId);
        EXPECT_EQ(def->subtexno, e.subtexno);
        // References are one ahead of slots: src_tex in slot 0 is reference 1, and alpha_gain_tex
        // in slot 13 is reference 14. Reference 0 belongs to no map.
        EXPECT_EQ(def->refno, e.subtexno + 1);
        EXPECT_EQ(def->ui.type, TYPE_TEXMAPBUTTON);
        EXPECT_FALSE(def->has_default);
        EXPECT_FALSE(def->has_range);
    }
    // 48 values, the one colour and 19 maps make 68, so a parameter added to the descriptor
    // without a row in these tables is noticed.
    EXPECT_EQ(std::size(kValueParams) + 1 + std::size(kMapParams), static_cast<size_t>(kTintrixParamCount));
}

TEST(ParamBlockDesc, EnableListsInDeclaredOrder) {
    ParamBlockDesc2& d = TintrixParamBlockDesc();
    using V = std::vector<ParamID>;
    // Vectors compare element by element, so the order counts as well as the contents. The lists
    // nest: pre_on names pre_clamp_on but not the clamp's bounds, which hang on pre_clamp_on's own
    // list below.
    EXPECT_EQ(d.GetParamDef(tx_pre_on)->enable_ctrls,
              (V{tx_brightness, tx_contrast, tx_gamma, tx_pre_unmultiply, tx_pre_clamp_on, tx_pre_invert, tx_pre_mono}));
    EXPECT_EQ(d.GetParamDef(tx_pre_clamp_on)->enable_ctrls, (V{tx_pre_clamp_min, tx_pre_clamp_max, tx_pre_clamp_norm}));
    EXPECT_EQ(d.GetParamDef(tx_hsl_on)->enable_ctrls,
              (V{tx_hsl_hue_off, tx_hsl_hue_gain, tx_hsl_sat_off, tx_hsl_sat_gain, tx_hsl_light_off, tx_hsl_light_gain,
                 tx_hsl_hue_gain_tex, tx_hsl_sat_off_tex, tx_hsl_sat_gain_tex, tx_hsl_light_off_tex,
                 tx_hsl_light_gain_tex}));
    EXPECT_EQ(d.GetParamDef(tx_hsv_on)->enable_ctrls,
              (V{tx_hsv_hue_off, tx_hsv_hue_gain, tx_hsv_sat_off, tx_hsv_sat_gain, tx_hsv_val_off, tx_hsv_val_gain,
                 tx_hsv_hue_gain_tex, tx_hsv_sat_off_tex, tx_hsv_sat_gain_tex, tx_hsv_val_off_tex,
                 tx_hsv_val_gain_tex}));
    EXPECT_EQ(d.GetParamDef(tx_rgba_on)->enable_ctrls,
              (V{tx_red_off, tx_red_gain, tx_green_off, tx_green_gain, tx_blue_off, tx_blue_gain, tx_alpha_off,
                 tx_alpha_gain, tx_pre_multiply, tx_red_off_tex, tx_red_gain_tex, tx_green_off_tex, tx_green_gain_tex,
                 tx_blue_off_tex, tx_blue_gain_tex, tx_alpha_off_tex, tx_alpha_gain_tex}));
    // Nested in the same way as pre_on: the clamp's bounds and its norm switch follow
    // post_clamp_on, not post_on.
    EXPECT_EQ(d.GetParamDef(tx_post_on)->enable_ctrls, (V{tx_post_clamp_on, tx_post_invert, tx_post_mono}));
    EXPECT_EQ(d.GetParamDef(tx_post_clamp_on)->enable_ctrls,
              (V{tx_post_clamp_min, tx_post_clamp_max, tx_post_clamp_norm}));
    int withLists = 0;
    // Each non-empty list adds 1. The seven are those compared above, so a list on any other
    // parameter fails here.
    for (int i = 0; i < d.Count(); ++i) withLists += !d.paramdefs(i).enable_ctrls.empty();
    EXPECT_EQ(withLists, 7);
}

TEST(ParamBlockDesc, ScriptingNameLookUp) {
    ParamBlockDesc2& d = TintrixParamBlockDesc();
    // Stops the test on a failed look-up, since the next line reads through the pointer.
    ASSERT_NE(d.FindParamByName("gamma"), nullptr);
    EXPECT_EQ(d.FindParamByName("gamma")->id, tx_gamma);
    EXPECT_EQ(d.FindParamByName("hsl_hue_gain_tex")->subtexno, 16);
    EXPECT_EQ(d.FindParamByName(""), nullptr);  // id 19 has no scripting name
    EXPECT_EQ(d.FindParamByName("no_such"), nullptr);
}

// A maker that owns one block, as a map does, and counts what it is told.
class BlockOwner : public ReferenceTarget {
public:
    // Filled and emptied through SetReference, so it follows whatever the reference calls in SetUp
    // and TearDown do.
    IParamBlock2* block = nullptr;
    int changes = 0;
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return block; }
    // The cast needs no check of the type because this fixture puts nothing but a parameter block
    // in the reference.
    void SetReference(int, RefTargetHandle t) override { block = static_cast<IParamBlock2*>(t); }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage m) override {
        // Adds 1 for a change and 0 for any other message, so that messages about the reference
        // itself do not disturb the counts.
        changes += m == REFMSG_CHANGE;
        return REF_SUCCEED;
    }
};

class ParamBlockTest : public ::testing::Test {
protected:
    // The owner is named twice: once as the holder of reference 0 and once to the block, which
    // reports it from GetOwner.
    void SetUp() override { owner.ReplaceReference(0, CreateParameterBlock2(&TintrixParamBlockDesc(), &owner)); }
    // Lets go of the block while the owner is still whole; the owner itself is destroyed only
    // after TearDown.
    void TearDown() override { owner.DeleteAllRefsFromMe(); }
    BlockOwner owner;
    IParamBlock2& pb() { return *owner.block; }
};

TEST_F(ParamBlockTest, NewBlockHoldsEveryDefault) {
    for (const Expected& e : kValueParams) {
        SCOPED_TRACE(e.name);
        // Bools and ints are both read through GetInt, so the table's 0 and 1 serve for switches
        // too.
        if (e.type == TYPE_FLOAT) EXPECT_EQ(pb().GetFloat(e.id), static_cast<float>(e.def));
        else EXPECT_EQ(pb().GetInt(e.id), static_cast<int>(e.def));
    }
    EXPECT_EQ(pb().GetColor(tx_src_color), Color(1.0f, 0.0f, 0.0f));
    for (const ExpectedMap& e : kMapParams) EXPECT_EQ(pb().GetTexmap(e.id), nullptr);
    EXPECT_EQ(pb().GetOwner(), &owner);
}

TEST_F(ParamBlockTest, SetValueNotifiesTheOwnerAndTypesAreChecked) {
    // The type of the argument picks the type of the value, so the f suffix matters: 2.2f is
    // accepted, while the plain 3 below is an int and is refused.
    EXPECT_TRUE(pb().SetValue(tx_gamma, 0, 2.2f));
    EXPECT_EQ(owner.changes, 1);
    EXPECT_EQ(pb().GetFloat(tx_gamma), 2.2f);
    EXPECT_FALSE(pb().SetValue(tx_gamma, 0, 3));       // an int into a float
    EXPECT_FALSE(pb().SetValue(ParamID(99), 0, 1.0f));  // no such id
    // Still 1: a refused value must not tell the owner of a change.
    EXPECT_EQ(owner.changes, 1);
    pb().ResetAll();
    EXPECT_EQ(pb().GetFloat(tx_gamma), 1.0f);
    // ResetAll counts as a single change, although it covers the whole block.
    EXPECT_EQ(owner.changes, 2);
}

TEST_F(ParamBlockTest, ConstantValuesAreValidForever) {
    // GetValue narrows the interval it is given and never widens it, so the caller starts from
    // FOREVER. A parameter without keys leaves it as it was.
    Interval iv = FOREVER;
    float v;
    EXPECT_TRUE(pb().GetValue(tx_contrast, 480, v, iv));
    EXPECT_EQ(iv, FOREVER);
}

TEST_F(ParamBlockTest, KeysInterpolateAndNarrowValidity) {
    PB2Value a, b, c;
    a.f = 10.0f;
    b.f = 20.0f;
    c.f = 20.0f;
    // Rises from 10 to 20 over ticks 0 to 100, then stays flat to 200, which gives one span that
    // changes and one that does not.
    ASSERT_TRUE(pb().SetKeys(tx_brightness, {{0, a}, {100, b}, {200, c}}));
    // At 50 the value is 10 + 10 x 50/100 = 15 and holds for that tick alone. At 150 both
    // neighbouring keys are 20, so it holds from 100 to 200. Outside the keys the end value holds
    // on to infinity.
    struct Case {
        TimeValue t;
        float value;
        Interval valid;
    } cases[] = {
        {-50, 10.0f, Interval(TIME_NegInfinity, 0)},
        {0, 10.0f, Interval(TIME_NegInfinity, 0)},
        {50, 15.0f, Interval(50, 50)},
        {150, 20.0f, Interval(100, 200)},
        {300, 20.0f, Interval(200, TIME_PosInfinity)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        // Made afresh for each case; an interval left over from the last one would narrow the next
        // result.
        Interval iv = FOREVER;
        float v = 0.0f;
        pb().GetValue(tx_brightness, k.t, v, iv);
        EXPECT_EQ(v, k.value);
        EXPECT_EQ(iv, k.valid);
    }
    // The flat span 100 to 200 contains 120 to 130, so the intersection is the interval passed in.
    Interval narrow(120, 130);
    float v;
    pb().GetValue(tx_brightness, 125, v, narrow);
    EXPECT_EQ(narrow, Interval(120, 130));  // already inside the equal-key span
}

TEST_F(ParamBlockTest, KeysFurtherApartThanAnIntSpansStillInterpolate) {
    PB2Value a, b;
    a.f = 0.0f;
    b.f = 30.0f;
    // The keys lie 3200000000 ticks apart, more than the 2147483647 an int can hold, so the
    // distance has to be worked out in a wider type.
    const TimeValue first = -1600000000, last = 1600000000;
    ASSERT_TRUE(pb().SetKeys(tx_brightness, {{first, a}, {last, b}}));
    // Time 0 is halfway, 15. 320000000 ticks are a tenth of the span, so the other two cases give
    // 3 and 27.
    const struct {
        TimeValue t;
        float value;
    } cases[] = {{0, 15.0f}, {first + 320000000, 3.0f}, {last - 320000000, 27.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        // Allows the last few bits to differ, as a tenth has no exact binary form.
        EXPECT_FLOAT_EQ(pb().GetFloat(tx_brightness, c.t), c.value);
    }
}

TEST_F(ParamBlockTest, ColourKeysInterpolatePerComponentAndOnlyAnimatablesTakeKeys) {
    PB2Value a, b;
    a.c = Color(0.0f, 1.0f, 0.5f);
    b.c = Color(1.0f, 0.0f, 0.5f);
    ASSERT_TRUE(pb().SetKeys(tx_src_color, {{0, a}, {160, b}}));
    // Tick 40 is a quarter of 160: red rises to 0.25, green falls to 0.75 and blue stays at 0.5.
    // All are exact in binary, so plain equality will do.
    EXPECT_EQ(pb().GetColor(tx_src_color, 40), Color(0.25f, 0.75f, 0.5f));
    PB2Value on;
    on.i = 1;
    // hsl_on carries no P_ANIMATABLE flag, so its keys are refused even though the value itself is
    // valid.
    EXPECT_FALSE(pb().SetKeys(tx_hsl_on, {{0, on}}));
}

// Both ends belong to an interval: 0 to 10 and 11 to 20 touch but share no tick, so they meet in
// NEVER. NEVER contains no time, not even negative infinity, and it swallows whatever it is
// intersected with.
TEST(IntervalTest, ContainmentAndIntersection) {
    EXPECT_FALSE(NEVER.InInterval(TIME_NegInfinity));
    EXPECT_FALSE(NEVER.InInterval(0));
    EXPECT_TRUE(FOREVER.InInterval(TIME_NegInfinity));
    EXPECT_TRUE(FOREVER.InInterval(TIME_PosInfinity));
    EXPECT_EQ(Interval(0, 10) & Interval(5, 20), Interval(5, 10));
    EXPECT_EQ(Interval(0, 10) & Interval(11, 20), NEVER);
    EXPECT_EQ(FOREVER & NEVER, NEVER);
}

}  // namespace
