// `tintrix bake`: a grade as a 3D LUT, applied back by OpenColorIO's ocioconvert and compared with
// `tintrix apply` within the error the bake reports.
#include <algorithm>
#include <cmath>
#include <regex>

#include "tests/app/cli/app_fixture.h"

namespace app_test {
namespace {

using Args = std::vector<std::string>;

const std::string kShipped = std::string(TX_BUILD_DIR) + "/share/tintrix/tintrix.ocio";
// A smooth grade: brightness, contrast, gamma and HSL saturation.
const Args kSmooth = {"--set", "brightness=5", "--set", "contrast=10", "--set", "gamma=1.25",
                      "--set", "hsl_on=1",     "--set", "hsl_sat_gain=125"};

Args Concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Report {
    double max = -1.0, mean = -1.0;
    long long colours = 0;
    int size = 0;
    std::string format;
};

// The last line: "bake: max error E, mean error M over N colours (size S, FORMAT)".
bool ParseReport(const std::string& line, Report& r) {
    static const std::regex form(R"(bake: max error (\S+), mean error (\S+) over (\d+) colours \(size (\d+), (\S+)\))");
    std::smatch m;
    if (!std::regex_match(line, m, form)) return false;
    r.max = std::stod(m[1]);
    r.mean = std::stod(m[2]);
    r.colours = std::stoll(m[3]);
    r.size = std::stoi(m[4]);
    r.format = m[5];
    return true;
}

// "bake: below 0.18: max error 1.2%, mean 0.1% of each colour's largest channel over N colours"
struct RangeLine {
    std::string range;
    double maxPercent = -1.0;
    long long colours = 0;
};
std::vector<RangeLine> ParseRangeLines(const std::vector<std::string>& lines) {
    static const std::regex form(
        R"(bake: (below 0\.18|0\.18 to 1|above 1): max error (\S+)%, mean (\S+)% of each colour's largest channel over (\d+) colours)");
    std::vector<RangeLine> found;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, form)) found.push_back({m[1], std::stod(m[2]), std::stoll(m[4])});
    }
    return found;
}

// Colours whose channels lie evenly in stops from `low` to `high`, as a scene-linear plate's do.
Image StopsImage(int w, int h, float low, float high) {
    Image img = VariedImage(w, h, 3, 0.0f, 1.0f, 7);
    for (float& v : img.pixels) v = low * std::exp2(v * std::log2(high / low));
    return img;
}

class BakeTest : public AppTest {
protected:
    bool HaveOcioConvert() const { return !test_support::FindProgram("ocioconvert").empty(); }

    Report Bake(const Args& args) {
        RunResult r = Run(Concat({"bake"}, args));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines = r.Lines();
        Report report;
        EXPECT_TRUE(!lines.empty() && ParseReport(lines.back(), report)) << r.out;
        if (!lines.empty()) {
            EXPECT_NE(ReadFile(PathOf(args[0])).find(lines.back()), std::string::npos)
                << "the report is written into the file";
        }
        return report;
    }

    // The largest difference over R, G and B between OUT of `ocioconvert --lut LUT IN OUT` and
    // `tintrix apply IN` with `apply`.
    double LutAgainstApply(const std::string& lut, const std::string& in, const Args& apply) {
        RunResult r = RunCommand("ocioconvert --lut " + Quote(lut) + " " + Quote(in) + " via_lut.exr");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Run(Concat({"apply", in, "exact.exr", "--quiet"}, apply)).status, 0);
        Image a, b;
        EXPECT_TRUE(ReadImage(PathOf("via_lut.exr"), a));
        EXPECT_TRUE(ReadImage(PathOf("exact.exr"), b));
        if (a.pixels.size() != b.pixels.size()) return HUGE_VAL;
        double worst = 0.0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i)
            if (i % static_cast<std::size_t>(a.channels) < 3)
                worst = std::max(worst, static_cast<double>(std::fabs(a.pixels[i] - b.pixels[i])));
        return worst;
    }

    // The largest error of `ocioconvert --lut LUT IN` against `tintrix apply IN`, relative to
    // each pixel's largest exact channel, over the pixels whose largest input channel lies in
    // [from, to).
    double RelativeLutError(const std::string& lut, const std::string& in, const Args& apply, double from, double to) {
        RunResult r = RunCommand("ocioconvert --lut " + Quote(lut) + " " + Quote(in) + " via_lut.exr");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Run(Concat({"apply", in, "exact.exr", "--quiet"}, apply)).status, 0);
        Image input, a, b;
        EXPECT_TRUE(ReadImage(PathOf(in), input));
        EXPECT_TRUE(ReadImage(PathOf("via_lut.exr"), a));
        EXPECT_TRUE(ReadImage(PathOf("exact.exr"), b));
        if (a.pixels.size() != b.pixels.size() || input.pixels.size() != a.pixels.size()) return HUGE_VAL;
        double worst = 0.0;
        for (std::size_t i = 0; i < a.pixels.size(); i += 3) {
            const float* p = &input.pixels[i];
            const double largestIn = std::max({p[0], p[1], p[2]});
            if (largestIn < from || largestIn >= to) continue;
            double largest = 1e-6, error = 0.0;
            for (int c = 0; c < 3; ++c) {
                largest = std::max(largest, static_cast<double>(std::fabs(b.pixels[i + c])));
                error = std::max(error, static_cast<double>(std::fabs(a.pixels[i + c] - b.pixels[i + c])));
            }
            worst = std::max(worst, error / largest);
        }
        return worst;
    }
};

