// The block descriptor's definitions and the block's storage, animation and validity.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <vector>
#include "src/host/tintrix_desc.h"
#include "src/params/tintrix_params.h"
#include "res/resource.h"

namespace {

// In the block's declaration order, src_color and the maps apart.
struct Expected {
    ParamID id;
    // The scripting name, which is empty for id 19. Failure traces over the definitions therefore
    // use the id.
    const char* name;
    ParamType2 type;
    int flags;
    // Compared with the definition's local_name. It is mostly the id plus 6, but ids 59 to 62
    // break the pattern with 66, 67, 68 and 74, so do not compute it.
    int displayId;
    // One double serves floats, ints and switches alike, and the tests cast it to the parameter's
    // type before comparing.
    double def;  // colour parameters check their default separately
    // Empty for the four channel parameters and for id 19, which have no control bound to them.
    std::vector<int> ctrls;  // the bound controls: edit and spinner, or the one control
};

constexpr int A = P_ANIMATABLE;

const Expected kValueParams[] = {
    {63, "pre_on", TYPE_BOOL, 0, 69, 1, {1106}},
    {0, "brightness", TYPE_FLOAT, A, 6, 0, {1029, 1030}},
    {1, "contrast", TYPE_FLOAT, A, 7, 100, {1054, 1064}},
    {39, "gamma", TYPE_FLOAT, A, 45, 1, {1086, 1087}},
    {55, "pre_unmultiply", TYPE_BOOL, 0, 61, 0, {1103}},
    {40, "pre_clamp_on", TYPE_BOOL, 0, 46, 0, {1070}},
    {41, "pre_clamp_min", TYPE_FLOAT, A, 47, 0, {1067, 1068}},
    {42, "pre_clamp_max", TYPE_FLOAT, A, 48, 1, {1072, 1073}},
    {43, "pre_clamp_norm", TYPE_BOOL, 0, 49, 0, {1071}},
    {17, "pre_invert", TYPE_BOOL, 0, 23, 0, {1031}},
    {18, "pre_mono", TYPE_BOOL, 0, 24, 0, {1095}},
    {64, "hsl_on", TYPE_BOOL, 0, 70, 0, {1107}},
    {49, "hsl_hue_off", TYPE_FLOAT, A, 55, 0, {1074, 1077}},
    {50, "hsl_hue_gain", TYPE_FLOAT, A, 56, 0, {1025, 1028}},
    {51, "hsl_sat_off", TYPE_FLOAT, A, 57, 0, {1075, 1078}},
    {52, "hsl_sat_gain", TYPE_FLOAT, A, 58, 100, {1026, 1055}},
    {53, "hsl_light_off", TYPE_FLOAT, A, 59, 0, {1076, 1079}},
    {54, "hsl_light_gain", TYPE_FLOAT, A, 60, 100, {1027, 1080}},
    {65, "hsv_on", TYPE_BOOL, 0, 71, 0, {1108}},
    {2, "hsv_hue_off", TYPE_FLOAT, A, 8, 0, {1056, 1057}},
    {3, "hsv_hue_gain", TYPE_FLOAT, A, 9, 0, {1017, 1018}},
    {4, "hsv_sat_off", TYPE_FLOAT, A, 10, 0, {1058, 1059}},
    {5, "hsv_sat_gain", TYPE_FLOAT, A, 11, 100, {1019, 1020}},
    {6, "hsv_val_off", TYPE_FLOAT, A, 12, 0, {1060, 1061}},
    {7, "hsv_val_gain", TYPE_FLOAT, A, 13, 100, {1021, 1022}},
    {66, "rgba_on", TYPE_BOOL, 0, 72, 0, {1109}},
    {8, "red_off", TYPE_FLOAT, A, 14, 0, {1036, 1037}},
    {9, "red_gain", TYPE_FLOAT, A, 15, 100, {1039, 1040}},
    {10, "green_off", TYPE_FLOAT, A, 16, 0, {1042, 1043}},
    {11, "green_gain", TYPE_FLOAT, A, 17, 100, {1045, 1046}},
    {12, "blue_off", TYPE_FLOAT, A, 18, 0, {1048, 1049}},
    {13, "blue_gain", TYPE_FLOAT, A, 19, 100, {1051, 1052}},
    {44, "alpha_off", TYPE_FLOAT, A, 50, 0, {1097, 1098}},
    {45, "alpha_gain", TYPE_FLOAT, A, 51, 100, {1100, 1101}},
    {14, "red_chan", TYPE_INT, 0, 20, 0, {}},
    {15, "green_chan", TYPE_INT, 0, 21, 1, {}},
    {16, "blue_chan", TYPE_INT, 0, 22, 2, {}},
    {48, "alpha_chan", TYPE_INT, 0, 54, 8, {}},
    {56, "pre_multiply", TYPE_BOOL, 0, 62, 0, {1104}},
    {19, "", TYPE_BOOL, 0, 25, 0, {}},
    {67, "post_on", TYPE_BOOL, 0, 73, 0, {1110}},
    {59, "post_clamp_on", TYPE_BOOL, 0, 66, 0, {1088}},
    {60, "post_clamp_min", TYPE_FLOAT, A, 67, 0, {1089, 1090}},
    {61, "post_clamp_max", TYPE_FLOAT, A, 68, 1, {1091, 1092}},
    {62, "post_clamp_norm", TYPE_BOOL, 0, 74, 0, {1093}},
    {57, "post_invert", TYPE_BOOL, 0, 63, 0, {1094}},
    {58, "post_mono", TYPE_BOOL, 0, 64, 0, {1032}},
    {38, "old_file_mode", TYPE_BOOL, 0, 44, 0, {1069}},
};

struct ExpectedMap {
    ParamID id;
    const char* name;
    int displayId;
    // The slot number. The parameter's reference number in the owner is this plus 1.
    int subtexno;
    int ctrl;
};

// Neither the ids nor the rows follow the slots: hsl_sat_off_tex has id 27 but slot 14, and
// red_off_tex has id 32 but slot 6. Keep both columns explicit when adding a row.
const ExpectedMap kMapParams[] = {
    {21, "src_tex", 27, 0, 1003},
    {22, "hsv_sat_off_tex", 28, 1, 1062},
    {23, "hsv_val_off_tex", 29, 2, 1063},
    {24, "hsv_hue_gain_tex", 30, 3, 1016},
    {25, "hsv_sat_gain_tex", 31, 4, 1023},
    {26, "hsv_val_gain_tex", 32, 5, 1024},
    {27, "hsl_sat_off_tex", 33, 14, 1081},
    {28, "hsl_light_off_tex", 34, 15, 1082},
    {29, "hsl_hue_gain_tex", 35, 16, 1083},
    {30, "hsl_sat_gain_tex", 36, 17, 1084},
    {31, "hsl_light_gain_tex", 37, 18, 1085},
    {32, "red_off_tex", 38, 6, 1041},
    {34, "green_off_tex", 40, 7, 1047},
    {36, "blue_off_tex", 42, 8, 1053},
    {46, "alpha_off_tex", 52, 12, 1099},
    {33, "red_gain_tex", 39, 9, 1038},
    {35, "green_gain_tex", 41, 10, 1044},
    {37, "blue_gain_tex", 43, 11, 1050},
    {47, "alpha_gain_tex", 53, 13, 1102},
};

// Every id, in the block's declaration order.
const ParamID kDeclarationOrder[] = {
    20, 63, 0,  1,  39, 55, 40, 41, 42, 43, 17, 18, 64, 49, 50, 51, 52, 53, 54, 65, 2,  3,  4,
    5,  6,  7,  66, 8,  9,  10, 11, 12, 13, 44, 45, 14, 15, 16, 48, 56, 19, 67, 59, 60, 61, 62,
    57, 58, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 36, 46, 33, 35, 37, 47, 38,
};

// The id of a parameter by its scripting name, as the tables above give it.
ParamID IdOf(std::string_view name) {
    // Comparing a string_view with the table's C string compares the text, not the pointers.
    // src_color stands in neither table, so it cannot be looked up here.
    for (const Expected& e : kValueParams)
        if (name == e.name) return e.id;
    for (const ExpectedMap& e : kMapParams)
        if (name == e.name) return e.id;
    // ADD_FAILURE marks the test as failed but lets it run on, so -1, which is no table's id, is
    // returned in place of an id.
    ADD_FAILURE() << "no parameter " << name << " in the expected tables";
    return -1;
}

std::vector<ParamID> IdsOf(std::initializer_list<std::string_view> names) {
    std::vector<ParamID> ids;
    // Keeps the order of the names, since the enable lists are compared element by element.
    for (std::string_view n : names) ids.push_back(IdOf(n));
    return ids;
}

TEST(ParamBlockDesc, HeaderRegistersWithTheClassDescriptor) {
    ParamBlockDesc2& d = TintrixParamBlockDesc();
    EXPECT_EQ(d.ID(), 0);
    EXPECT_STREQ(d.Header().int_name, "parameters");
    // Compared as a whole, so an extra flag fails as well as a missing one.
    EXPECT_EQ(d.Header().flags, P_AUTO_CONSTRUCT + P_AUTO_UI);
    EXPECT_EQ(d.Header().dlg_template, 101);
    EXPECT_EQ(d.Header().title, 2);
    EXPECT_EQ(d.Header().rollup_flags, 0);
    // Compares addresses: the class descriptor has to hand out this very object, not an equal
    // copy.
    EXPECT_EQ(GetTintrixDesc().GetParamBlockDescByID(0), &d);
    EXPECT_EQ(d.Count(), kTintrixParamCount);
}

TEST(ParamBlockDesc, DefinitionsInDeclaredOrder) {
    ParamBlockDesc2& d = TintrixParamBlockDesc();
    // Must hold before the loop, which uses the descriptor's count to index the expected order.
    ASSERT_EQ(d.Count(), static_cast<int>(std::size(kDeclarationOrder)));
    for (int i = 0; i < d.Count(); ++i) EXPECT_EQ(d.paramdefs(i).id, kDeclarationOrder[i]) << "definition " << i + 1;
}

TEST(ParamBlockDesc, ValueDefinitionsMatchTheirTable) {
    ParamBlockDesc2& d = TintrixParamBlockDesc();
    for (const Expected& e : kValueParams) {
        SCOPED_TRACE(e.id);
        const ParamDef* def = d.GetParamDef(e.id);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->int_name, e.name);
        EXPECT_EQ(def->type, e.type);
        EXPECT_EQ(def->flags, e.flags);
        EXPECT_EQ(def->local_name, e.displayId);
        EXPECT_TRUE(def->has_default);
        if (e.type == TYPE_FLOAT) {
            EXPECT_EQ(def->def.f, static_cast<float>(e.def));
            ASSERT_TRUE(def->has_range);
            const std::string_view name = e.name;
            bool gamma = name == "gamma";
            // gamma alone has real limits, 0.01 to 10. The other floats get plus or minus 1e30,
            // which in practice leaves them open.
            EXPECT_EQ(def->range_low.f, gamma ? 0.01f : -1.0e30f);
            EXPECT_EQ(def->range_high.f, gamma ? 10.0f : 1.0e30f);
            // gamma and the four clamp bounds work in small numbers and step by 0.01. The other
            // floats, such as the gains with a default of 100, step by 0.1.
            bool fine = gamma || name == "pre_clamp_min" || name == "pre_clamp_max" || name == "post_clamp_min" ||
                        name == "post_clamp_max";
            EXPECT_EQ(def->ui.type, TYPE_SPINNER);
            EXPECT_EQ(def->ui.editType, EDITTYPE_FLOAT);
            EXPECT_EQ(def->ui.scale, fine ? 0.01f : 0.1f);
        } else {
            EXPECT_EQ(def->def.i, static_cast<int>(e.def));
        }
        if (e.type == TYPE_INT) {
            // Channel choices run from 0 to 16. They have no control in the definition, hence
            // TYPE_NONE and an empty control list.
            EXPECT_EQ(def->range_low.i, 0);
            EXPECT_EQ(def->range_high.i, 16);
            EXPECT_EQ(def->ui.type, TYPE_NONE);
        }
        if (e.type == TYPE_BOOL) {
            // Id 19 is a switch that is still declared but has neither a name nor a check box.
            EXPECT_EQ(def->ui.type, e.id == 19 ? TYPE_NONE : TYPE_SINGLECHEKBOX);
        }
        EXPECT_EQ(def->ui.ctrlIds, e.ctrls);
    }
    // The colour is checked on its own because its default does not fit the table's single number.
    const ParamDef* color = d.GetParamDef(20);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->int_name, "src_color");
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
        // The source map is the one map parameter that keeps its automatic label. The flags are
        // compared exactly.
        EXPECT_EQ(def->flags, e.id == 21 ? P_OWNERS_REF : P_OWNERS_REF + P_NO_AUTO_LABELS);
        EXPECT_EQ(def->local_name, e.displayId);
        EXPECT_EQ(def->subtexno, e.subtexno);
        // Reference 0 is the block itself, so slot 16, hsl_hue_gain_tex, is reference 17.
        EXPECT_EQ(def->refno, e.subtexno + 1);
        EXPECT_EQ(def->ui.type, TYPE_TEXMAPBUTTON);
        EXPECT_EQ(def->ui.ctrlIds, std::vector<int>{e.ctrl});
        // There is no default to restore: the value is whatever the owner's reference holds, and
        // in a new owner that is null.
        EXPECT_FALSE(def->has_default);
        EXPECT_FALSE(def->has_range);
    }
    // 48 values, the colour and 19 maps make 68. A parameter added to the descriptor without a row
    // in these tables fails here.
    EXPECT_EQ(std::size(kValueParams) + 1 + std::size(kMapParams), static_cast<size_t>(kTintrixParamCount));
}

