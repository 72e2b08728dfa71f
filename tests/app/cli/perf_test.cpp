// tintrix perf: runs the correction in memory, reports each run and the median in a fixed form.
#include <regex>
#include "tests/app/cli/app_fixture.h"

namespace app_test {
namespace {

TEST_F(AppTest, PerfReportsEachRunAndTheMedian) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(64, 32, 4, 0.0f, 1.0f)));
    // The thread count given here must come back in the summary line, and the three repeats as
    // three run lines.
    RunResult r = Run({"perf", "in.exr", "--repeat", "3", "--threads", "2", "--set", "hsv_on=1", "--map",
                       "hsv_sat_gain_tex=noise"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = r.Lines();
    // Three runs and one summary; the checks below index these lines, so a wrong count has to stop
    // the test.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    // regex_match must cover the whole line, so trailing text fails. Runs are numbered from 1.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::regex_match(lines[i], std::regex("run " + std::to_string(i + 1) + ": [0-9.]+ ms")));
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("perf: [0-9.]+ ms per frame, [0-9.]+ Mpixel/s, 2 threads")))
        << lines[3];
    // The one file left in the folder is the input image.
    EXPECT_EQ(Snap(dir_).size(), 1u) << "perf writes nothing";
}

TEST_F(AppTest, PerfRefusesWhatApplyRefuses) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(8, 8, 3, 0.0f, 1.0f)));
    // Each row pairs a command line with the text its error must contain. For instance gamma=20
    // lies above the range's upper end of 10.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"perf"}, "perf: needs IN"},
        {{"perf", "missing.exr"}, "missing.exr: no such file"},
        {{"perf", "in.exr", "--repeat", "0"}, "--repeat 0"},
        {{"perf", "in.exr", "--threads", "x"}, "--threads x"},
        {{"perf", "in.exr", "--map", "src_tex=checker"}, "src_tex"},
        {{"perf", "in.exr", "--set", "gamma=20"}, "gamma=20: out of range"},
    };
    for (const auto& c : cases) {
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_TRUE(ErrorSays(r, c.says));
    }
}

}  // namespace
}  // namespace app_test
