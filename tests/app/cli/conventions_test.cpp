// The command line's conventions, through the program: --name=value, --, suggestions, unexpected
// arguments, --version.
#include "tests/app/cli/app_fixture.h"

#include <algorithm>
#include <regex>

namespace app_test {
namespace {

using Args = std::vector<std::string>;

// Each case is one command spelled twice, and both runs must give the same output and exit status.
// Only the first equals sign after the option's name may split it from its value, because the
// values hold equals signs of their own: --pick=1096=3 has to arrive as --pick with the value
// 1096=3, and --set=gamma=1.5 as --set with gamma=1.5.
TEST_F(AppTest, AnOptionWithItsValueAfterAnEqualsSignIsTheSameOption) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(6, 4, 4, 0.0f, 1.0f)));
    const struct {
        Args joined, apart;
        const char* input;
    } cases[] = {
        {{"eval", "--set=hsl_on=1", "--set=hsl_hue_off=0@0,90@10", "--time=2.5"},
         {"eval", "--set", "hsl_on=1", "--set", "hsl_hue_off=0@0,90@10", "--time", "2.5"},
         "0.2 0.4 0.6 1\n"},
        {{"eval", "--swatch", "--set=src_color=0.5,0.25,1", "--format=shortest"},
         {"eval", "--swatch", "--set", "src_color=0.5,0.25,1", "--format", "shortest"},
         ""},
        {{"apply", "in.exr", "-", "--format=exr", "--threads=2", "--set=gamma=1.5", "--quiet"},
         {"apply", "in.exr", "-", "--format", "exr", "--threads", "2", "--set", "gamma=1.5", "--quiet"},
         ""},
        {{"rollout", "--set=rgba_on=1", "--pick=1096=3", "--time=1"},
         {"rollout", "--set", "rgba_on=1", "--pick", "1096=3", "--time", "1"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.joined));
        RunResult joined = Run(c.joined, c.input), apart = Run(c.apart, c.input);
        EXPECT_EQ(joined.status, 0) << joined.err;
        // Two runs that both printed nothing would compare equal, so there must be output first.
        // The apply case names - as its output, which puts the image itself into the comparison.
        EXPECT_FALSE(joined.out.empty());
        EXPECT_EQ(joined.out, apart.out);
        EXPECT_EQ(joined.status, apart.status);
    }
}

