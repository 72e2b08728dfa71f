// Colour spaces through OpenColorIO: the shipped config, `tintrix colorspaces`, and apply grading
// in a working space, checked against OpenColorIO's own ocioconvert.
#include <OpenImageIO/imageio.h>
#include <cmath>

#include "tests/app/cli/app_fixture.h"

namespace app_test {
namespace {

// This one path serves both as the program's expected default and as $OCIO for ocioconvert, so the
// two sides of the round trip convert with the same config.
const std::string kShipped = std::string(TX_BUILD_DIR) + "/share/tintrix/tintrix.ocio";
// The managed run and the step-by-step run both take these same settings, so a difference between
// their results can come only from the colour conversions.
const std::vector<std::string> kGrade = {"--set", "gamma=1.3", "--set", "hsl_on=1", "--set", "hsl_sat_gain=140",
                                         "--set", "contrast=15"};

// A config of two spaces, one a plain gain of the other, for --config and $OCIO.
const char* kSmallConfig = R"(ocio_profile_version: 2.1
roles: {default: plain}
file_rules:
  - !<Rule> {name: Default, colorspace: default}
displays:
  d:
    - !<View> {name: v, colorspace: plain}
colorspaces:
  - !<ColorSpace> {name: plain}
  - !<ColorSpace>
    name: doubled
    to_scene_reference: !<MatrixTransform> {matrix: [0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1]}
)";

class ColourSpacesTest : public AppTest {
protected:
    // FindProgram's empty path stands for a tool that is not installed; the round-trip test asks
    // this first and skips itself.
    bool HaveOcioConvert() const { return !test_support::FindProgram("ocioconvert").empty(); }

    // ocioconvert IN FROM OUT TO with the shipped config.
    void OcioConvert(const std::string& in, const std::string& from, const std::string& out, const std::string& to) {
        // Quoting matters because space names hold blanks and parentheses: unquoted, "Linear
        // Rec.709 (sRGB)" would be broken up by the shell. The OCIO assignment holds for this one
        // command.
        RunResult r = RunCommand("OCIO=" + Quote(kShipped) + " ocioconvert " + Quote(in) + " " + Quote(from) + " " +
                                 Quote(out) + " " + Quote(to));
        // A fatal assertion returns from this helper alone, so the calling test is marked failed
        // but carries on with its next step.
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }

