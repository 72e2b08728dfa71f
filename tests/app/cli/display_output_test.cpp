// Output through a display, a view and looks (--display, --view, --look), checked against
// OpenColorIO's own ocioconvert --view; the shipped config checked by ociocheck.
#include <OpenImageIO/imageio.h>
#include <cmath>

#include "tests/app/cli/app_fixture.h"

namespace app_test {
namespace {

// The tests pass this path to ocioconvert and ociocheck themselves, while tintrix is mostly run
// without --config and has to arrive at the same file: the error messages expected further down
// name it.
const std::string kShipped = std::string(TX_BUILD_DIR) + "/share/tintrix/tintrix.ocio";
// Added unchanged both to the run that grades and converts in one step and to the run that only
// grades, so a difference between the two results comes from the colour conversions and not from
// the grade.
const std::vector<std::string> kGrade = {"--set", "gamma=1.3", "--set", "hsl_on=1", "--set", "hsl_sat_gain=140",
                                         "--set", "contrast=15"};

// Adds to the common fixture what these tests share: a check for installed tools, a picture
// comparison with a tolerance, a reader for the colour space an image file declares, and a builder
// for a config with one extra view.
class DisplayOutputTest : public AppTest {
protected:
    bool Have(const std::string& tool) const { return !test_support::FindProgram(tool).empty(); }

    // Each colour value of `actual` within 1e-5 of `expected` (relative above 1); alpha is the
    // grade's, `graded`'s, carried unchanged (OpenColorIO's matrices mix a NaN colour into alpha).
    void ExpectNear(const std::string& actualPath, const std::string& expectedPath, const std::string& gradedPath) {
        // A failed ASSERT leaves only this method, so the calling test carries on with its next
        // check.
        Image actual, expected, graded;
        ASSERT_TRUE(ReadImage(PathOf(actualPath), actual));
        ASSERT_TRUE(ReadImage(PathOf(expectedPath), expected));
        ASSERT_TRUE(ReadImage(PathOf(gradedPath), graded));
        // The loop uses one index for all three pictures, so their sizes have to agree before any
        // value is read.
        ASSERT_EQ(graded.pixels.size(), actual.pixels.size());
        ASSERT_EQ(actual.pixels.size(), expected.pixels.size());
        ASSERT_EQ(actual.channels, expected.channels);
        int wrong = 0;
        double largest = 0.0;
        for (std::size_t i = 0; i < actual.pixels.size() && wrong < 5; ++i) {
            const float a = actual.pixels[i], e = expected.pixels[i];
            // Channels are interleaved, so in a four-channel picture value 3 is the alpha of pixel
            // 0 and value 7 that of pixel 1. Alpha gets no tolerance, and with three channels this
            // branch is never taken.
            if (actual.channels == 4 && i % 4 == 3) {
                EXPECT_TRUE(SameBits(a, graded.pixels[i])) << "alpha of pixel " << i / 4 << ": " << a << ", graded " << graded.pixels[i];
                continue;
            }
            // A NaN on both sides counts as agreement. A NaN on one side only falls through and
            // fails below.
            if (std::isnan(a) && std::isnan(e)) continue;
            // The divisor is at least 1, so small values are held to an absolute limit and large
            // ones to a relative one. For an expected 12, an error of 0.0001 gives about 8.3e-6
            // and passes; for an expected 0.5 the same error stays 0.0001 and fails.
            const double off = std::fabs(static_cast<double>(a) - e) / std::max(1.0, std::fabs(static_cast<double>(e)));
            largest = std::max(largest, off);
            // Written as a negation because a comparison with NaN is false: off > 1e-5 would let a
            // NaN difference pass. The count ends the loop after five wrong colour values, which
            // keeps a badly wrong picture from flooding the log.
            if (!(off <= 1e-5)) {
                ADD_FAILURE() << "value " << i << " of " << actualPath << ": " << a << ", ocioconvert gives " << e;
                ++wrong;
            }
        }
        // Goes into the test's report rather than its output. The key is the same on each call, so
        // a test that compares several pictures keeps the figure of the last one.
        RecordProperty("largest_difference", std::to_string(largest));
    }