// Shows first that a file name starting with dashes is refused as an unknown option, then that the
// same name is taken as a file once -- stands before it. The last part repeats this for eval and a
// name with a single dash.
TEST_F(AppTest, TwoDashesEndTheOptions) {
    ASSERT_TRUE(WriteImage(PathOf("--odd.exr"), VariedImage(4, 4, 3, 0.0f, 1.0f)));
    // The same file under a plain name: the same bytes and modification time, by which an output
    // without a date of its own is dated (two files written apart may lie on two sides of a second).
    fs::copy_file(PathOf("--odd.exr"), PathOf("plain.exr"));
    // The time is set after the copy, since copying does not promise to keep it.
    fs::last_write_time(PathOf("plain.exr"), fs::last_write_time(PathOf("--odd.exr")));
    RunResult refused = Run({"apply", "--odd.exr", "out.exr"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(ErrorSays(refused, "apply: unknown option '--odd.exr'"));

    // --quiet has to come before the --, because anything after it is taken as a file name.
    RunResult taken = Run({"apply", "--quiet", "--", "--odd.exr", "--out.exr"});
    ASSERT_EQ(taken.status, 0) << taken.err;
    RunResult same = Run({"apply", "plain.exr", "plain_out.exr", "--quiet"});
    ASSERT_EQ(same.status, 0) << same.err;
    // Whole files are compared, header included, so neither the input's name nor the output's may
    // leave a trace in the written bytes.
    EXPECT_EQ(ReadFile(PathOf("--out.exr")), ReadFile(PathOf("plain_out.exr")));

    WriteFile(PathOf("-colours.txt"), "0.1 0.2 0.3 1\n");
    // The file holds the same line that the second run gets on standard input, so equal output
    // proves that the file was found and read.
    RunResult fromFile = Run({"eval", "--set", "pre_invert=1", "--", "-colours.txt"});
    RunResult fromInput = Run({"eval", "--set", "pre_invert=1"}, "0.1 0.2 0.3 1\n");
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, fromInput.out);
}

// The misspellings cover several kinds of slip: aply lacks a letter, --tiem has two swapped,
// --sett has one too many. Where a row gives only the end of a message, the wording before it is
// not pinned down by that row.
TEST_F(AppTest, AMistypedNameIsAnsweredWithTheNearestKnownOne) {
    const struct {
        Args args;
        const char* says;
    } cases[] = {
        {{"aply", "in.exr", "out.exr"}, "unknown verb 'aply'; did you mean apply?"},
        {{"evl"}, "unknown verb 'evl'; did you mean eval?"},
        {{"eval", "--tiem", "3"}, "eval: unknown option '--tiem'; did you mean --time?"},
        {{"eval", "--swach"}, "eval: unknown option '--swach'; did you mean --swatch?"},
        {{"apply", "a.exr", "b.exr", "--thread=4"}, "apply: unknown option '--thread'; did you mean --threads?"},
        {{"eval", "--set", "gamam=2"}, "--set gamam=2: no parameter named 'gamam'; did you mean gamma?"},
        {{"eval", "--set", "hsl_sat_gian=2"}, "did you mean hsl_sat_gain?"},
        {{"eval", "--map", "red_gian_tex=checker"}, "no map slot named 'red_gian_tex'; did you mean red_gain_tex?"},
        {{"eval", "--map", "red_gain=checker"}, "'red_gain' is not a map slot; use --set; did you mean red_gain_tex?"},
        {{"scene", "shwo", "x.txs"}, "scene: unknown action 'shwo'; did you mean show?"},
        {{"scene", "new", "x.txs", "--sett", "gamma=2"}, "scene new: unknown option '--sett'; did you mean --set?"},
        {{"--verison"}, "unknown option '--verison'; did you mean --version?"},
        // A word of the rollout's labels names every parameter whose label holds it.
        {{"eval", "--set", "saturation=80"},
         "--set saturation=80: no parameter named 'saturation'; did you mean hsl_sat_off (\"HSL Saturation Offset\"), "
         "hsl_sat_gain (\"HSL Saturation Gain\"), hsv_sat_off (\"HSV Saturation Offset\"), hsv_sat_gain (\"HSV "
         "Saturation Gain\")?"},
        {{"eval", "--set", "hsv_value=80"}, "did you mean hsv_val_off (\"HSV Value Offset\"), hsv_val_gain (\"HSV Value Gain\")?"},
        {{"eval", "--map", "lightness=checker"}, "did you mean hsl_light_off_tex (\"HSL Lightness Offset Texture\"), hsl_light_gain_tex"},
        {{"eval", "--map", "src_tex=chekcer:4"}, "noise[:SCALE[:SEED]]; did you mean checker?"},
        {{"eval", "--map", "src_tex=gradeint"}, "did you mean gradient?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // A valid colour is supplied on standard input in every case, so an eval that overlooked
        // the mistake would have something to compute and would be caught by the checks on status
        // and output.
        RunResult r = Run(c.args, "0.1 0.2 0.3 1\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(ErrorSays(r, c.says));
    }
}

// The counterpart of the test above: the unknown word is still named and the status is still 2,
// but no suggestion may appear.
TEST_F(AppTest, ANameFarFromEveryKnownOneGetsNoGuess) {
    const Args cases[] = {{"zzzzzz"}, {"eval", "--zzzzzz"}, {"eval", "--set", "zzzzzz=1"}, {"scene", "zzzzzz", "x"}};
    for (const Args& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(ErrorSays(r, "zzzzzz"));
        EXPECT_EQ(r.err.find("did you mean"), std::string::npos) << r.err;
    }
    // With no near match, a scene action is answered with the list of actions that exist.
    EXPECT_TRUE(ErrorSays(Run({"scene", "zzzzzz", "x"}), "use new, show, set, check or diff"));
}

// Each row goes one argument past what its verb accepts. The limit can depend on the options: eval
// takes one file, so b.txt is the surplus one, but with --swatch it takes none and a.txt is
// already too many. The test creates only in.exr, so the surplus argument has to be reported ahead
// of any missing input file.
TEST_F(AppTest, AnArgumentAVerbDoesNotTakeIsNamedAsUnexpected) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(4, 4, 3, 0.0f, 1.0f)));
    const struct {
        Args args;
        const char* says;
    } cases[] = {
        {{"info", "extra"}, "info: unexpected argument 'extra'"},
        {{"params", "gamma"}, "params: unexpected argument 'gamma'"},
        {{"version", "now"}, "version: unexpected argument 'now'"},
        {{"apply", "in.exr", "out.exr", "third.exr"}, "apply: unexpected argument 'third.exr'"},
        {{"eval", "a.txt", "b.txt"}, "eval: unexpected argument 'b.txt'"},
        {{"eval", "--swatch", "a.txt"}, "eval: unexpected argument 'a.txt'"},
        {{"preview", "a.png", "b.png"}, "preview: unexpected argument 'b.png'"},
        {{"rollout", "extra"}, "rollout: unexpected argument 'extra'"},
        {{"scene", "show", "a.txs", "b.txs"}, "scene show: unexpected argument 'b.txs'"},
        {{"perf", "in.exr", "again.exr"}, "perf: unexpected argument 'again.exr'"},
    };
    // Taken after in.exr is written and compared once after the loop, so an output file created by
    // any of the refused commands shows up as a change.
    const Snapshot before = Snap(dir_);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(ErrorSays(r, c.says));
    }
    EXPECT_TRUE(Snap(dir_) == before) << "the folder changed";
}