TEST_F(BakeTest, EveryFormatAppliedByOcioIsWithinTheReportedError) {
    if (!HaveOcioConvert()) GTEST_SKIP() << "skipped: ocioconvert (opencolorio-tools) is not installed";
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(64, 48, 3, 0.0f, 1.0f)));
    for (const char* name : {"grade.cube", "grade.clf", "grade.spi3d"}) {
        SCOPED_TRACE(name);
        const Report report = Bake(Concat({name}, kSmooth));
        EXPECT_EQ(report.size, 33);
        EXPECT_GE(report.colours, 1000000);
        EXPECT_GT(report.max, 0.0) << "a 33-point lattice cannot hold this grade exactly";
        EXPECT_LT(report.max, 0.01);
        EXPECT_LE(report.mean, report.max);
        EXPECT_LE(LutAgainstApply(name, "in.exr", kSmooth), report.max);
    }
}

TEST_F(BakeTest, ConversionsAndALogShaperAreBakedIn) {
    if (!HaveOcioConvert()) GTEST_SKIP() << "skipped: ocioconvert (opencolorio-tools) is not installed";
    // Scene-linear values far above 1, graded in the wider ACEScg: the CLF LUT starts with a log
    // shaper, and the conversions are in the table.
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(40, 30, 3, 0.0f, 12.0f)));
    const Args spaces = {"--from", "Linear Rec.709 (sRGB)", "--working", "ACEScg", "--config", kShipped};
    const Args grade = Concat(kSmooth, spaces);
    const Report report = Bake(Concat({"linear.clf", "--domain", "0", "16", "--size", "65"}, grade));
    EXPECT_EQ(report.format, "CLF");
    EXPECT_NE(ReadFile(PathOf("linear.clf")).find("<Log "), std::string::npos);
    EXPECT_LE(LutAgainstApply("linear.clf", "in.exr", grade), report.max);
}

// Colours from 0.01 to 16 through a LUT over 0..16, read back by OpenColorIO's own tool, hold the
// grade within a share of each colour's largest channel: the goal of each format and size, and
// no more than the bake itself reports for that range.
TEST_F(BakeTest, ScenelinearLutsHoldFromTheShadowsTo16) {
    if (!HaveOcioConvert()) GTEST_SKIP() << "skipped: ocioconvert (opencolorio-tools) is not installed";
    ASSERT_TRUE(WriteImage(PathOf("plate.exr"), StopsImage(96, 96, 0.01f, 16.0f)));
    const Args withSpaces = Concat(kSmooth, {"--from", "ACEScg", "--working", "ACEScg", "--config", kShipped});
    struct Case {
        const char* lut;
        const char* size;
        Args grade;
        double goal;  // a share of each colour's largest channel
        const char* shaper;  // what the file holds before its 3D table
    } cases[] = {
        {"g33.clf", "33", kSmooth, 0.015, "<Log "},
        {"g65.clf", "65", kSmooth, 0.006, "<Log "},
        {"g33.cube", "33", kSmooth, 0.03, "LUT_1D_SIZE"},
        {"acescg33.clf", "33", withSpaces, 0.015, "<Log "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lut);
        RunResult r = Run(Concat({"bake", c.lut, "--domain", "0", "16", "--size", c.size}, c.grade));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = r.Lines();
        Report report;
        ASSERT_TRUE(ParseReport(lines.back(), report)) << r.out;
        const std::vector<RangeLine> ranges = ParseRangeLines(lines);
        ASSERT_EQ(ranges.size(), 3u) << r.out;
        EXPECT_NE(ReadFile(PathOf(c.lut)).find(c.shaper), std::string::npos);
        const double bounds[4] = {0.01, 0.18, 1.0000001, HUGE_VAL};
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            SCOPED_TRACE(ranges[i].range);
            EXPECT_GT(ranges[i].colours, 10000);
            EXPECT_LE(ranges[i].maxPercent, 100.0 * c.goal);
            const double measured = RelativeLutError(c.lut, "plate.exr", c.grade, bounds[i], bounds[i + 1]);
            EXPECT_LE(measured, c.goal);
            EXPECT_LE(measured, ranges[i].maxPercent / 100.0 * 1.0001) << "the report covers what OCIO shows";
        }
    }
}