    std::string ColourSpaceOf(const std::string& path) const {
        auto in = OIIO::ImageInput::open(PathOf(path));
        // The marker text makes the caller's comparison fail with a readable reason when the file
        // cannot be opened.
        if (!in) return "(unreadable)";
        std::string s = in->spec().get_string_attribute("colorSpace");
        in->close();
        return s;
    }

    // The shipped config with one more view of display sRGB: `view` with the looks `looks` in it,
    // so that ocioconvert --view shows what --look gives.
    std::string ConfigWithLookView(const std::string& looks) {
        // The config is edited as text, so the inserted line must carry the same indent as the Raw
        // view it is placed in front of.
        std::string text = ReadFile(kShipped);
        const std::string anchor = "    - !<View> {name: Raw, colorspace: Raw}\n";
        const std::size_t at = text.find(anchor);
        // This method returns a value, so the fatal ASSERT form cannot be used here. If the anchor
        // is missing, the insert below throws for the position npos and the test ends there.
        EXPECT_NE(at, std::string::npos) << "the shipped config's sRGB display has no Raw view to add one beside";
        text.insert(at, "    - !<View> {name: With look, view_transform: ACES 1.0 - SDR Video, display_colorspace: "
                        "sRGB - Display, looks: " + looks + "}\n");
        // A config may limit which views are offered through this list, so the new view has to be
        // entered there too. The 15 is the length of "active_views: [", which puts the name
        // directly after the bracket.
        const std::size_t active = text.find("active_views: [");
        if (active != std::string::npos) text.insert(active + 15, "With look, ");
        WriteFile(PathOf("with_look.ocio"), text);
        return PathOf("with_look.ocio");
    }
};

// Compares two routes to the same picture. tintrix converts, grades and shows in one command; the
// reference splits this into ocioconvert to the working space, a plain tintrix grade, and
// ocioconvert --view. Only the grade is common to both, so the conversions are judged against
// OpenColorIO's own tool.
TEST_F(DisplayOutputTest, ApplyThroughADisplayEqualsOcioconvertView) {
    if (!Have("ocioconvert")) GTEST_SKIP() << "skipped: ocioconvert (opencolorio-tools) is not installed";
    const std::string lookConfig = ConfigWithLookView("ACES 1.3 Reference Gamut Compression");
    struct Case {
        const char* from;
        const char* working;
        std::vector<std::string> output;  // tintrix's options after --working
        const char* config;               // empty: the shipped one
        const char* display;
        const char* view;                 // as ocioconvert --view is given them
        float low, high;
    } cases[] = {
        {"ACEScg", "ACEScg", {"--display", "sRGB", "--view", "ACES 1.0 - SDR Video"}, "", "sRGB", "ACES 1.0 - SDR Video", 0.0f, 16.0f},
        {"ACES2065-1", "ACEScct", {"--display", "sRGB", "--view", "ACES 1.0 - SDR Video"}, "", "sRGB", "ACES 1.0 - SDR Video", 0.0f, 16.0f},
        {"sRGB - Texture", "ACEScg", {"--display", "sRGB", "--view", "Un-tone-mapped"}, "", "sRGB", "Un-tone-mapped", 0.0f, 1.0f},
        // --display alone takes the display's default view, --view alone the config's default display.
        {"ACEScg", "ACEScc", {"--display", "sRGB"}, "", "sRGB", "Un-tone-mapped", 0.0f, 4.0f},
        {"ACEScg", "ACEScg", {"--view", "ACES 1.0 - SDR Video"}, "", "sRGB", "ACES 1.0 - SDR Video", 0.0f, 4.0f},
        {"ACEScg", "ACEScg", {"--display", "sRGB", "--view", "ACES 1.0 - SDR Video", "--look", "ACES 1.3 Reference Gamut Compression"},
         "with_look.ocio", "sRGB", "With look", -0.2f, 16.0f},
    };
    for (const Case& c : cases) {
        std::string options;
        for (const std::string& o : c.output) options += o + " ";
        SCOPED_TRACE(std::string(c.from) + " / " + c.working + " / " + options);
        // A case's config field is only tested for being empty; its text is not used as a path.
        // The chosen config applies to the ocioconvert steps, while the first tintrix run gets no
        // --config in any case.
        const std::string config = *c.config ? lookConfig : kShipped;
        ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(23, 17, 4, c.low, c.high)));
        std::vector<std::string> args = {"apply", "in.exr", "shown.exr", "--quiet", "--from", c.from, "--working", c.working};
        args.insert(args.end(), c.output.begin(), c.output.end());
        args.insert(args.end(), kGrade.begin(), kGrade.end());
        RunResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;

