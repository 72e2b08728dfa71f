// Parameter values and sub-maps given as text: what each form stores, what each mistake is told,
// and that a refused value leaves the block as it was.
#include "app/host/scenes/param_args.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "app/host/input_error.h"
#include "platform/maps/bitmap_map.h"
#include "platform/maps/constant_map.h"
#include "platform/maps/procedural_maps.h"
#include "app/host/plugin_host.h"
#include "tests/support/linked_module.h"

namespace {

// Most calls below pass this as the label, and their messages must read "the test's label: "
// followed by the problem. ApplySet and the shorter ApplyMap get labels of their own, because they
// add the whole word after the label.
constexpr const char* kWhere = "the test's label";

class ParamArgsTest : public ::testing::Test {
protected:
    ParamArgsTest() {
        AttachLinkedModule();
        // The cast is unchecked, so the fixture relies on this descriptor creating a Texmap.
        // GoogleTest builds a new fixture for each test, so each one starts from a new map whose
        // values nothing has set yet.
        map_ = static_cast<Texmap*>(GetTintrixDesc().Create(FALSE));
    }
    ~ParamArgsTest() override { map_->DeleteMe(); }

    IParamBlock2& Block() { return *map_->GetParamBlock(0); }
    // Reads a value back as text, keys included, so a test compares what was stored with what was
    // typed. The name has to be one the block holds, since the definition found for it is
    // dereferenced unchecked.
    std::string Value(const std::string& name) {
        return DescribeValue(Block(), *Block().GetDesc()->FindParamByName(name));
    }
    // NAME=VALUE through the setter that takes the name and the value apart; messages begin with kWhere.
    void SetText(const std::string& assignment) {
        // Splits at the first '=', so "gamma=1@0,2@10" becomes "gamma" and "1@0,2@10", and
        // "gamma=" gives an empty value. The text must contain an '='; words without one are tried
        // through ApplySet, which does its own splitting.
        const std::size_t eq = assignment.find('=');
        SetParameterText(Block(), assignment.substr(0, eq), assignment.substr(eq + 1), kWhere);
    }
    // Every value of the block, as text: what a refused input must leave alone.
    std::string Everything() {
        std::string all;
        for (int i = 0; i < Block().GetDesc()->Count(); ++i) {
            const ParamDef& def = Block().GetDesc()->paramdefs(i);
            // Map slots are left out, so a changed sub-map does not show in this text. The test of
            // map slots compares the slot's pointer instead.
            if (def.type != TYPE_TEXMAP) all += def.int_name + "=" + DescribeValue(Block(), def) + " ";
        }
        return all;
    }
    // The message of the InputError that `run` throws, or "" when it throws none.
    template <class F>
    static std::string ErrorOf(F run) {
        // Only InputError is turned into text. Another kind of exception leaves this helper and
        // fails the test, so a refusal of the wrong type cannot pass as an expected message.
        try {
            run();
        } catch (const InputError& e) {
            return e.what();
        }
        return "";
    }

    // Owned by the fixture from constructor to destructor. ApplyMap takes this pointer, while the
    // value setters work on its parameter block 0 through Block().
    Texmap* map_ = nullptr;
};

}  // namespace

TEST_F(ParamArgsTest, EachFormOfValueIsStoredInTheBlocksUnits) {
    struct Case {
        const char* assignment;
        const char* name;
        const char* stored;  // as DescribeValue gives it back
    };
    // Keys of a number are parted by commas, but a colour's commas already part its channels, so
    // its keys are parted by semicolons: "1,0,0@0;0,0,1@5" is 1,0,0 at frame 0 and 0,0,1 at frame
    // 5.
    const Case cases[] = {
        {"gamma=2.2", "gamma", "2.2"},
        {"gamma=0.01", "gamma", "0.01"},  // the ends of the range are in it
        {"gamma=10", "gamma", "10"},
        {"brightness=-25", "brightness", "-25"},
        {"src_color=1,0.5,0.25", "src_color", "1,0.5,0.25"},
        {"hsl_on=1", "hsl_on", "1"},
        {"hsl_on=true", "hsl_on", "1"},
        {"pre_on=off", "pre_on", "0"},
        {"pre_on=0", "pre_on", "0"},
        {"red_chan=12", "red_chan", "12"},
        {"gamma=1@0,2@10", "gamma", "1@0,2@10"},
        {"gamma=2@10,1@0", "gamma", "1@0,2@10"},  // keys in any order, kept sorted
        {"gamma=1@0.5", "gamma", "1@0.5"},        // a frame between frames, 80 ticks
        {"src_color=1,0,0@0;0,0,1@5", "src_color", "1,0,0@0;0,0,1@5"},
    };
    // The rows share one block, so each assignment also has to replace what earlier rows left,
    // such as the two keys of gamma before the single key at frame 0.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        SetText(c.assignment);
        EXPECT_EQ(Value(c.name), c.stored);
    }
}