TEST(ParamBlockDesc, EnableListsInDeclaredOrder) {
    ParamBlockDesc2& d = TintrixParamBlockDesc();
    // Each row gives a switch and the parameters it enables, by name. The order counts: the HSL
    // maps start with the hue gain, although its id, 29, is higher than that of the saturation
    // offset, 27.
    const struct {
        const char* stageSwitch;
        std::vector<ParamID> enables;
    } lists[] = {
        {"pre_on",
         IdsOf({"brightness", "contrast", "gamma", "pre_unmultiply", "pre_clamp_on", "pre_invert", "pre_mono"})},
        {"pre_clamp_on", IdsOf({"pre_clamp_min", "pre_clamp_max", "pre_clamp_norm"})},
        {"hsl_on", IdsOf({"hsl_hue_off", "hsl_hue_gain", "hsl_sat_off", "hsl_sat_gain", "hsl_light_off",
                          "hsl_light_gain", "hsl_hue_gain_tex", "hsl_sat_off_tex", "hsl_sat_gain_tex",
                          "hsl_light_off_tex", "hsl_light_gain_tex"})},
        {"hsv_on", IdsOf({"hsv_hue_off", "hsv_hue_gain", "hsv_sat_off", "hsv_sat_gain", "hsv_val_off", "hsv_val_gain",
                          "hsv_hue_gain_tex", "hsv_sat_off_tex", "hsv_sat_gain_tex", "hsv_val_off_tex",
                          "hsv_val_gain_tex"})},
        {"rgba_on", IdsOf({"red_off", "red_gain", "green_off", "green_gain", "blue_off", "blue_gain", "alpha_off",
                           "alpha_gain", "pre_multiply", "red_off_tex", "red_gain_tex", "green_off_tex",
                           "green_gain_tex", "blue_off_tex", "blue_gain_tex", "alpha_off_tex", "alpha_gain_tex"})},
        {"post_on", IdsOf({"post_clamp_on", "post_invert", "post_mono"})},
        {"post_clamp_on", IdsOf({"post_clamp_min", "post_clamp_max", "post_clamp_norm"})},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.stageSwitch);
        const ParamDef* def = d.GetParamDef(IdOf(l.stageSwitch));
        ASSERT_NE(def, nullptr);
        // Compares whole vectors, so a missing, extra or moved entry fails.
        EXPECT_EQ(def->enable_ctrls, l.enables);
    }
    int withLists = 0;
    // Adds 1 for each definition with a non-empty list. The total of 7 matches the rows above, so
    // a list on some other parameter is noticed too.
    for (int i = 0; i < d.Count(); ++i) withLists += !d.paramdefs(i).enable_ctrls.empty();
    EXPECT_EQ(withLists, 7);
}