        // The grade on the working space's values, then OpenColorIO's own conversions around it.
        auto ocio = [&](const std::string& rest) {
            // The OCIO variable selects the config for this one command. A failed ASSERT leaves
            // only the lambda, so the steps after it still run.
            RunResult o = RunCommand("OCIO=" + Quote(config) + " ocioconvert " + rest);
            ASSERT_EQ(o.status, 0) << o.out << o.err;
        };
        ocio("in.exr " + Quote(c.from) + " working.exr " + Quote(c.working));
        // Without --from and --working the grade is applied to the file's values as they stand,
        // which are already in the working space after the step before.
        std::vector<std::string> plain = {"apply", "working.exr", "graded.exr", "--quiet"};
        plain.insert(plain.end(), kGrade.begin(), kGrade.end());
        ASSERT_EQ(Run(plain).status, 0);
        ocio("--view graded.exr " + Quote(c.working) + " expected.exr " + Quote(c.display) + " " + Quote(c.view));
        if (*c.config) {
            // Named by the options alone, without the extra view, the same look gives the same pixels.
            std::vector<std::string> again = args;
            // Position 2 is the output file, so shown.exr from the first run is kept for the
            // comparison.
            again[2] = "again.exr";
            again.insert(again.end(), {"--config", lookConfig});
            ASSERT_EQ(Run(again).status, 0);
            EXPECT_EQ(ReadFile(PathOf("again.exr")), ReadFile(PathOf("shown.exr")));
        }
        ExpectNear("shown.exr", "expected.exr", "graded.exr");
        // The file must declare the colour space that the view ends in, not the name of the
        // display, which is just sRGB.
        EXPECT_EQ(ColourSpaceOf("shown.exr"), "sRGB - Display");
    }
}

