// Bad input to `tintrix apply`: a message naming it, status 2, and the folder left as it was.
#include "tests/app/cli/app_fixture.h"

namespace app_test {
namespace {

// These tests run tintrix apply on input it must refuse and check the exit status, the one-line
// error and that the folder is unchanged. SetUp fills the test's folder with sound images, damaged
// ones, files that are no images and a stale output, and the commands then name these or names
// left out on purpose. Each test takes a Snapshot after its files are written and compares a fresh
// one with it after a run. The first test works through a table of refusals, and the second covers
// a failure that appears only when the result is written.
class ApplyErrorsTest : public AppTest {
protected:
    void SetUp() override {
        // This comes first because it creates dir_, which PathOf needs for every file below.
        AppTest::SetUp();
        Image img = VariedImage(4, 3, 4, 0.0f, 1.0f);
        ASSERT_TRUE(WriteImage(PathOf("in.exr"), img));
        ASSERT_TRUE(WriteImage(PathOf("seq_0001.exr"), img));  // frame 2 is missing
        ASSERT_TRUE(WriteImage(PathOf("full_0001.exr"), img));
        ASSERT_TRUE(WriteImage(PathOf("full_0002.exr"), img));
        ASSERT_TRUE(WriteImage(PathOf("damaged_0001.exr"), img));  // frame 2 is cut short
        // An output already in place lets the snapshot show a command that truncates, replaces or
        // deletes it before failing; its bytes need not be an image.
        WriteFile(PathOf("out.exr"), "the output of an earlier run");
        WriteFile(PathOf("notes.txt"), "not an image at all\n");
        WriteFile(PathOf("fake.exr"), "neither is this, whatever its name says\n");
        // A file whose header reads but whose pixels are cut short.
        const std::string whole = ReadFile(PathOf("in.exr"));
        // The cut is at the end, so the header at the front stays whole. A file shorter than 40
        // bytes would make the subtraction wrap, and substr would then keep all of it.
        WriteFile(PathOf("cut.exr"), whole.substr(0, whole.size() - 40));
        WriteFile(PathOf("damaged_0002.exr"), whole.substr(0, whole.size() - 40));
        WriteFile(PathOf("bad.txs"), "not a scene");
        fs::create_directories(PathOf("folder"));
    }
};

struct BadInput {
    const char* what;
    std::vector<std::string> args;  // after "apply"
    // ErrorSays looks for this anywhere in the line, so a case may give just the beginning of a
    // longer message, as "bad.txs: " does.
    const char* message;            // part of the error, naming the input and the problem
};

TEST_F(ApplyErrorsTest, EachBadInputIsNamedAndTouchesNoFile) {
    // Apart from its one fault a case uses files that exist: --frames 2-1 has both full_ frames.
    // In the two broken sequences frame 1 is sound, so the snapshot also shows that no
    // graded_0001.exr is left behind when frame 2 fails.
    const BadInput cases[] = {
        {"missing input", {"missing.exr", "out.exr"}, "missing.exr: no such file"},
        {"unreadable input", {"fake.exr", "out.exr"}, "fake.exr: not an image file that can be read"},
        {"input of no image format", {"notes.txt", "out.exr"}, "notes.txt: not an image file that can be read"},
        {"input cut short", {"cut.exr", "out.exr"}, "cut.exr: damaged or truncated, cannot read its pixels"},
        {"input is a folder", {"folder", "out.exr"}, "folder: is a folder"},
        {"output format unknown", {"in.exr", "out.xyz"}, "out.xyz: no image format writes files of this name"},
        {"output folder missing", {"in.exr", "nowhere/out.exr"}, "nowhere/out.exr: the folder 'nowhere' does not exist"},
        {"output is a folder", {"in.exr", "folder"}, "folder: is a folder"},
        {"frame missing from a sequence",
         {"seq_####.exr", "graded_####.exr", "--frames", "1-2"},
         "frame 2: seq_0002.exr: no such file"},
        {"damaged frame in a sequence",
         {"damaged_####.exr", "graded_####.exr", "--frames", "1-2"},
         "frame 2: damaged_0002.exr: damaged or truncated, cannot read its pixels"},
        {"sequence without --frames", {"seq_####.exr", "graded_####.exr"}, "seq_####.exr is a sequence pattern"},
        {"--frames without a sequence", {"in.exr", "out.exr", "--frames", "1-2"}, "--frames 1-2: IN and OUT need"},
        {"--frames backwards", {"full_####.exr", "graded_####.exr", "--frames", "2-1"}, "--frames 2-1: expected A-B"},
        {"--map of no kind", {"in.exr", "out.exr", "--map", "red_gain_tex=stripes"}, "--map red_gain_tex=stripes: expected"},
        {"--map with a bad count", {"in.exr", "out.exr", "--map", "red_gain_tex=checker:x"}, "--map red_gain_tex=checker:x"},
        {"--map of a missing file",
         {"in.exr", "out.exr", "--map", "red_gain_tex=bitmap:gone.png"},
         "--map red_gain_tex=bitmap:gone.png: "},
        {"--map of no slot", {"in.exr", "out.exr", "--map", "sparkle=checker"}, "no map slot named 'sparkle'"},
        {"--map without =", {"in.exr", "out.exr", "--map", "checker"}, "--map checker: expected NAME=VALUE"},
        {"--threads 0", {"in.exr", "out.exr", "--threads", "0"}, "--threads 0: expected a count from 1 to 1024"},
        {"--threads of no number", {"in.exr", "out.exr", "--threads", "all"}, "--threads all: expected a count"},
        {"--set of no parameter", {"in.exr", "out.exr", "--set", "warmth=3"}, "no parameter named 'warmth'"},
        {"--set out of range", {"in.exr", "out.exr", "--set", "gamma=0"}, "--set gamma=0: out of range"},
        {"--depth unknown", {"in.exr", "out.exr", "--depth", "int8"}, "--depth int8: expected"},
        {"--scene missing", {"in.exr", "out.exr", "--scene", "none.txs"}, "none.txs: no such file"},
        {"--scene not a scene", {"in.exr", "out.exr", "--scene", "bad.txs"}, "bad.txs: "},
        {"unknown option", {"in.exr", "out.exr", "--fast"}, "unknown option '--fast'"},
        {"one file only", {"in.exr"}, "apply: needs IN and OUT"},
    };
    // One snapshot serves all cases, since none may change the folder. If one does, the cases
    // after it fail as well, so look at the first failure.
    const Snapshot before = Snap(dir_);
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"apply"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(ErrorSays(r, c.message));
        EXPECT_EQ(r.out, "");
        // Comparing inside EXPECT_TRUE keeps the bytes of whole files out of the failure message.
        EXPECT_TRUE(Snap(dir_) == before) << "the folder changed";
    }
}

TEST_F(ApplyErrorsTest, AFailedWriteLeavesTheEarlierOutputAndNoTemporaryFile) {
    // The Radiance format holds three channels only, so writing an RGBA result fails; the check
    // before rendering cannot know that.
    WriteFile(PathOf("out.hdr"), "the output of an earlier run");
    // Taken after out.hdr is written, so the comparison covers both its old bytes and any extra
    // file name in the folder.
    const Snapshot before = Snap(dir_);
    RunResult r = Run({"apply", "in.exr", "out.hdr"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(ErrorSays(r, "out.hdr: cannot write the image"));
    EXPECT_TRUE(Snap(dir_) == before) << "the folder changed";
}

}  // namespace
}  // namespace app_test