    // Reads the name from the file's header without touching pixels. A file that cannot be opened
    // gives "(unreadable)", which then shows up in the failed comparison, while a file without the
    // attribute gives an empty string.
    std::string ColourSpaceOf(const std::string& path) const {
        auto in = OIIO::ImageInput::open(PathOf(path));
        if (!in) return "(unreadable)";
        std::string s = in->spec().get_string_attribute("colorSpace");
        in->close();
        return s;
    }
};

// The cases walk through the precedence of the config: the shipped one when nothing is said,
// --config, $OCIO, and --config winning when both are given.
TEST_F(ColourSpacesTest, ListsTheConfigInUseAndItsSpacesInOrder) {
    WriteFile(PathOf("small.ocio"), kSmallConfig);
    struct Case {
        // `config` is the file expected on the first line of output, and `first` the names
        // expected to lead the list; later names are not checked.
        std::string command, config;
        std::vector<std::string> first;
    } cases[] = {
        {Program() + " colorspaces", kShipped,
         {"ACES2065-1", "ACEScg", "Linear Rec.709 (sRGB)", "sRGB - Texture", "Raw"}},
        {Program() + " colorspaces --config small.ocio", PathOf("small.ocio"), {"plain", "doubled"}},
        {"OCIO=small.ocio " + Program() + " colorspaces", PathOf("small.ocio"), {"plain", "doubled"}},
        {"OCIO=small.ocio " + Program() + " colorspaces --config " + Quote(kShipped), kShipped, {"ACES2065-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The unset keeps a caller's own OCIO from choosing the config. Cases that want the
        // variable set it again as a prefix to the command, which comes after the unset.
        RunResult r = RunCommand("unset OCIO; " + c.command);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines = r.Lines();
        // Strictly greater, because the config line comes before the names: five names need at
        // least six lines, so the last index read below, lines[5], exists.
        ASSERT_GT(lines.size(), c.first.size());
        // A config given by a relative name is still expected as a full path with its links
        // resolved.
        EXPECT_EQ(lines[0], "config: " + fs::weakly_canonical(c.config).string());
        for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(lines[i + 1], c.first[i]);
    }
}

// Quoting is expected only for names that hold a control character or begin with a quote mark. A
// backslash or a quote further inside leaves the name as it is, as the last entry shows.
TEST_F(ColourSpacesTest, NamesThatWouldBreakOrColourTheLineAreListedQuotedAndEscaped) {
    // YAML's double-quoted names: \n, \e (ESC), \t and \" are the characters themselves.
    WriteFile(PathOf("odd.ocio"), R"(ocio_profile_version: 2.1
roles: {default: plain}
file_rules:
  - !<Rule> {name: Default, colorspace: default}
displays:
  d:
    - !<View> {name: v, colorspace: plain}
colorspaces:
  - !<ColorSpace> {name: plain}
  - !<ColorSpace> {name: "two\nlines"}
  - !<ColorSpace> {name: "red \e[31mtext"}
  - !<ColorSpace> {name: "tab\there"}
  - !<ColorSpace> {name: "\"quoted\" at the start"}
  - !<ColorSpace> {name: "back\\slash and \"quote\" inside"}
)");
    RunResult r = Run({"colorspaces", "--config", "odd.ocio"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Raw strings, so each backslash here is a character the program must print. The whole list is
    // compared, so a newline printed as itself would split one name over two lines and fail.
    const std::vector<std::string> expected = {
        "config: " + fs::weakly_canonical(PathOf("odd.ocio")).string(),
        "plain",
        R"("two\nlines")",
        R"("red \x1B[31mtext")",
        R"("tab\there")",
        R"("\"quoted\" at the start")",
        R"(back\slash and "quote" inside)",
    };
    EXPECT_EQ(r.Lines(), expected);
}

// Reaches the same picture by two routes: one managed apply, and ocioconvert into the working
// space, an unmanaged grade, then ocioconvert out again.
TEST_F(ColourSpacesTest, ManagedApplyEqualsTheOcioConvertRoundTrip) {
    if (!HaveOcioConvert()) GTEST_SKIP() << "skipped: ocioconvert (opencolorio-tools) is not installed";
    struct Case {
        const char* from;
        const char* working;
        const char* to;  // empty: back to --from
        // The range of the random input. The two linear inputs go above 1, to 8 and 4, so a
        // conversion that clipped at 1 would be noticed.
        float low, high;
    } cases[] = {
        {"sRGB - Texture", "ACEScg", "", 0.0f, 1.0f},
        {"ACES2065-1", "Linear Rec.709 (sRGB)", "", 0.0f, 8.0f},
        {"Linear Rec.709 (sRGB)", "sRGB - Texture", "ACEScg", 0.0f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " / " + c.working + " / " + c.to);
        // The first case comes back to "sRGB - Texture", its source; the third ends in ACEScg.
        const std::string to = *c.to ? c.to : c.from;
        ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(23, 17, 4, c.low, c.high)));
        std::vector<std::string> args = {"apply", "in.exr", "managed.exr", "--quiet", "--from", c.from, "--working", c.working};
        // Left out when the case names no target, so that the program's own default of returning
        // to the source space is what gets tested.
        if (*c.to) args.insert(args.end(), {"--to", c.to});
        args.insert(args.end(), kGrade.begin(), kGrade.end());
        RunResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;

        OcioConvert("in.exr", c.from, "working.exr", c.working);
        // No --working here: the grade acts on the values as they stand, which ocioconvert has
        // already put in the working space.
        std::vector<std::string> plain = {"apply", "working.exr", "graded.exr", "--quiet"};
        plain.insert(plain.end(), kGrade.begin(), kGrade.end());
        ASSERT_EQ(Run(plain).status, 0);
        OcioConvert("graded.exr", c.working, "expected.exr", to);

        // Alpha is the grade's alone (its gamma reaches alpha): the conversions carry it unchanged.
        Image graded, managed, expected;
        ASSERT_TRUE(ReadImage(PathOf("graded.exr"), graded));
        ASSERT_TRUE(ReadImage(PathOf("managed.exr"), managed));
        ASSERT_TRUE(ReadImage(PathOf("expected.exr"), expected));
        ASSERT_EQ(managed.pixels.size(), expected.pixels.size());
        // Counts colour mismatches only and ends the loop at five, so that a wholly wrong image
        // does not flood the log.
        int wrong = 0;
        for (std::size_t i = 0; i < managed.pixels.size() && wrong < 5; ++i) {
            // Four channels to a pixel: value 7 has remainder 3 and is the alpha of pixel 1. It is
            // compared bit for bit with the graded file, not with the one ocioconvert wrote last.
            if (i % 4 == 3) {
                EXPECT_TRUE(SameBits(managed.pixels[i], graded.pixels[i]))
                    << "alpha of pixel " << i / 4 << " changed: " << managed.pixels[i] << ", graded " << graded.pixels[i];
                continue;
            }
            // Absolute up to a magnitude of 1 and relative above it: an expected 0.5 allows
            // 0.00001, an expected 8 allows 0.00008.
            const float tolerance = 1e-5f * std::max(1.0f, std::fabs(expected.pixels[i]));
            const bool bothNan = std::isnan(managed.pixels[i]) && std::isnan(expected.pixels[i]);
            // Written as a negated <= because a comparison with NaN is false: a NaN on one side
            // only is thus reported, while NaN on both sides counts as agreement.
            if (!bothNan && !(std::fabs(managed.pixels[i] - expected.pixels[i]) <= tolerance)) {
                ADD_FAILURE() << "value " << i << ": " << managed.pixels[i] << ", the round trip gives " << expected.pixels[i];
                ++wrong;
            }
        }
        // The output must also be labelled with the space its pixels ended in.
        EXPECT_EQ(ColourSpaceOf("managed.exr"), to);
    }
}

TEST_F(ColourSpacesTest, WithoutWorkingNotAByteChanges) {
    WriteFile(PathOf("small.ocio"), kSmallConfig);
    // Negative values and values above 1 are included, so a stray clamp would show as well as a
    // stray conversion.
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(13, 7, 4, -0.5f, 2.0f)));
    ASSERT_EQ(Run({"apply", "in.exr", "plain.exr", "--quiet", "--set", "gamma=1.4"}).status, 0);
    for (const std::string& config : {kShipped, PathOf("small.ocio")}) {
        RunResult r = Run({"apply", "in.exr", "with_config.exr", "--quiet", "--set", "gamma=1.4", "--config", config});
        ASSERT_EQ(r.status, 0) << r.err;
        // Comparing file bytes covers the metadata too, and works where pixels are NaN, which
        // never equal themselves as floats.
        EXPECT_EQ(ReadFile(PathOf("plain.exr")), ReadFile(PathOf("with_config.exr"))) << config;
    }
}

// Two inputs with the same pixels, one naming its space in metadata and one given it by --from,
// must come out alike.
TEST_F(ColourSpacesTest, TheInputsOwnSpaceIsTheDefaultFrom) {
    Image img = VariedImage(9, 5, 3, 0.0f, 2.0f);
    ASSERT_TRUE(WriteImage(PathOf("plain.exr"), img));
    {
        OIIO::ImageSpec spec(img.width, img.height, 3, OIIO::TypeDesc::FLOAT);
        spec.attribute("colorSpace", "lin_ap1");  // an alias of ACEScg
        auto out = OIIO::ImageOutput::create(PathOf("named.exr"));
        ASSERT_TRUE(out && out->open(PathOf("named.exr"), spec) &&
                    out->write_image(OIIO::TypeDesc::FLOAT, img.pixels.data()) && out->close());
    }
    RunResult r = Run({"apply", "named.exr", "by_metadata.exr", "--quiet", "--working", "ACES2065-1", "--set", "gamma=1.2"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Run({"apply", "plain.exr", "by_option.exr", "--quiet", "--from", "ACEScg", "--working", "ACES2065-1", "--set",
                   "gamma=1.2"}).status, 0);
    Image a, b;
    ASSERT_TRUE(ReadImage(PathOf("by_metadata.exr"), a));
    ASSERT_TRUE(ReadImage(PathOf("by_option.exr"), b));
    // Exact equality, with no tolerance: only the way the source space is named differs between
    // the runs.
    EXPECT_EQ(a.pixels, b.pixels);
    // The alias lin_ap1 is resolved, so the output carries the config's main name for the space.
    EXPECT_EQ(ColourSpaceOf("by_metadata.exr"), "ACEScg");
}

TEST_F(ColourSpacesTest, BadInputIsOneLineNamingIt) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(5, 4, 3, 0.0f, 1.0f)));
    // The list's bracket is never closed, so this is not valid YAML.
    WriteFile(PathOf("broken.ocio"), "ocio_profile_version: 2.1\ncolorspaces: [\n");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"apply", "in.exr", "out.exr", "--from", "ACEScg", "--working", "ACEScgg"},
         "--working ACEScgg: no colour space of that name in " + fs::weakly_canonical(kShipped).string() + "; nearest: \"ACEScg\""},
        {{"apply", "in.exr", "out.exr", "--from", "linear rec709", "--working", "ACEScg"}, "nearest: \"Linear Rec.709 (sRGB)\""},
        {{"apply", "in.exr", "out.exr", "--working", "ACEScg"}, "in.exr: names no colour space in its metadata; give --from SPACE"},
        {{"apply", "in.exr", "out.exr", "--from", "ACEScg"}, "--from ACEScg: needs --working SPACE"},
        {{"apply", "in.exr", "out.exr", "--working", "ACEScg", "--from", "Raw", "--config", "broken.ocio"},
         "broken.ocio: not a usable colour config: "},
        {{"colorspaces", "--config", "missing.ocio"}, "missing.ocio: not a usable colour config: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(ErrorSays(r, c.says));
        // Nothing removes out.exr between cases, so a file left by one refused command would fail
        // the later cases as well.
        EXPECT_FALSE(fs::exists(PathOf("out.exr")));
    }
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

