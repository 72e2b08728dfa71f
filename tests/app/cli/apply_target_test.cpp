// Where `tintrix apply` may write: never over its own input unless told to, never with a source
// other than the input, and always the same bytes for the same command.
#include <ctime>

#include "tests/app/cli/run_checks.h"

namespace app_test {
namespace {

using Args = std::vector<std::string>;

const Args kGrade = {"--set", "hsv_on=1", "--set", "hsv_hue_off=40", "--set", "rgba_on=1", "--map",
                     "red_gain_tex=noise:3:7", "--set", "post_on=1", "--set", "post_clamp_on=1"};

Args Concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ApplyTargetTest : public ChildAppTest {
protected:
    void SetUp() override {
        ChildAppTest::SetUp();
        Image in = VariedImage(21, 14, 4, 0.0f, 1.0f, 31);
        in.type = OIIO::TypeDesc::UINT16;
        ASSERT_TRUE(WriteImage(PathOf("original.tif"), in));
        original_ = ReadFile(PathOf("original.tif"));
        fs::create_directories(PathOf("sub"));
        // What the grade makes of the input, written elsewhere.
        ProgramResult r = Tintrix(Concat({"apply", "original.tif", "graded.tif", "--quiet"}, kGrade));
        ASSERT_EQ(r.status, 0) << r.Describe();
        graded_ = ReadFile(PathOf("graded.tif"));
        fs::remove(PathOf("graded.tif"));
        ASSERT_NE(graded_, original_) << "the grade changes the image";
    }

    // The input in.tif as it was, with a hard and a symbolic link to it.
    void Reset() {
        for (const char* name : {"in.tif", "hard.tif", "soft.tif"}) fs::remove(PathOf(name));
        WriteFile(PathOf("in.tif"), original_);
        // The input dated as the reference was, so that a date taken from it is the same.
        fs::last_write_time(PathOf("in.tif"), fs::last_write_time(PathOf("original.tif")));
        fs::create_hard_link(PathOf("in.tif"), PathOf("hard.tif"));
        fs::create_symlink("in.tif", PathOf("soft.tif"));
    }

    std::string original_, graded_;
};

TEST_F(ApplyTargetTest, TheInputIsNeverItsOwnOutputUnlessInPlaceIsGiven) {
    const struct {
        const char* what;
        std::string out;
    } spellings[] = {
        {"the same path", "in.tif"},
        {"with ./", "./in.tif"},
        {"through a folder and back", "sub/../in.tif"},
        {"by its absolute path", PathOf("in.tif")},
        {"a hard link to it", "hard.tif"},
        {"a symbolic link to it", "soft.tif"},
    };
    for (const auto& s : spellings) {
        SCOPED_TRACE(std::string("OUT is IN, ") + s.what + ": " + s.out);
        Reset();
        const Snapshot before = Snap(dir_);
        ProgramResult r = Tintrix(Concat({"apply", "in.tif", s.out, "--quiet"}, kGrade));
        EXPECT_TRUE(FailsWithOneLine(r, "")) << "refused";
        EXPECT_TRUE(r.err.find("in.tif") != std::string::npos || r.err.find(s.out) != std::string::npos)
            << "names the file: " << r.err;
        const Snapshot after = Snap(dir_);
        EXPECT_TRUE(after == before) << "the folder changed:" << Differences(before, after);

        SCOPED_TRACE("--in-place");
        Reset();
        r = Tintrix(Concat({"apply", "in.tif", s.out, "--quiet", "--in-place"}, kGrade));
        EXPECT_EQ(r.status, 0) << r.Describe();
        EXPECT_TRUE(ReadFile(PathOf(s.out)) == graded_) << "OUT holds the graded input";
        EXPECT_TRUE(fs::is_symlink(PathOf("soft.tif")));
        EXPECT_EQ(Join(Listing(dir_)), Join({"hard.tif", "in.tif", "original.tif", "soft.tif", "sub"}))
            << "no temporary left";
    }
}

TEST_F(ApplyTargetTest, InPlaceOnADifferentFileIsAnOrdinaryApply) {
    Reset();
    ProgramResult r = Tintrix(Concat({"apply", "in.tif", "out.tif", "--quiet", "--in-place"}, kGrade));
    EXPECT_EQ(r.status, 0) << r.Describe();
    EXPECT_TRUE(ReadFile(PathOf("out.tif")) == graded_);
    EXPECT_TRUE(ReadFile(PathOf("in.tif")) == original_) << "the input is untouched";
}

TEST_F(ApplyTargetTest, TheSourceSlotCannotBeGivenAMap) {
    Reset();
    const Args maps[] = {
        {"--map", "src_tex=checker"},
        {"--map", "src_tex=bitmap:original.tif"},
        {"--map", "src_tex=0.5,0.25,1"},
        {"--map", "red_gain_tex=checker", "--map", "src_tex=noise"},
    };
    for (const Args& m : maps) {
        SCOPED_TRACE(Join(m));
        const Snapshot before = Snap(dir_);
        ProgramResult r = Tintrix(Concat({"apply", "in.tif", "out.tif", "--quiet"}, m));
        EXPECT_TRUE(FailsWithOneLine(r, "src_tex"));
        const Snapshot after = Snap(dir_);
        EXPECT_TRUE(after == before) << "the folder changed:" << Differences(before, after);
    }
}

TEST_F(ApplyTargetTest, TheSameCommandWritesTheSameBytes) {
    Image exr = VariedImage(33, 20, 4, -0.25f, 1.5f, 32);
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), exr));
    // An input without a time stamp of its own, to formats whose writers stamp one.
    fs::copy_file(fs::path(TX_SOURCE_DIR) / "examples" / "chart.png", PathOf("chart.png"));
    const struct {
        const char *in, *out;
        Args extra;
    } cases[] = {
        {"chart.png", "chart.exr", {}},
        {"chart.png", "chart.tif", {}},
        {"in.exr", "out.exr", {}},
        {"in.exr", "out.tif", {}},
        {"original.tif", "out.exr", {}},
        {"original.tif", "out.tif", {}},
        {"in.exr", "half.exr", {"--depth", "half"}},
        {"original.tif", "float.tif", {"--depth", "float"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " to " + c.out + " " + Join(c.extra));
        const Args args = Concat(Concat({"apply", c.in, c.out, "--quiet"}, kGrade), c.extra);
        fs::remove(PathOf(c.out));
        ProgramResult first = Tintrix(args);
        ASSERT_EQ(first.status, 0) << first.Describe();
        const std::string bytes = ReadFile(PathOf(c.out));
        Image written;
        ASSERT_TRUE(ReadImage(PathOf(c.out), written));
        // Again, over the first result, in another time zone and with another umask, until a run
        // has started in a later second than the first ended: nothing of the moment or the place
        // may reach the file.
        const std::time_t firstEnded = std::time(nullptr);
        ProgramOptions o = Options();
        o.environment.push_back("TZ=Pacific/Kiritimati");
        o.umask = 077;
        int runs = 0;
        for (std::time_t started = 0; started <= firstEnded && runs < 200; ++runs) {
            started = std::time(nullptr);
            ProgramResult again = Tintrix(args, o);
            ASSERT_EQ(again.status, 0) << again.Describe();
            ASSERT_TRUE(ReadFile(PathOf(c.out)) == bytes) << "run " << runs + 2 << " wrote other bytes";
        }
        EXPECT_LT(runs, 200) << "no run started in another second";
    }
}

}  // namespace
}  // namespace app_test