TEST(ParamBlockDesc, ScriptingNameLookUp) {
    ParamBlockDesc2& d = TintrixParamBlockDesc();
    ASSERT_NE(d.FindParamByName("gamma"), nullptr);
    EXPECT_EQ(d.FindParamByName("gamma")->id, 39);
    EXPECT_EQ(d.FindParamByName("hsl_hue_gain_tex")->subtexno, 16);
    EXPECT_EQ(d.FindParamByName(""), nullptr);  // id 19 has no scripting name
    EXPECT_EQ(d.FindParamByName("no_such"), nullptr);
}

// A maker that owns one block, as a map does, and counts what it is told.
class BlockOwner : public ReferenceTarget {
public:
    // Filled by ReplaceReference through SetReference, which is also what lets the block's
    // messages reach this object.
    IParamBlock2* block = nullptr;
    int changes = 0;
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return block; }
    // The cast is unchecked, so only a parameter block, or null when the reference is dropped, may
    // be put here.
    void SetReference(int, RefTargetHandle t) override { block = static_cast<IParamBlock2*>(t); }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage m) override {
        changes += m == REFMSG_CHANGE;
        return REF_SUCCEED;
    }
};

// The owner is a plain member, not a heap object. It holds the block in reference 0 and is also
// the owner the block was created with.
class ParamBlockTest : public ::testing::Test {
protected:
    void SetUp() override { owner.ReplaceReference(0, CreateParameterBlock2(&TintrixParamBlockDesc(), &owner)); }
    // Drops the reference while the owner is still whole, before its destructor runs.
    void TearDown() override { owner.DeleteAllRefsFromMe(); }
    BlockOwner owner;
    IParamBlock2& pb() { return *owner.block; }
};