// Runs the four combinations of with and without a look, and with and without --to. The source and
// working spaces are the same, and each comparison is between two runs that differ in the look
// alone.
TEST_F(DisplayOutputTest, ALookChangesTheResultAndAnotherSpaceTakesItToo) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(17, 9, 3, 0.0f, 8.0f)));
    const std::vector<std::string> base = {"apply", "in.exr", "", "--quiet", "--from", "ACEScg", "--working", "ACEScg"};
    struct Case {
        const char* out;
        std::vector<std::string> options;
    } cases[] = {
        {"plain.exr", {}},
        {"look.exr", {"--look", "Blue Light Artifact Fix"}},
        {"look_to.exr", {"--look", "Blue Light Artifact Fix", "--to", "Linear Rec.709 (sRGB)"}},
        {"to.exr", {"--to", "Linear Rec.709 (sRGB)"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = base;
        // Fills the empty output place left in the shared argument list.
        args[2] = c.out;
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = Run(args);
        ASSERT_EQ(r.status, 0) << c.out << ": " << r.err;
    }
    EXPECT_NE(ReadFile(PathOf("plain.exr")), ReadFile(PathOf("look.exr")));
    EXPECT_NE(ReadFile(PathOf("to.exr")), ReadFile(PathOf("look_to.exr")));
    EXPECT_EQ(ColourSpaceOf("look_to.exr"), "Linear Rec.709 (sRGB)");
}

TEST_F(DisplayOutputTest, BadDisplayViewOrLookIsOneLineNamingItAndTheKnownOnes) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(5, 4, 3, 0.0f, 1.0f)));
    // The messages print the config's resolved path, so a build folder reached through a link or a
    // .. would not match the plain string.
    const std::string config = fs::weakly_canonical(kShipped).string();
    // Added only to the cases marked managed. The others leave them out to show that display, view
    // and look each need a working space.
    const std::vector<std::string> managed = {"--from", "ACEScg", "--working", "ACEScg"};
    struct Case {
        std::vector<std::string> options;
        bool managed;
        std::string says;
    } cases[] = {
        {{"--display", "sRBG"}, true, "--display sRBG: no display of that name in " + config + "; did you mean sRGB?"},
        {{"--display", "Rec.2020"}, true, "--display Rec.2020: no display of that name in " + config + "; its displays: \"sRGB\""},
        {{"--display", "sRGB", "--view", "ACES 1.0 SDR Video"}, true,
         "--view ACES 1.0 SDR Video: display sRGB of " + config + " has no view of that name; did you mean ACES 1.0 - SDR Video?"},
        {{"--view", "Filmic"}, true, "has no view of that name; its views: \"Un-tone-mapped\", \"ACES 1.0 - SDR Video\", \"Raw\""},
        {{"--look", "Blue Light Artefact Fix"}, true,
         "--look Blue Light Artefact Fix: no look of that name in " + config + "; did you mean Blue Light Artifact Fix?"},
        {{"--look", "Gamut Compression, film"}, true,
         "--look Gamut Compression: no look of that name in " + config +
             "; its looks: \"ACES 1.3 Reference Gamut Compression\", \"Blue Light Artifact Fix\""},
        {{"--display", "sRGB", "--to", "ACEScg"}, true, "--to ACEScg and --display sRGB: give one"},
        {{"--display", "sRGB"}, false, "--display sRGB: needs --working SPACE"},
        {{"--view", "Raw"}, false, "--view Raw: needs --working SPACE"},
        {{"--look", "Blue Light Artifact Fix"}, false, "--look Blue Light Artifact Fix: needs --working SPACE"},
    };
    // Each of the four verbs goes through all ten cases, 40 runs, and must give the same wording.
    // A near miss such as sRBG gets a suggestion, a distant name such as Rec.2020 gets the list of
    // known ones. In "Gamut Compression, film" the comma separates two looks, and the first
    // unknown one is reported.
    for (const std::string verb : {"apply", "perf", "preview", "bake"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(verb + ": " + c.says);
            std::vector<std::string> args = {verb};
            // Each verb gets just the file arguments it needs, so the colour options are the only
            // thing wrong with the command.
            if (verb == "apply") args.insert(args.end(), {"in.exr", "out.exr"});
            else if (verb == "perf") args.push_back("in.exr");
            else if (verb == "preview") args.push_back("out.exr");
            else args.push_back("out.cube");
            if (c.managed) args.insert(args.end(), managed.begin(), managed.end());
            args.insert(args.end(), c.options.begin(), c.options.end());
            RunResult r = Run(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_TRUE(ErrorSays(r, c.says));
            // The options have to be refused before an output file is created. The folder is
            // shared by all the runs, so a file left by one of them would fail the later ones as
            // well.
            EXPECT_FALSE(fs::exists(PathOf("out.exr")));
            EXPECT_FALSE(fs::exists(PathOf("out.cube")));
        }
    }
}