// A verb's help, its parsing and the completion script are made from the same option rows: every
// option a help lists is one the verb declares, which is what the completion offers for it.
TEST_F(AppTest, EveryOptionAVerbsHelpListsIsOneItTakes) {
    const RunResult script = Run({"completion"});
    ASSERT_EQ(script.status, 0) << script.err;
    const auto usage = Run({"--help"}).Lines();
    auto line = std::find(usage.begin(), usage.end(), "verbs:");
    ASSERT_NE(line, usage.end());
    int listed = 0;
    // The verbs are the lines between the heading and the next empty line.
    for (++line; line != usage.end() && !line->empty(); ++line) {
        // The name starts after two spaces of indent and ends at the next space: in a line
        // beginning "  apply ", the space is found at 7, and 7 - 2 gives the five letters of
        // apply.
        const std::string verb = line->substr(2, line->find(' ', 2) - 2);
        std::smatch words;
        // Matches the verb's branch in the script's case statement and captures its quoted word
        // list. The line break and spaces in front keep a verb from matching the tail of a longer
        // name.
        const std::regex entry("\n +" + verb + "\\) words=\"([^\"]*)\"");
        ASSERT_TRUE(std::regex_search(script.out, words, entry)) << verb;
        // The padding lets every option be searched for with a space on both sides, so a short
        // option is not found inside a longer one.
        const std::string offered = " " + words[1].str() + " ";
        for (const std::string& help : Run({verb, "--help"}).Lines()) {
            if (help.rfind("  --", 0) != 0) continue;
            // "  --scene FILE   ...", "  --set, --map   ...": the names before the text.
            std::string names = help.substr(2, help.find("   ") - 2);
            // For "--set, --map" the first pass cuts at the comma, at 5, and gives --set; the
            // search goes on from there, finds the dashes at 7 and takes --map to the end of the
            // text. A value name such as FILE has no dashes and is passed over.
            for (std::size_t at = 0; (at = names.find("--", at)) != std::string::npos;) {
                const std::size_t end = names.find_first_of(" ,", at);
                const std::string option = names.substr(at, end == std::string::npos ? end : end - at);
                at += option.size();
                SCOPED_TRACE(verb + " " + option);
                ++listed;
                EXPECT_NE(offered.find(" " + option + " "), std::string::npos) << offered;
            }
        }
    }
    // If the layout of the help changed so that no row matched, the loops would check nothing;
    // this makes that a failure.
    EXPECT_GT(listed, 0);
}

TEST_F(AppTest, VersionNamesTheModuleVersionAndTheBuild) {
    RunResult option = Run({"--version"}), verb = Run({"version"});
    ASSERT_EQ(option.status, 0) << option.err;
    EXPECT_EQ(option.out, verb.out);
    const auto lines = option.Lines();
    ASSERT_EQ(lines.size(), 3u) << option.out;
    // The file version of the module's version resource, four numbers.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("tintrix [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"))) << lines[0];
    RunResult info = Run({"info"});
    // The third line of info starts with "version: ", and the ten characters after that label are
    // the stamp. It must turn up again in the second line of --version, so the two commands cannot
    // disagree about the module.
    const std::string stamp = info.Lines().at(2).substr(std::string("version: ").size(), 10);
    EXPECT_NE(lines[1].find("Tintrix.dlm, LibVersion " + stamp), std::string::npos) << lines[1] << " / " << stamp;
    EXPECT_EQ(lines[2].rfind("build: git ", 0), 0u) << lines[2];
}

}  // namespace
}  // namespace app_test