TEST_F(ParamArgsTest, OneWordAssignmentsAreToldAfterTheCallersLabelAndTheWord) {
    ApplySet(Block(), "gamma=2", "the option");
    EXPECT_EQ(Value("gamma"), "2");
    // Taken after gamma became 2, so a refused word that put gamma back to its default would show
    // as a difference.
    const std::string before = Everything();
    const std::pair<const char*, const char*> sets[] = {
        {"gamma=abc", "the option gamma=abc: not a number"},
        {"gamma", "the option gamma: expected NAME=VALUE"},
        {"=1", "the option =1: expected NAME=VALUE"},
        {"gamma=1@0,2@0", "the option gamma=1@0,2@0: two keys at frame 0"},
    };
    // ApplySet receives the assignment unsplit and its message quotes the word after the label,
    // "the option gamma=abc: not a number", where SetParameterText gives the label alone.
    for (const auto& [assignment, message] : sets) {
        EXPECT_EQ(ErrorOf([&] { ApplySet(Block(), assignment, "the option"); }), message);
        EXPECT_EQ(Everything(), before);
    }
    EXPECT_EQ(ErrorOf([&] { ApplyMap(map_, "src_tex", "the slot option"); }),
              "the slot option src_tex: expected NAME=VALUE");
    // Only the first part up to '=' names the slot; the rest, "checker:2", is a map spec. The map
    // is then found as sub-map 0.
    ApplyMap(map_, "src_tex=checker:2", "the slot option");
    EXPECT_NE(dynamic_cast<CheckerMap*>(SubMaps(map_)->GetSubTexmap(0)), nullptr);
}

TEST_F(ParamArgsTest, AConstantValueDropsTheKeysItReplaces) {
    SetText("gamma=1@0,3@10");
    // Shows that keys exist before the constant arrives. Without this step the final check would
    // also pass if the keyed text had never made gamma animated.
    ASSERT_TRUE(Block().IsAnimated(Block().GetDesc()->FindParamByName("gamma")->id));
    SetText("gamma=2");
    EXPECT_EQ(Value("gamma"), "2");
}

TEST_F(ParamArgsTest, EachMistakeIsToldAfterTheCallersLabelAndChangesNothing) {
    SetText("gamma=1.5");  // a value other than the default, to be kept
    // Puts a keyed parameter into the block as well, so the comparison below covers keys and not
    // just constants.
    SetText("hsl_hue_off=1@0,2@10");
    struct Case {
        const char* assignment;
        const char* problem;  // what follows "LABEL: "
    };
    const Case cases[] = {
        {"gamma=20", "out of range 0.01 to 10"},
        {"gamma=0.001", "out of range 0.01 to 10"},
        {"gamma=nan", "out of range 0.01 to 10"},
        {"gamma=abc", "not a number"},
        {"gamma=", "not a number"},
        {"red_chan=1.5", "not an integer"},
        {"red_chan=17", "out of range 0 to 16"},
        {"hsl_on=maybe", "not a boolean (0/1, true/false, on/off)"},
        {"src_color=1,0.5", "expected a colour R,G,B"},
        {"src_color=red", "expected a colour R,G,B"},
        {"nosuch=1", "no parameter named 'nosuch'"},
        {"gama=1", "no parameter named 'gama'; did you mean gamma?"},
        // A word of the rollout rather than a scripting name.
        {"saturation=1",
         "no parameter named 'saturation'; did you mean hsl_sat_off (\"HSL Saturation Offset\"), "
         "hsl_sat_gain (\"HSL Saturation Gain\"), hsv_sat_off (\"HSV Saturation Offset\"), "
         "hsv_sat_gain (\"HSV Saturation Gain\")?"},
        {"lightness=1", "no parameter named 'lightness'; did you mean brightness?"},  // a name near comes first
        {"hsl_on=1@0", "'hsl_on' is not animatable, so it takes no keys"},
        {"gamma=1@x", "key '1@x' is not VALUE@FRAME"},
        {"gamma=1@0,2", "key '2' is not VALUE@FRAME"},
        {"gamma=1@inf", "key '1@inf' is not VALUE@FRAME"},
        {"gamma=1@0,2@0", "two keys at frame 0"},
        {"gamma=1@0,2@0.001", "two keys at frame 0.001"},  // the same tick once rounded
        {"gamma=1@0,20@5", "out of range 0.01 to 10"},
    };
    const std::string before = Everything();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        EXPECT_EQ(ErrorOf([&] { SetText(c.assignment); }), std::string(kWhere) + ": " + c.problem);
        EXPECT_EQ(Everything(), before);
    }
}