// Covers all 68 parameters: the two tables and the colour between them.
TEST_F(ParamBlockTest, NewBlockHoldsEveryDefault) {
    for (const Expected& e : kValueParams) {
        SCOPED_TRACE(e.name);
        if (e.type == TYPE_FLOAT) EXPECT_EQ(pb().GetFloat(e.id), static_cast<float>(e.def));
        else EXPECT_EQ(pb().GetInt(e.id), static_cast<int>(e.def));
    }
    EXPECT_EQ(pb().GetColor(tx_src_color), Color(1.0f, 0.0f, 0.0f));
    for (const ExpectedMap& e : kMapParams) EXPECT_EQ(pb().GetTexmap(e.id), nullptr);
    EXPECT_EQ(pb().GetOwner(), &owner);
}

TEST_F(ParamBlockTest, SetValueNotifiesTheOwnerAndTypesAreChecked) {
    EXPECT_TRUE(pb().SetValue(tx_gamma, 0, 2.2f));
    // Counts from the fixture's start, so this also shows that attaching the new block sent no
    // change message.
    EXPECT_EQ(owner.changes, 1);
    EXPECT_EQ(pb().GetFloat(tx_gamma), 2.2f);
    // The literal 3 selects the int overload. The block refuses it instead of converting, and the
    // check below shows that a refused call sends no message.
    EXPECT_FALSE(pb().SetValue(tx_gamma, 0, 3));       // an int into a float
    EXPECT_FALSE(pb().SetValue(ParamID(99), 0, 1.0f));  // no such id
    EXPECT_EQ(owner.changes, 1);
    pb().ResetAll();
    EXPECT_EQ(pb().GetFloat(tx_gamma), 1.0f);
    // ResetAll sends one message for the whole block, not one for each parameter: one from
    // SetValue plus one makes 2.
    EXPECT_EQ(owner.changes, 2);
}