using Args = std::vector<std::string>;

// `a` is taken by value, so the caller's list is untouched. Its items stay in front, which keeps
// the input's name at index 1, where the test below looks for it.
Args Concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Results that are not finite are written as the map gives them and noted in one line: how many,
// the first pixel and the likely cause, with the clamp that is the way out of a conversion's.
TEST_F(ColourSpacesTest, PixelsThatAreNotFiniteAreNotedNeverChanged) {
    // In-gamut ACEScg primaries leave sRGB's gamut, so its channels come out negative and the
    // gamma makes NaN of them; a plain negative channel does the same without a conversion.
    Image in = VariedImage(8, 4, 3, 0.1f, 0.9f);
    // Neutral pixels stay positive through the conversion, so the only NaN expected from it are
    // those of the green row.
    for (std::size_t i = 0; i < in.pixels.size(); i += 3) in.pixels[i + 1] = in.pixels[i + 2] = in.pixels[i];  // greys
    for (int x = 0; x < 8; ++x) {
        // Row 2 starts at pixel 2 * 8 = 16, value 48, hence "the first at x 0 y 2" and a count of
        // 8, one for each x.
        float* p = &in.pixels[static_cast<std::size_t>(2 * 8 + x) * 3];
        p[0] = 0.0f, p[1] = 0.9f, p[2] = 0.0f;  // the third row: pure ACEScg green
    }
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), in));
    Image negative = in;
    // Value 17 is the third channel of pixel 5, which the note reports as B -0.25.
    negative.pixels[3 * 5 + 2] = -0.25f;  // x 5 y 0
    ASSERT_TRUE(WriteImage(PathOf("negative.exr"), negative));
    const Args convert = {"--from", "ACEScg", "--working", "sRGB - Texture", "--config", kShipped, "--set", "gamma=1.1"};
    struct Case {
        Args args;
        std::string says;  // "" when there is nothing to note
        // Pixels with at least one NaN channel, not NaN values.
        long long nan;
    } cases[] = {
        {Concat({"apply", "in.exr", "out.exr", "--quiet"}, convert),
         "tintrix: note: 8 pixels of the result are not finite (8 NaN, 0 infinite), the first at x 0 y 2: likely the "
         "conversion into the working space leaves the source pixel there negative",
         8},
        {Concat({"apply", "in.exr", "out.exr", "--quiet", "--clamp-negative"}, convert), "", 0},
        {{"apply", "negative.exr", "out.exr", "--set", "gamma=1.1"},
         "tintrix: note: 1 pixel of the result is not finite (1 NaN, 0 infinite), the first at x 5 y 0: likely the "
         "source pixel there has a negative channel (B -0.25)",
         1},
        {{"apply", "in.exr", "out.exr", "--set", "gamma=1.1"}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        RunResult r = Run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        if (c.says.empty()) {
            EXPECT_EQ(r.err.find("not finite"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            // Both sides are truth values: the clamp is to be suggested exactly when the input is
            // in.exr, where the conversion made the negatives, and not for negative.exr, which
            // already held one.
            EXPECT_EQ(r.err.find("--clamp-negative clamps") != std::string::npos, c.args[1] == "in.exr") << r.err;
        }
        Image out;
        ASSERT_TRUE(ReadImage(PathOf("out.exr"), out));
        // Counted from the file itself, so the note's figure is checked against what was written.
        // The || adds 1 for a pixel however many of its channels are NaN.
        long long nan = 0;
        for (std::size_t i = 0; i < out.pixels.size(); i += 3)
            nan += std::isnan(out.pixels[i]) || std::isnan(out.pixels[i + 1]) || std::isnan(out.pixels[i + 2]);
        EXPECT_EQ(nan, c.nan) << "the map's results are written as it gives them";
    }
}

}  // namespace
}  // namespace app_test
