// The contract of `tintrix eval` and `tintrix scene` as a script sees it: what is printed, what is
// refused, and that a refused change leaves the scene file as it was.
#include <memory>

#include "tests/app/cli/app_fixture.h"
#include "src/map/tintrix.h"
#include "platform/maps/constant_map.h"
#include "tests/support/linked_module.h"

namespace app_test {
namespace {

using Args = std::vector<std::string>;

// A Tintrix map of the linked plug-in with `settings` ("NAME=VALUE", plain values only).
struct LinkedMap {
    // Sets the parameters directly in the block instead of going through the program's --set, so
    // the expected answers do not rest on the parsing under test. Settings are applied in order,
    // so a name given twice keeps its last value.
    explicit LinkedMap(const Args& settings) {
        AttachLinkedModule();
        map = static_cast<Tintrix*>(GetTintrixDesc().Create(FALSE));
        IParamBlock2& pb = *map->paramBlock;
        for (const std::string& s : settings) {
            // A setting must contain '='. The text before the first one is the name and the rest
            // is the value, so "gamma=2.2" gives "gamma" and "2.2".
            const auto eq = s.find('=');
            const ParamDef* def = pb.GetDesc()->FindParamByName(s.substr(0, eq));
            // A constructor cannot use ASSERT_TRUE, which returns a value-less `return`, so an
            // unknown name is reported here and skipped by the next line, before `def` is used.
            EXPECT_TRUE(def) << s;
            if (!def) continue;
            const std::string v = s.substr(eq + 1);
            // The value is converted by the declared type: floats here, colours as three numbers
            // with commas between them, and everything else, switches included, as an integer.
            if (def->type == TYPE_FLOAT) pb.SetValue(def->id, 0, std::strtof(v.c_str(), nullptr));
            else if (def->type == TYPE_RGBA) {
                Color c;
                EXPECT_EQ(std::sscanf(v.c_str(), "%f,%f,%f", &c.r, &c.g, &c.b), 3) << s;
                pb.SetValue(def->id, 0, c);
            } else pb.SetValue(def->id, 0, std::atoi(v.c_str()));
        }
    }
    ~LinkedMap() { map->DeleteMe(); }
    // Each colour through the map, printed as eval prints an answer.
    std::string Answers(const std::vector<AColor>& colours) {
        // With colours to answer, the feed goes into slot 0 and is not deleted here afterwards.
        // With none it is never attached, so it has to be deleted at once.
        auto* feed = new ConstantMap();
        if (!colours.empty()) map->SetSubTexmap(0, feed);
        else delete feed;
        Interval valid = FOREVER;
        // Update comes after the slot is filled and before the first EvalColor, as maps expect to
        // be updated before they are evaluated. It runs once; later colours change only the feed.
        map->Update(0, valid);
        std::string text;
        auto print = [&](const AColor& c) {
            // Nine significant digits are enough to read a float back exactly. A finite value
            // takes at most 15 characters, as in -1.17549435e-38, so four with their separators
            // fit easily.
            char line[160];
            std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g\n", static_cast<double>(c.r),
                          static_cast<double>(c.g), static_cast<double>(c.b), static_cast<double>(c.a));
            text += line;
        };
        // An empty list stands for --swatch: the map is evaluated once with no feed in slot 0,
        // which gives a single line.
        if (colours.empty()) {
            ShadeContext sc;
            print(map->EvalColor(sc));
        }
        for (const AColor& c : colours) {
            feed->SetColor(c);
            ShadeContext sc;
            print(map->EvalColor(sc));
        }
        return text;
    }
    Tintrix* map = nullptr;
};

// Puts "--set" before each setting, so the same list can drive both the program and a LinkedMap:
// {"gamma=2.2"} becomes {"--set", "gamma=2.2"}.
Args AsSetOptions(const Args& settings) {
    Args args;
    for (const std::string& s : settings) {
        args.push_back("--set");
        args.push_back(s);
    }
    return args;
}

Args Concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// These lists go to LinkedMap as well as to the program, so they may hold plain values only, not
// keys such as 0@0,90@10. The empty list covers a map left at its defaults.
const std::vector<Args> kSettings = {
    {},
    {"pre_invert=1"},
    {"gamma=2.2", "brightness=7.5", "contrast=80"},
    {"hsl_on=1", "hsl_hue_off=-30", "hsl_sat_gain=140", "hsv_on=1", "hsv_val_gain=90", "rgba_on=1", "red_chan=13",
     "alpha_chan=4", "post_on=1", "post_mono=1"},
    {"old_file_mode=1", "hsv_on=1", "hsv_hue_off=200"},
};

TEST_F(AppTest, EvalAnswersEachLineWithTheMapsFourChannels) {
    // The samples include channels below 0 and above 1, and alphas of 0, 0.5, 0.75 and 1.
    const std::vector<AColor> colours = {
        {0.2f, 0.4f, 0.6f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.5f}, {-0.25f, 1.5f, 0.1f, 0.0f}, {0.3f, 0.3f, 0.3f, 0.75f}};
    std::string input;
    for (const AColor& c : colours) {
        char line[160];
        // The separators are mixed on purpose: a space, a tab, a run of spaces and a CRLF line end
        // must all be accepted. Nine digits bring the same floats to the program as LinkedMap is
        // given.
        std::snprintf(line, sizeof line, "%.9g %.9g\t%.9g   %.9g\r\n", static_cast<double>(c.r),
                      static_cast<double>(c.g), static_cast<double>(c.b), static_cast<double>(c.a));
        input += line;
    }
    for (const Args& settings : kSettings) {
        SCOPED_TRACE(::testing::PrintToString(settings));
        RunResult r = Run(Concat({"eval"}, AsSetOptions(settings)), input);
        ASSERT_EQ(r.status, 0) << r.err;
        // The comparison is of text, so the map's results and the way they are printed must both
        // match to the last digit.
        EXPECT_EQ(r.out, LinkedMap(settings).Answers(colours));
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(AppTest, EvalSwatchReadsNoInput) {
    const Args settings = {"src_color=0.5,0.25,1", "hsl_on=1", "hsl_hue_off=90"};
    const std::string input = "these lines are not colours\nand eval --swatch leaves them alone\n";
    // What the program leaves of standard input is there for the next command to read.
    RunResult r = RunCommand(Program() + " eval --swatch --set src_color=0.5,0.25,1 --set hsl_on=1 --set hsl_hue_off=90; cat",
                             input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, LinkedMap(settings).Answers({}) + input);
}

TEST_F(AppTest, EvalTakesFloatsInAnyCForm) {
    const std::string plain = Run({"eval", "--swatch", "--set", "brightness=1.5", "--set", "gamma=0.25"}).out;
    ASSERT_FALSE(plain.empty());
    // All four spell 1.5; in the hexadecimal one, 1.8 is 1 + 8/16 and p0 multiplies by 1. Gamma is
    // also written without its leading zero.
    for (const char* b : {"1.5f", "15e-1", "0x1.8p0", "1.5F"}) {
        SCOPED_TRACE(b);
        RunResult r = Run({"eval", "--swatch", "--set", std::string("brightness=") + b, "--set", "gamma=.25"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, plain);
    }
}

// One refused command line with a part of the error it must give. The scene set test uses the type
// too, and there the arguments follow "scene set".
struct Refusal {
    Args args;            // after "eval"
    std::string message;  // part of the error
};

TEST_F(AppTest, EvalRefusesBadSettingsNamingThem) {
    // Where keys repeat, the order of the list decides: in 0@5,1@2,2@5,3@2 the third key repeats
    // frame 5 before the fourth repeats frame 2, so frame 5 is named. In 1@0,20@3,2@0 the value 20
    // is met before the second frame 0, so the range error wins.
    const Refusal cases[] = {
        {{"--set", "warmth=3"}, "--set warmth=3: no parameter named 'warmth'"},
        {{"--set", "hsl_sat_gain=lots"}, "--set hsl_sat_gain=lots: not a number"},
        {{"--set", "hsl_sat_gain=50%"}, "--set hsl_sat_gain=50%: not a number"},
        {{"--set", "red_chan=1.5"}, "--set red_chan=1.5: not an integer"},
        {{"--set", "hsl_on=maybe"}, "--set hsl_on=maybe: not a boolean"},
        {{"--set", "src_color=1,0"}, "--set src_color=1,0: expected a colour R,G,B"},
        {{"--set", "gamma=20"}, "--set gamma=20: out of range 0.01 to 10"},
        {{"--set", "red_chan=17"}, "--set red_chan=17: out of range 0 to 16"},
        {{"--set", "hsl_on=0@0,1@10"}, "'hsl_on' is not animatable"},
        {{"--set", "hsv_hue_off=0@0,10@0"}, "--set hsv_hue_off=0@0,10@0: two keys at frame 0"},
        // Of several repeated frames, the first key that repeats an earlier one is named; a bad
        // value before it is met first.
        {{"--set", "hsv_hue_off=0@5,1@2,2@5,3@2"}, "--set hsv_hue_off=0@5,1@2,2@5,3@2: two keys at frame 5"},
        {{"--set", "gamma=1@0,20@3,2@0"}, "--set gamma=1@0,20@3,2@0: out of range 0.01 to 10"},
        {{"--set", "hsv_hue_off=5@soon"}, "key '5@soon' is not VALUE@FRAME"},
        {{"--set", "gamma"}, "--set gamma: expected NAME=VALUE"},
        {{"--set"}, "--set: needs a value"},
        {{"--map", "src_tex=plaid"}, "--map src_tex=plaid: expected R,G,B[,A]"},
        {{"--map", "gamma=checker"}, "'gamma' is not a map slot"},
        {{"--time", "soon"}, "--time soon: not a time in frames"},
        {{"--scene", "none.txs"}, "none.txs: no such file"},
        {{"--loud"}, "eval: unknown option '--loud'"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // The sample on standard input is a good one, so the empty output shows that the settings
        // are refused before any line is answered.
        RunResult r = Run(Concat({"eval"}, c.args), "0.1 0.2 0.3 1\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(ErrorSays(r, c.message));
    }
}

TEST_F(AppTest, EvalStopsAtALineThatIsNotThreeOrFourNumbers) {
    // The cases are too few numbers, too many, words, commas, and characters stuck to the last
    // number. In the last case the comment takes away the third number and leaves two.
    const std::string bad[] = {"0.1 0.2", "0.1 0.2 0.3 0.4 0.5", "red green blue alpha", "0.1,0.2,0.3,0.4",
                               "0.1 0.2 0.3 0.4x", "0.1 0.2 0.3x", "0.1 0.2 # 0.3"};
    const std::string good = "0.1 0.2 0.3 0.4\n";
    for (const std::string& line : bad) {
        SCOPED_TRACE(line);
        RunResult r = Run({"eval"}, good + line + "\n" + good);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, LinkedMap({}).Answers({{0.1f, 0.2f, 0.3f, 0.4f}})) << "the line before is answered";
        // The message quotes the whole line, with any comment in it.
        EXPECT_TRUE(ErrorSays(r, "standard input, line 2: expected R G B A or R G B (alpha 1), got '" + line + "'"));
    }
}

TEST_F(AppTest, EvalTakesRGBLinesWithAlphaOne) {
    const std::vector<std::string> grade = {"eval", "--set", "pre_invert=1", "--set", "hsl_on=1", "--set", "hsl_hue_off=30"};
    // The second line adds a tab and a trailing comment, so the three-number form is checked with
    // the same freedom of layout as the four-number one.
    RunResult rgb = Run(grade, "0.2 0.4 0.6\n0.9\t0.1 0.5 # a comment\n");
    RunResult rgba = Run(grade, "0.2 0.4 0.6 1\n0.9 0.1 0.5 1\n");
    ASSERT_EQ(rgb.status, 0) << rgb.err;
    EXPECT_EQ(rgb.out, rgba.out);
    EXPECT_EQ(rgb.Lines().size(), 2u);
}

// The lines of `scene show` under "parameters:" and "maps:", by name.
std::map<std::string, std::string> ShownValues(const RunResult& r) {
    std::map<std::string, std::string> values;
    for (const std::string& l : r.Lines()) {
        // Values are the lines indented by two spaces; headings and the lines above them are
        // passed over.
        if (l.rfind("  ", 0) != 0) continue;
        const auto eq = l.find(" = ");
        // The name starts after the indent and the value after " = ": in "  gamma = 1" the
        // separator is at 7, so the name is the 5 characters from 2 and the value starts at 10. An
        // indented line without a separator, such as "(none)", is dropped.
        if (eq != std::string::npos) values[l.substr(2, eq - 2)] = l.substr(eq + 3);
    }
    return values;
}

TEST_F(AppTest, SceneNewShowAndSetRoundTrip) {
    ASSERT_EQ(Run({"scene", "new", "grade.txs", "--set", "hsl_on=1", "--set", "hsl_sat_gain=60", "--set",
                   "src_color=0.25,0.5,0.75", "--set", "red_chan=10", "--set", "hsv_hue_off=0@0,90@12.5", "--map",
                   "hsv_val_gain_tex=0.5,0.5,0.5"})
                  .status,
              0);
    RunResult shown = Run({"scene", "show", "grade.txs"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("file version: 513"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("mode: current"), std::string::npos) << shown.out;
    auto values = ShownValues(shown);
    // The last two entries were not set above, so they check that defaults are listed too. A
    // channel choice is shown as its number with a label.
    const std::map<std::string, std::string> made = {{"hsl_on", "1"},
                                                     {"hsl_sat_gain", "60"},
                                                     {"src_color", "0.25,0.5,0.75"},
                                                     {"red_chan", "10 (HSL Hue)"},
                                                     {"hsv_hue_off", "0@0,90@12.5"},
                                                     {"gamma", "1"},
                                                     {"pre_on", "1"}};
    // Indexing adds an empty string for a name that was not shown, which then fails the
    // comparison.
    for (const auto& [name, value] : made) EXPECT_EQ(values[name], value) << name;
    EXPECT_NE(values["hsv_val_gain_tex"].find("0.5,0.5,0.5"), std::string::npos) << values["hsv_val_gain_tex"];

    // Bare NAME=VALUE words and --set options are mixed in one command. The plain 45 must replace
    // both keys of hsv_hue_off.
    RunResult set = Run({"scene", "set", "grade.txs", "hsl_sat_gain=30", "hsv_hue_off=45", "--set", "pre_on=0"});
    ASSERT_EQ(set.status, 0) << set.err;
    auto changed = ShownValues(Run({"scene", "show", "grade.txs"}));
    // Starting from everything shown before and overwriting three entries means that a change to
    // any other value, or a lost map, fails the test.
    auto expected = values;
    expected["hsl_sat_gain"] = "30";
    expected["hsv_hue_off"] = "45";
    expected["pre_on"] = "0";
    EXPECT_EQ(changed, expected) << "only what was set changed";

    // The file's grade is the one eval gives with the same settings.
    const Args same = {"--set", "hsl_on=1", "--set", "hsl_sat_gain=30", "--set", "red_chan=10", "--set",
                       "hsv_hue_off=45", "--set", "pre_on=0", "--map", "hsv_val_gain_tex=0.5,0.5,0.5"};
    const std::string colours = "0.2 0.4 0.6 1\n0.9 0.1 0.3 0.5\n";
    RunResult fromScene = Run({"eval", "--scene", "grade.txs"}, colours);
    RunResult fromSet = Run(Concat({"eval"}, same), colours);
    ASSERT_EQ(fromScene.status, 0) << fromScene.err;
    EXPECT_EQ(fromScene.out, fromSet.out);
}

TEST_F(AppTest, ARefusedSceneChangeLeavesTheFileByteForByte) {
    ASSERT_EQ(Run({"scene", "new", "grade.txs", "--set", "hsl_on=1", "--set", "hsv_hue_off=0@0,90@10"}).status, 0);
    // This file exists but is no scene, so it must be refused for its content, unlike missing.txs.
    WriteFile(PathOf("bad.txs"), "not a scene");
    // In the fourth case a good setting comes before a bad one, so nothing may be written until
    // all of them have been accepted. Errors name a bare word as it stands and an option with its
    // "--set" in front.
    const Refusal cases[] = {
        {{"grade.txs", "gamma=0"}, "tintrix: gamma=0: out of range"},
        {{"grade.txs", "warmth=1"}, "no parameter named 'warmth'"},
        {{"grade.txs", "hsl_sat_gain=abc"}, "tintrix: hsl_sat_gain=abc: not a number"},
        {{"grade.txs", "hsl_sat_gain=50", "gamma=11"}, "tintrix: gamma=11: out of range"},
        {{"grade.txs", "--set", "gamma=11"}, "tintrix: --set gamma=11: out of range"},
        {{"grade.txs", "gamma"}, "scene set grade.txs: 'gamma': expected NAME=VALUE"},
        {{"grade.txs", "hsv_hue_off=1@0,2@x"}, "key '2@x' is not VALUE@FRAME"},
        {{"grade.txs", "--map", "red_gain_tex=plaid"}, "--map red_gain_tex=plaid"},
        {{"grade.txs"}, "scene set: nothing to set"},
        {{"missing.txs", "gamma=2"}, "missing.txs: no such file"},
        {{"bad.txs", "gamma=2"}, "bad.txs: "},
    };
    // Taken after both files are written, and compared after each case, so a refused command may
    // neither alter a file nor leave a new one, such as missing.txs, behind.
    const Snapshot before = Snap(dir_);
    for (const Refusal& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        RunResult r = Run(Concat({"scene", "set"}, c.args));
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(ErrorSays(r, c.message));
        EXPECT_TRUE(Snap(dir_) == before) << "the folder changed";
    }
}

TEST_F(AppTest, SceneSetNamesTheWordAsItWasTyped) {
    ASSERT_EQ(Run({"scene", "new", "grade.txs"}).status, 0);
    RunResult r = Run({"scene", "set", "grade.txs", "gama=2"});
    EXPECT_EQ(r.status, 2);
    // The whole error is compared, so no "--set" may appear before a word that was typed without
    // it.
    EXPECT_EQ(r.err, "tintrix: gama=2: no parameter named 'gama'; did you mean gamma?\n");
}

TEST_F(AppTest, SceneNewRefusesAFileThatIsThereUnlessForced) {
    ASSERT_EQ(Run({"scene", "new", "grade.txs", "--set", "gamma=2"}).status, 0);
    // The relative target resolves in the folder of the link, so link.txs leads to grade.txs. A
    // path that reaches an existing file through a link must be refused as well.
    fs::create_symlink("grade.txs", PathOf("link.txs"));
    const Snapshot before = Snap(dir_);
    for (const char* path : {"grade.txs", "link.txs"}) {
        RunResult again = Run({"scene", "new", path, "--set", "gamma=3"});
        EXPECT_EQ(again.status, 2);
        EXPECT_EQ(again.err, std::string("tintrix: scene new ") + path +
                                 ": the file exists; give --force to replace it (or scene set to change it)\n");
        EXPECT_TRUE(Snap(dir_) == before) << "the file changed";
    }
    RunResult forced = Run({"scene", "new", "grade.txs", "--set", "gamma=3", "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ShownValues(Run({"scene", "show", "grade.txs"}))["gamma"], "3");
}

TEST_F(AppTest, SceneShowChangedListsOnlyWhatDiffersFromANewMap) {
    ASSERT_EQ(Run({"scene", "new", "plain.txs"}).status, 0);
    ASSERT_EQ(Run({"scene", "new", "grade.txs", "--set", "hsl_on=1", "--set", "gamma=1", "--set", "red_chan=13",
                   "--set", "hsv_hue_off=0@0,90@12", "--set", "pre_on=0", "--map", "red_gain_tex=checker"})
                  .status,
              0);
    RunResult changed = Run({"scene", "show", "grade.txs", "--changed"});
    ASSERT_EQ(changed.status, 0) << changed.err;
    const std::map<std::string, std::string> values = ShownValues(changed);
    const RunResult full = Run({"scene", "show", "grade.txs"});
    std::map<std::string, std::string> expected;
    // The expected texts are taken from the full listing, so the test needs no fixed wording for
    // the checker map or the channel label. Five of the six settings above are expected here.
    for (const char* name : {"pre_on", "hsl_on", "hsv_hue_off", "red_chan", "red_gain_tex"})
        expected[name] = ShownValues(full)[name];
    EXPECT_EQ(values, expected) << changed.out;  // gamma=1 is its default
    EXPECT_NE(changed.out.find("parameters (changed from the defaults):\n"), std::string::npos) << changed.out;
    RunResult none = Run({"scene", "show", "plain.txs", "--changed"});
    // Matched as raw text, since ShownValues would drop the "(none)" lines.
    EXPECT_NE(none.out.find("parameters (changed from the defaults):\n  (none)\nmaps:\n  (none)\n"), std::string::npos)
        << none.out;
}

TEST_F(AppTest, SceneDiffListsTheValuesThatDifferAndExitsOneWhenAnyDoes) {
    // hsl_on is 1 in both files, so it must not be listed. Each of the other settings is given
    // different values or in one file only, where the default stands on the other side.
    ASSERT_EQ(Run({"scene", "new", "a.txs", "--set", "gamma=1.2", "--set", "hsl_on=1", "--map", "red_gain_tex=checker"})
                  .status,
              0);
    ASSERT_EQ(Run({"scene", "new", "b.txs", "--set", "gamma=2", "--set", "hsl_on=1", "--set", "alpha_chan=3",
                   "--set", "hsv_hue_off=0@0,90@12"})
                  .status,
              0);
    RunResult d = Run({"scene", "diff", "a.txs", "b.txs"});
    // The status is 0 for no differences, 1 for some and 2 for an error, so a script can tell a
    // difference from a failure.
    EXPECT_EQ(d.status, 1) << d.err;
    // This fixes the order of the lines as well as their text. It stops before the description of
    // the checker map, whose wording is left open.
    const std::string expected = "--- a.txs\n+++ b.txs\n  gamma: 1.2 -> 2\n  hsv_hue_off: 0 -> 0@0,90@12\n"
                                 "  alpha_chan: 8 (In Alpha) -> 3 (Alpha)\n  red_gain_tex: ";
    EXPECT_EQ(d.out.substr(0, expected.size()), expected) << d.out;
    // The ending is 11 characters long: 4 for the arrow and its spaces, 6 for "(none)" and 1 for
    // the line end.
    EXPECT_EQ(d.out.substr(d.out.size() - 11), " -> (none)\n") << d.out;
    // Two header lines and four differing values.
    EXPECT_EQ(d.Lines().size(), 6u) << d.out;
    RunResult same = Run({"scene", "diff", "a.txs", "a.txs"});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "no differences\n");
    RunResult missing = Run({"scene", "diff", "a.txs", "none.txs"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(ErrorSays(missing, "none.txs: no such file"));
    EXPECT_TRUE(ErrorSays(Run({"scene", "diff", "a.txs"}), "scene diff: needs two FILEs"));
}

}  // namespace
}  // namespace app_test