TEST_F(ParamArgsTest, ThePiecesForValuesCheckAsTheTextDoes) {
    // The setters below take this definition rather than a name, so the lookup and its suggestions
    // happen once, here.
    const ParamDef& gamma = FindParameter(Block(), "gamma", kWhere);
    EXPECT_EQ(gamma.int_name, "gamma");
    PB2Value v;
    v.f = 11.0f;
    EXPECT_EQ(ErrorOf([&] { CheckValue(gamma, v, kWhere); }), std::string(kWhere) + ": out of range 0.01 to 10");
    // SetConstantValue checks the range itself, so a caller who skipped CheckValue still cannot
    // store 11. Gamma keeps its starting value of 1.
    EXPECT_EQ(ErrorOf([&] { SetConstantValue(Block(), gamma, v, kWhere); }),
              std::string(kWhere) + ": out of range 0.01 to 10");
    EXPECT_EQ(Value("gamma"), "1");
    v.f = 3.0f;
    SetConstantValue(Block(), gamma, v, kWhere);
    EXPECT_EQ(Value("gamma"), "3");

    PB2Value one, two;
    one.f = 1.0f;
    two.f = 2.0f;
    // The keys are passed latest first and come back sorted by frame. Each carries its frame, its
    // value, the key as typed and the frame as typed.
    SetKeyFrames(Block(), gamma, {{2.5f, two, "2@2.5", "2.5"}, {0.0f, one, "1@0", "0"}}, kWhere);
    EXPECT_EQ(Value("gamma"), "1@0,2@2.5");
    const std::string keyed = Everything();
    const ParamDef& hslOn = FindParameter(Block(), "hsl_on", kWhere);
    PB2Value on;
    // The number goes into the integer member here, since hsl_on is a switch, where gamma's values
    // went into the float member.
    on.i = 1;
    EXPECT_EQ(ErrorOf([&] { SetKeyFrames(Block(), hslOn, {{0.0f, on, "1@0", "0"}}, kWhere); }),
              std::string(kWhere) + ": 'hsl_on' is not animatable, so it takes no keys");
    EXPECT_EQ(ErrorOf([&] { SetKeyFrames(Block(), gamma, {{1.0f, one, "1@1", "1"}, {1.0f, two, "2@1", "1"}}, kWhere); }),
              std::string(kWhere) + ": two keys at frame 1");
    // Both refusals have to leave the two keys set above in place, though the second was aimed at
    // the very parameter that holds them.
    EXPECT_EQ(Everything(), keyed);
    EXPECT_EQ(ErrorOf([&] { FindParameter(Block(), "", kWhere); }), std::string(kWhere) + ": no parameter named ''");
}