// A grade of each channel alone is said to be one, and --1d writes it as a 1D LUT that OCIO
// reads back near exactly; a grade that mixes channels is neither offered one nor given one.
TEST_F(BakeTest, AGradeOfEachChannelAloneBakesAsA1dLut) {
    if (!HaveOcioConvert()) GTEST_SKIP() << "skipped: ocioconvert (opencolorio-tools) is not installed";
    ASSERT_TRUE(WriteImage(PathOf("plate.exr"), StopsImage(64, 64, 0.01f, 16.0f)));
    const Args perChannel = {"--set", "brightness=5", "--set", "contrast=10", "--set", "gamma=1.25"};
    const std::string offer = "bake: the grade maps each channel alone";
    RunResult threeD = Run(Concat({"bake", "g.clf", "--domain", "0", "16"}, perChannel));
    ASSERT_EQ(threeD.status, 0) << threeD.err;
    EXPECT_NE(threeD.out.find(offer), std::string::npos);
    for (const char* lut : {"g1.clf", "g1.cube"}) {
        SCOPED_TRACE(lut);
        RunResult r = Run(Concat({"bake", lut, "--1d", "--domain", "0", "16"}, perChannel));
        ASSERT_EQ(r.status, 0) << r.err;
        Report report;
        ASSERT_TRUE(ParseReport(r.Lines().back(), report));
        EXPECT_EQ(report.size, 65536);
        EXPECT_LE(RelativeLutError(lut, "plate.exr", perChannel, 0.01, HUGE_VAL), 1e-4);
        EXPECT_LE(RelativeLutError(lut, "plate.exr", perChannel, 0.01, HUGE_VAL),
                  RelativeLutError("g.clf", "plate.exr", perChannel, 0.01, HUGE_VAL) / 100.0)
            << "far more exact than the 3D LUT";
    }
    RunResult mixed = Run(Concat({"bake", "m.clf"}, kSmooth));
    ASSERT_EQ(mixed.status, 0);
    EXPECT_EQ(mixed.out.find(offer), std::string::npos);
    RunResult refused = Run(Concat({"bake", "m1.clf", "--1d"}, kSmooth));
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(ErrorSays(refused, "bake: --1d: the grade mixes the channels"));
    EXPECT_FALSE(fs::exists(PathOf("m1.clf")));
}

// What the domain leaves out is said once: the chart's colours outside it, and a scene-linear
// input's highlights above a domain of 0 to 1.
TEST_F(BakeTest, WhatTheDomainClampsIsNamedOnce) {
    struct Case {
        Args args;
        std::string says;
    } cases[] = {
        {{"a.cube", "--domain", "0.2", "1"}, "lies outside the domain 0.2 to 1"},
        {{"b.cube", "--from", "ACEScg", "--working", "ACEScg", "--config", kShipped},
         "bake: note: --from ACEScg is scene-linear, and the domain 0 to 1 clamps every value above 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        RunResult r = Run(Concat({"bake"}, c.args));
        ASSERT_EQ(r.status, 0) << r.err;
        std::size_t at = r.out.find(c.says);
        EXPECT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(c.says, at + 1), std::string::npos) << "once";
    }
}

TEST_F(BakeTest, AFinerLatticeLosesLess) {
    double previous = HUGE_VAL;
    for (const char* size : {"9", "17", "33"}) {
        SCOPED_TRACE(size);
        const Report report = Bake(Concat({"grade.cube", "--size", size}, kSmooth));
        EXPECT_LT(report.max, previous);
        previous = report.max;
    }
}