TEST_F(ParamBlockTest, ConstantValuesAreValidForever) {
    Interval iv = FOREVER;
    float v;
    EXPECT_TRUE(pb().GetValue(tx_contrast, 480, v, iv));
    // A parameter without keys leaves the caller's interval as it was, here at time 480.
    EXPECT_EQ(iv, FOREVER);
}

TEST_F(ParamBlockTest, KeysInterpolateAndNarrowValidity) {
    PB2Value a, b, c;
    a.f = 10.0f;
    b.f = 20.0f;
    c.f = 20.0f;
    // The first pair of keys differs, 10 to 20, and the second pair is equal, 20 to 20, so the
    // cases cover both a moving and a constant span.
    ASSERT_TRUE(pb().SetKeys(tx_brightness, {{0, a}, {100, b}, {200, c}}));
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
    // Halfway from 10 to 20 the value is 15 and holds for that tick only. Between equal keys it
    // holds for the whole span 100..200, and outside the keys the nearest one holds without end.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        // Starts from FOREVER in each case, because GetValue only narrows the interval it is
        // given.
        Interval iv = FOREVER;
        float v = 0.0f;
        pb().GetValue(tx_brightness, k.t, v, iv);
        EXPECT_EQ(v, k.value);
        EXPECT_EQ(iv, k.valid);
    }
    Interval narrow(120, 130);
    float v;
    pb().GetValue(tx_brightness, 125, v, narrow);
    EXPECT_EQ(narrow, Interval(120, 130));  // already inside the equal-key span
}

