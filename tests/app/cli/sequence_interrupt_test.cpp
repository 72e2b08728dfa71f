// A sequence stopped with SIGINT (Ctrl+C) says in one line which frames it finished and kept, and
// exits 130; the frames it names are there whole, and no other output or temporary is.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>

#include "child_process.h"

namespace app_test {
namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

class SequenceInterruptTest : public ChildAppTest {};

TEST_F(SequenceInterruptTest, SigintNamesTheFramesKeptAndExits130) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(192, 192, 4, 0.0f, 1.0f)));
    const int frames = 2000;
    Child child(Command({"apply", "in.exr", "out_####.exr", "--frames", "1-" + std::to_string(frames), "--threads", "1",
                         "--set", "gamma=1.5", "--set", "hsl_on=1", "--set", "hsl_hue_off=30"}),
                Options());
    // Interrupted once two frames are there, so that the line has frames to name.
    const double deadline = Now() + 120.0;
    while (!child.HasEnded() && !fs::exists(PathOf("out_0002.exr")) && Now() < deadline) ::usleep(2000);
    if (child.HasEnded()) GTEST_SKIP() << "skipped: the run ended before it could be interrupted";
    ASSERT_TRUE(fs::exists(PathOf("out_0002.exr"))) << "no second frame within two minutes";
    ::kill(child.Pid(), SIGINT);
    const ChildResult r = child.Wait();
    ASSERT_EQ(r.signal, 0) << r.Describe();
    EXPECT_EQ(r.status, 130) << r.Describe();
    std::smatch m;
    const std::regex line("tintrix: interrupted: ([0-9]+) of " + std::to_string(frames) +
                          " frames finished and kept \\(frames 1 to ([0-9]+)\\); no other frame was written\n");
    ASSERT_TRUE(std::regex_match(r.err, m, line)) << r.Describe();
    const int kept = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), kept);
    EXPECT_GE(kept, 2);
    std::vector<std::string> expected{"in.exr"};
    char name[32];
    for (int f = 1; f <= kept; ++f) {
        std::snprintf(name, sizeof name, "out_%04d.exr", f);
        expected.push_back(name);
        Image out;
        EXPECT_TRUE(ReadImage(PathOf(name), out)) << name << " is not whole";
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Join(Listing(dir_)), Join(expected)) << "exactly the frames it names, and no temporary";
}

}  // namespace
}  // namespace app_test