TEST_F(BakeTest, BadInputIsRefusedAndWritesNothing) {
    struct Case {
        Args args;
        std::string says;
    } cases[] = {
        {{"grade.png"}, "grade.png: not a LUT format bake writes (.png); name a .cube, .clf or .spi3d file"},
        {{"grade.cube", "--map", "hsl_sat_gain_tex=checker"}, "bake: the map slot hsl_sat_gain_tex"},
        {{"grade.cube", "--size", "130"}, "--size 130: expected a lattice size from 2 to 129"},
        {{"grade.cube", "--domain", "1", "0"}, "--domain 1 0: expected two finite numbers, LO below HI"},
        {{"grade.spi3d", "--domain", "0", "4"}, "a .spi3d LUT covers 0 to 1 only"},
        {{"grade.cube", "--working", "ACEScg"}, "bake: --working ACEScg needs --from SPACE"},
        {{"grade.cube", "--working", "ACEScg", "--from", "sRGB Texture"}, "--from sRGB Texture: no colour space"},
        // Colours beyond sRGB's gamut come out negative in it, and a gamma makes NaN of them.
        {{"grade.clf", "--from", "ACEScg", "--working", "sRGB - Texture", "--set", "gamma=1.25", "--domain", "0", "16"},
         "which no LUT can hold; narrow --domain; the conversion into sRGB - Texture may leave colours at the "
         "gamut's edge negative, and the map's gamma of a negative channel is NaN; --clamp-negative clamps what "
         "the conversion hands the map at 0"},
        {{"grade.cube", "--1d", "--set", "hsl_on=1", "--set", "hsl_sat_gain=125"}, "bake: --1d: the grade mixes the channels"},
        {{"grade.spi3d", "--1d"}, "--1d: a .spi3d file holds a 3D LUT"},
        {{"grade.cube", "--clamp-negative"}, "--clamp-negative: needs --working SPACE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        RunResult r = Run(Concat({"bake"}, c.args));
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(ErrorSays(r, c.says));
        EXPECT_FALSE(fs::exists(PathOf(c.args[0])));
    }
}

// Each option's value must be one well-formed value in range: nothing is dropped, nothing empty is
// taken for the default, and the error names the option, what it was given and what it takes.
TEST_F(BakeTest, MalformedOrOutOfRangeOptionsAreRefusedInOneLineAndWriteNothing) {
    struct Case {
        Args args;
        std::string says;
    } cases[] = {
        {{"--domain", "0", "1", "2"}, "--domain 0 1 2: takes two numbers, LO HI, and was given 3"},
        {{"--domain", "0"}, "--domain 0: takes two numbers, LO HI, and was given 1"},
        {{"--domain", "-2e38", "2e38"}, "--domain -2e38 2e38: LO and HI must lie from -1000000 to 1000000"},
        {{"--domain", "0", "1000001"}, "--domain 0 1000001: LO and HI must lie from -1000000 to 1000000"},
        {{"--domain", "0", "inf"}, "--domain 0 inf: expected two finite numbers, LO below HI"},
        {{"--domain", "nan", "1"}, "--domain nan 1: expected two finite numbers, LO below HI"},
        {{"--domain", "", "1"}, "--domain \"\" 1: expected two finite numbers, LO below HI"},
        {{"--domain", "0.5", "0.5"}, "--domain 0.5 0.5: expected two finite numbers, LO below HI"},
        {{"--domain", "0", "0.0009"}, "--domain 0 0.0009: HI - LO must be at least 0.001"},
        {{"--domain", "999999", "1000000"}, "--domain 999999 1000000: HI - LO must be at least 1000"},
        {{"--size", ""}, "--size \"\": expected a lattice size from 2 to 129, a whole number"},
        {{"--size", "1"}, "--size 1: expected a lattice size from 2 to 129"},
        {{"--size", "33.5"}, "--size 33.5: expected a lattice size from 2 to 129"},
        {{"--size", "0x21"}, "--size 0x21: expected a lattice size from 2 to 129"},
        {{"--alpha", ""}, "--alpha \"\": expected a number"},
    };
    const Snapshot before = Snap(dir_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        RunResult r = Run(Concat({"bake", "grade.cube"}, c.args));
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(ErrorSays(r, c.says));
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Snap(dir_), before) << "nothing is written";
    }
}

// The ends of the ranges the options take are baked, with a finite error.
TEST_F(BakeTest, TheEndsOfTheRangesAreBaked) {
    const Args cases[] = {
        {"grade.cube", "--domain", "-1000000", "1000000", "--size", "2"},
        {"grade.cube", "--domain", "0", "0.001", "--size", "33"},
        {"grade.cube", "--domain", "999000", "1000000", "--size", "129"},
    };
    for (const Args& args : cases) {
        SCOPED_TRACE(args[2] + " " + args[3] + " size " + args[5]);
        const Report report = Bake(args);
        EXPECT_EQ(report.size, std::stoi(args[5]));
        EXPECT_TRUE(std::isfinite(report.max)) << report.max;
        fs::remove(PathOf("grade.cube"));
    }
}

}  // namespace
}  // namespace app_test