TEST_F(ParamArgsTest, SpecsMakeTheMapsTheyName) {
    struct Case {
        const char* spec;
        bool (*is)(Texmap*);
    };
    const Case cases[] = {
        {"1,0.5,0", [](Texmap* m) { return dynamic_cast<ConstantMap*>(m) != nullptr; }},
        {"1,0.5,0,0.25", [](Texmap* m) { return dynamic_cast<ConstantMap*>(m) != nullptr; }},
        {"checker", [](Texmap* m) { return dynamic_cast<CheckerMap*>(m) != nullptr; }},
        {"checker:3", [](Texmap* m) { return dynamic_cast<CheckerMap*>(m) != nullptr; }},
        {"gradient", [](Texmap* m) { return dynamic_cast<GradientMap*>(m) != nullptr; }},
        {"gradient:v", [](Texmap* m) { return dynamic_cast<GradientMap*>(m) != nullptr; }},
        {"noise", [](Texmap* m) { return dynamic_cast<NoiseMap*>(m) != nullptr; }},
        {"noise:2:7", [](Texmap* m) { return dynamic_cast<NoiseMap*>(m) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_TRUE(IsMapSpec(c.spec));
        Texmap* m = MakeMapFromSpec(c.spec, kWhere);
        // Stops the test on null, because the lines after it call through the pointer.
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(c.is(m));
        // A map made from a spec belongs to the caller until it is put into a slot, so the test
        // releases it here.
        m->DeleteThis();
    }
    // The colour and its alpha as given.
    Texmap* colour = MakeMapFromSpec("1,0.5,0,0.25", kWhere);
    ShadeContext sc;
    // Exact comparison works because 1, 0.5, 0 and 0.25 all have exact float forms; a channel such
    // as 0.1 would invite rounding differences.
    EXPECT_EQ(colour->EvalColor(sc), AColor(1.0f, 0.5f, 0.0f, 0.25f));
    colour->DeleteThis();
}

TEST_F(ParamArgsTest, SpecsThatAreWrongSayWhatWasExpected) {
    // Told when the word's kind is not known at all. A known kind with bad arguments is told only
    // its own form, as the first rows below show.
    const std::string forms = "expected R,G,B[,A], bitmap:PATH, checker[:N], gradient[:u|v] or noise[:SCALE[:SEED]]";
    struct Case {
        const char* spec;
        std::string problem;
        bool isSpec;  // taken as a spec (by its kind) rather than as something else
    };
    const Case cases[] = {
        {"checker:0", "expected checker[:N] with N a positive integer", true},
        {"checker:x", "expected checker[:N] with N a positive integer", true},
        {"checker:2:2", "expected checker[:N] with N a positive integer", true},
        {"gradient:w", "expected gradient[:u|v]", true},
        {"noise:0", "expected noise[:SCALE[:SEED]] with SCALE above 0", true},
        {"noise:1:x", "expected noise[:SCALE[:SEED]] with SCALE above 0", true},
        {"bitmap", "bitmap needs a file, bitmap:PATH", true},
        {"bitmap:", "bitmap needs a file, bitmap:PATH", true},
        {"chcker", forms + "; did you mean checker?", false},
        {"gradeint:v", forms + "; did you mean gradient?", false},
        {"1,0", forms, false},
        {"picture.png", forms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(IsMapSpec(c.spec), c.isSpec);
        // DeleteThis runs only if a bad spec is accepted after all; it then frees the map and the
        // empty message fails the comparison.
        EXPECT_EQ(ErrorOf([&] { MakeMapFromSpec(c.spec, kWhere)->DeleteThis(); }), std::string(kWhere) + ": " + c.problem);
    }
    const std::string missing = ErrorOf([&] { MakeMapFromSpec("bitmap:/no/such/folder/a.png", kWhere)->DeleteThis(); });
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with the label. The wording after it is left open except for the path.
    EXPECT_EQ(missing.rfind(std::string(kWhere) + ": ", 0), 0u) << missing;
    EXPECT_NE(missing.find("/no/such/folder/a.png"), std::string::npos) << missing;
}

TEST_F(ParamArgsTest, TheNearestMapKindIsTheKindOrItsSlip) {
    struct Case {
        const char* spec;
        const char* kind;
    };
    const Case cases[] = {
        {"checker:4", "checker"}, {"noise", "noise"},  {"chekcer:4", "checker"},
        {"bitamp:a.png", "bitmap"}, {"gradiant", "gradient"}, {"zebra", ""},
    };
    // Only the part before the colon is compared with the kinds, so "chekcer:4" gives "checker". A
    // word near none of them, "zebra", gives an empty string.
    for (const Case& c : cases) EXPECT_EQ(NearestMapKind(c.spec), c.kind) << c.spec;
    EXPECT_EQ(MapKinds(), (std::vector<std::string>{"bitmap", "checker", "gradient", "noise"}));
}

TEST_F(ParamArgsTest, AMapGoesIntoTheSlotItNamesAndOnlyIntoAMapSlot) {
    ApplyMap(map_, "src_tex", "checker:2", kWhere);
    EXPECT_NE(dynamic_cast<CheckerMap*>(SubMaps(map_)->GetSubTexmap(0)), nullptr);
    ApplyMap(map_, "src_tex", "0,0,1", kWhere);  // a second map replaces the first
    EXPECT_NE(dynamic_cast<ConstantMap*>(SubMaps(map_)->GetSubTexmap(0)), nullptr);

    // An unknown slot name gets the nearest slot as a suggestion, while gamma, which exists but
    // holds a number, gets a different message.
    EXPECT_EQ(ErrorOf([&] { ApplyMap(map_, "src_txe", "checker", kWhere); }),
              std::string(kWhere) + ": no map slot named 'src_txe'; did you mean src_tex?");
    const std::string notASlot = ErrorOf([&] { ApplyMap(map_, "gamma", "checker", kWhere); });
    EXPECT_EQ(notASlot.rfind(std::string(kWhere) + ": 'gamma' is not a map slot", 0), 0u) << notASlot;
    // A bad spec for a good slot leaves the slot's map where it was.
    Texmap* before = SubMaps(map_)->GetSubTexmap(0);
    EXPECT_NE(ErrorOf([&] { ApplyMap(map_, "src_tex", "checker:0", kWhere); }), "");
    // The same pointer means the old map was neither replaced nor cleared, so the spec has to be
    // made into a map before the slot is touched.
    EXPECT_EQ(SubMaps(map_)->GetSubTexmap(0), before);
}
