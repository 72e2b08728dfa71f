// eval's input: a file or standard input, blank lines and comments skipped, and its two output forms.
#include "tests/app/cli/app_fixture.h"

#include <charconv>

namespace app_test {
namespace {

// These are the three samples of kAnnotated without its comments and blank lines. Keep the numbers
// of both texts in step, because the first test compares the whole outputs.
const char kPlain[] = "0.1 0.2 0.3 1\n0.5 0.25 1 0.5\n-0.2 1.5 0 0\n";
const char kAnnotated[] =
    "# skin, then a saturated blue, then out of range\n"
    "0.1 0.2 0.3 1\n"
    "\n"
    "   \t\n"
    "0.5 0.25 1 0.5   # half transparent\n"
    "    # an indented comment\n"
    "-0.2 1.5 0 0\n";

TEST_F(AppTest, EvalReadsAFileOrStandardInputSkippingBlankLinesAndComments) {
    const std::vector<std::string> grade = {"eval", "--set", "hsl_on=1", "--set", "hsl_hue_off=40"};
    RunResult plain = Run(grade, kPlain);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(plain.Lines().size(), 3u);
    WriteFile(PathOf("colours.txt"), kAnnotated);
    // Each case adds `more` to the same settings. No name at all means standard input, just as "-"
    // does. Where a file is named the input is empty, so the answers can only have come from the
    // file.
    const struct {
        std::vector<std::string> more;
        std::string input;
    } cases[] = {{{"colours.txt"}, ""}, {{"-"}, kAnnotated}, {{}, kAnnotated}, {{"--", "colours.txt"}, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.more));
        std::vector<std::string> args = grade;
        args.insert(args.end(), c.more.begin(), c.more.end());
        RunResult r = Run(args, c.input);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, plain.out);
    }
}

TEST_F(AppTest, EvalNamesTheFileAndLineOfABadSample) {
    WriteFile(PathOf("colours.txt"), "# header\n0.1 0.2 0.3 1\n0.1 0.2 oops 1\n");
    RunResult r = Run({"eval", "colours.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.Lines().size(), 1u) << "the good line is answered";
    EXPECT_TRUE(ErrorSays(r, "colours.txt, line 3: expected R G B A or R G B (alpha 1), got '0.1 0.2 oops 1'"));
    RunResult missing = Run({"eval", "none.txt"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(ErrorSays(missing, "none.txt: no such file"));
    RunResult format = Run({"eval", "--format", "hex"}, "0 0 0 1\n");
    EXPECT_TRUE(ErrorSays(format, "--format hex: expected 9g"));
}

TEST_F(AppTest, EvalShortestFormatReadsBackToTheSameBitsAsTheExactOne) {
    const Image img = VariedImage(6, 6, 4, -0.3f, 1.7f);
    const std::vector<std::string> grade = {"eval", "--set", "hsv_on=1", "--set", "hsv_sat_gain=130", "--set",
                                            "gamma=1.7"};
    RunResult exact = Run(grade, AsEvalInput(img));
    std::vector<std::string> shortestArgs = grade;
    shortestArgs.insert(shortestArgs.end(), {"--format", "shortest"});
    RunResult shortest = Run(shortestArgs, AsEvalInput(img));
    // Dropping the last argument leaves "--format" at the end with nothing after it.
    RunResult named = Run(std::vector<std::string>(shortestArgs.begin(), shortestArgs.end() - 1), "");
    ASSERT_EQ(exact.status, 0) << exact.err;
    ASSERT_EQ(shortest.status, 0) << shortest.err;
    // Without a difference here, the checks below would also pass if --format had no effect.
    EXPECT_NE(exact.out, shortest.out) << "the two forms differ somewhere on varied colours";
    std::istringstream a(exact.out), b(shortest.out);
    std::string x, y;
    int count = 0;
    while (a >> x && b >> y) {
        ++count;
        float fx = 0, fy = 0;
        // Each token is read straight into a float, with no double between that could round it
        // twice.
        std::from_chars(x.data(), x.data() + x.size(), fx);
        std::from_chars(y.data(), y.data() + y.size(), fy);
        EXPECT_TRUE(SameBits(fx, fy)) << x << " and " << y;
        EXPECT_LE(y.size(), x.size()) << y << " is no shorter than " << x;
    }
    // The loop ends as soon as either stream runs out, so this count (144) is what catches output
    // cut short.
    EXPECT_EQ(count, 6 * 6 * 4);
    EXPECT_EQ(named.status, 2) << "--format needs a value";
}

}  // namespace
}  // namespace app_test
