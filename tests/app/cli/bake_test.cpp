// `tintrix bake`: a grade as a 3D LUT, applied back by OpenColorIO's ocioconvert and compared with
// `tintrix apply` within the error the bake reports.
#include <cmath>
#include <regex>

#include "app/cli/app_fixture.h"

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

class BakeTest : public AppTest {
protected:
    bool HaveOcioConvert() const { return RunCommand("command -v ocioconvert").status == 0; }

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
         "which no LUT can hold; narrow --domain"},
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