TEST_F(DisplayOutputTest, PreviewAndBakeShowThroughTheDisplayAsApplyDoes) {
    // The sample of a constant colour is that colour graded and shown; apply of a picture of it is the same.
    const std::vector<std::string> colour = {"--from", "ACEScg", "--working", "ACEScct", "--display", "sRGB", "--view",
                                             "ACES 1.0 - SDR Video", "--look", "Blue Light Artifact Fix"};
    Image flat;
    flat.width = 4;
    flat.height = 4;
    flat.channels = 4;
    // Sixteen equal pixels for the 4 by 4 picture. The red of 2.5 lies above 1, so the view has a
    // bright value to bring down.
    for (int i = 0; i < 16; ++i) flat.pixels.insert(flat.pixels.end(), {2.5f, 0.4f, 0.1f, 1.0f});
    ASSERT_TRUE(WriteImage(PathOf("flat.exr"), flat));
    std::vector<std::string> apply = {"apply", "flat.exr", "applied.exr", "--quiet", "--set", "gamma=1.2"};
    apply.insert(apply.end(), colour.begin(), colour.end());
    ASSERT_EQ(Run(apply).status, 0);
    // The src_tex map is given the flat picture's colour as a constant, and gamma and the colour
    // options match those of the apply run.
    std::vector<std::string> preview = {"preview", "sample.exr", "--size", "4", "--map", "src_tex=2.5,0.4,0.1", "--set", "gamma=1.2"};
    preview.insert(preview.end(), colour.begin(), colour.end());
    RunResult r = Run(preview);
    ASSERT_EQ(r.status, 0) << r.err;
    Image applied, sample;
    ASSERT_TRUE(ReadImage(PathOf("applied.exr"), applied));
    ASSERT_TRUE(ReadImage(PathOf("sample.exr"), sample));
    ASSERT_EQ(sample.channels, 4);
    // The first pixel is enough because the colour is constant. Both pictures come from tintrix,
    // so the values must be identical, with no tolerance; alpha is not compared.
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(SameBits(sample.pixels[c], applied.pixels[c])) << "channel " << c;

    std::vector<std::string> bake = {"bake", "graded.cube", "--size", "9", "--set", "gamma=1.2"};
    bake.insert(bake.end(), colour.begin(), colour.end());
    r = Run(bake);
    ASSERT_EQ(r.status, 0) << r.err;
    // For the LUT only the named output space is checked here, not its values.
    EXPECT_NE(ReadFile(PathOf("graded.cube")).find("sRGB - Display"), std::string::npos)
        << "the LUT's notes name the space it ends in";
}

TEST_F(DisplayOutputTest, TheShippedConfigIsCleanForOciocheckAndHoldsTheAcesLogSpaces) {
    if (!Have("ociocheck")) GTEST_SKIP() << "skipped: ociocheck (opencolorio-tools) is not installed";
    RunResult r = RunCommand("ociocheck --iconfig " + Quote(kShipped));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string all = r.out + r.err;
    // The text is searched in addition to the status, so a reported warning fails the test even
    // when the exit status is 0.
    for (const char* bad : {"WARNING", "ERROR", "Error"}) EXPECT_EQ(all.find(bad), std::string::npos) << bad << " in:\n" << all;
    RunResult spaces = Run({"colorspaces"});
    ASSERT_EQ(spaces.status, 0);
    // The line breaks on both sides demand a whole line; without them ACEScc would also be found
    // inside ACEScct.
    for (const char* name : {"\nACEScct\n", "\nACEScc\n"}) EXPECT_NE(spaces.out.find(name), std::string::npos) << name;
}

TEST_F(DisplayOutputTest, AcescctHoldsMiddleGreyWhereAcesPutsIt) {
    if (!Have("ocioconvert")) GTEST_SKIP() << "skipped: ocioconvert (opencolorio-tools) is not installed";
    // 0.18 in ACEScg is 0.4135884 in ACEScct (ACES S-2016-001), and 0.4135 in ACEScc (S-2014-003)
    // agrees to the curves' shared log segment.
    Image grey;
    grey.width = 1;
    grey.height = 1;
    grey.channels = 3;
    grey.pixels = {0.18f, 0.18f, 0.18f};
    ASSERT_TRUE(WriteImage(PathOf("grey.exr"), grey));
    // One expected value serves both spaces, because 0.18 lies on the part of the curves where
    // both compute (log2(x) + 9.72) / 17.52. With log2(0.18) = -2.47393 this is 7.24607 / 17.52 =
    // 0.41359. tintrix itself is not run here; the test is about the config's definitions.
    for (const char* space : {"ACEScct", "ACEScc"}) {
        RunResult r = RunCommand("OCIO=" + Quote(kShipped) + " ocioconvert grey.exr ACEScg log.exr " + Quote(space));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        Image log;
        ASSERT_TRUE(ReadImage(PathOf("log.exr"), log));
        for (float v : log.pixels) EXPECT_NEAR(v, 0.4135884f, 1e-5f) << space;
    }
}

}  // namespace
}  // namespace app_test