TEST_F(ParamBlockTest, KeysFurtherApartThanAnIntSpansStillInterpolate) {
    PB2Value a, b;
    a.f = 0.0f;
    b.f = 30.0f;
    // The keys lie 3,200,000,000 ticks apart, more than the 2,147,483,647 a 32-bit int can hold,
    // so the distance must be computed in a wider type.
    const TimeValue first = -1600000000, last = 1600000000;
    ASSERT_TRUE(pb().SetKeys(tx_brightness, {{first, a}, {last, b}}));
    const struct {
        TimeValue t;
        float value;
    } cases[] = {{0, 15.0f}, {first + 320000000, 3.0f}, {last - 320000000, 27.0f}};
    // 320,000,000 is a tenth of the distance, so the value there is 0.1 * 30 = 3, and the same
    // step before the last key gives 27. The midpoint gives 15.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        // A tenth has no exact float form, hence the tolerant comparison in place of EXPECT_EQ.
        EXPECT_FLOAT_EQ(pb().GetFloat(tx_brightness, c.t), c.value);
    }
}

TEST_F(ParamBlockTest, ColourKeysInterpolatePerComponentAndOnlyAnimatablesTakeKeys) {
    PB2Value a, b;
    a.c = Color(0.0f, 1.0f, 0.5f);
    b.c = Color(1.0f, 0.0f, 0.5f);
    ASSERT_TRUE(pb().SetKeys(tx_src_color, {{0, a}, {160, b}}));
    // Time 40 is a quarter of the way to 160: red rises from 0 to 0.25, green falls from 1 to 0.75
    // and blue stays at 0.5.
    EXPECT_EQ(pb().GetColor(tx_src_color, 40), Color(0.25f, 0.75f, 0.5f));
    PB2Value on;
    on.i = 1;
    // hsl_on is not flagged P_ANIMATABLE, so the keys are refused although the value has the right
    // kind.
    EXPECT_FALSE(pb().SetKeys(tx_hsl_on, {{0, on}}));
}

TEST(IntervalTest, ContainmentAndIntersection) {
    // The empty interval must reject even the lowest time, while FOREVER accepts both of its ends.
    EXPECT_FALSE(NEVER.InInterval(TIME_NegInfinity));
    EXPECT_FALSE(NEVER.InInterval(0));
    EXPECT_TRUE(FOREVER.InInterval(TIME_NegInfinity));
    EXPECT_TRUE(FOREVER.InInterval(TIME_PosInfinity));
    EXPECT_EQ(Interval(0, 10) & Interval(5, 20), Interval(5, 10));
    // Both ends belong to an interval, so 0..10 and 5..20 share 5..10, but 0..10 and 11..20 share
    // no tick. The result is then NEVER itself, not a reversed interval.
    EXPECT_EQ(Interval(0, 10) & Interval(11, 20), NEVER);
    // Once NEVER enters an intersection the result stays NEVER, so one stale part makes a combined
    // validity stale.
    EXPECT_EQ(FOREVER & NEVER, NEVER);
}

}  // namespace
