// `tintrix apply --chunk` and `--skip-existing`: a task of an array job renders its own frames
// and a rerun redoes only what is missing or damaged.
#include <sys/stat.h>

#include "tests/app/cli/app_fixture.h"

namespace app_test {
namespace {

using Args = std::vector<std::string>;

// Runs apply on a sequence of ten frames and checks which outputs a run writes and whether their
// bytes are right. SetUp writes the inputs to the folder in and renders the reference to whole;
// the tests render to out, where Rendered lists the frames present and compares them with the
// reference. The skip test also records inode and modification time, since a frame rendered again
// has the same bytes as before.
const Args kGrade{"--set", "hsl_on=1", "--set", "hsl_hue_off=0@0,180@9", "--quiet"};

class ApplyChunkTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        fs::create_directories(PathOf("in"));
        fs::create_directories(PathOf("out"));
        fs::create_directories(PathOf("whole"));
        for (int f = 0; f < 10; ++f) {
            // The last argument changes with the frame, so that an output made from the wrong
            // input can show in the byte comparison.
            Image img = VariedImage(8, 6, 4, 0.0f, 1.0f, static_cast<unsigned>(f + 1));
            img.type = OIIO::TypeDesc::UINT16;
            ASSERT_TRUE(WriteImage(Frame("in", f), img));
        }
        // The reference: every frame rendered by one run.
        RunResult r = Apply("whole", {"--frames", "0-9"});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    std::string Frame(const std::string& folder, int f) const {
        char name[32];
        std::snprintf(name, sizeof name, "/f_%04d.png", f);
        return PathOf(folder) + name;
    }

    RunResult Apply(const std::string& outFolder, const Args& options, const std::string& environment = "") const {
        // The environment text stands unquoted before the program, so it can be assignments such
        // as SLURM_ARRAY_TASK_ID=7 or an env command that removes variables.
        std::string cmd = environment + " " + Program() + " apply " + Quote(PathOf("in/f_####.png")) + " " +
                          Quote(PathOf(outFolder + "/f_####.png"));
        // The hue offset is keyed from 0 at frame 0 to 180 at frame 9. A chunk that counted frames
        // from its own start would therefore give other bytes than the whole run.
        Args all = kGrade;
        all.insert(all.end(), options.begin(), options.end());
        for (const std::string& a : all) cmd += " " + Quote(a);
        return RunCommand(cmd);
    }

    // The frames that have an output, each checked to be the bytes of the run of all frames.
    std::vector<int> Rendered() const {
        std::vector<int> frames;
        for (int f = 0; f < 10; ++f) {
            if (!fs::exists(Frame("out", f))) continue;
            frames.push_back(f);
            EXPECT_EQ(ReadFile(Frame("out", f)), ReadFile(Frame("whole", f))) << "frame " << f;
        }
        return frames;
    }
};

TEST_F(ApplyChunkTest, EachChunkRendersItsFramesAsTheWholeRunDoes) {
    struct Case {
        const char* chunk;
        std::vector<int> frames;
    } cases[] = {{"2/3", {3, 4, 5}}, {"1/3", {0, 1, 2}}, {"3/3", {6, 7, 8, 9}}, {"10/10", {9}}, {"1/1", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}};
    // The expected parts are cut at 10 * i / N rounded down. For N = 3 the cuts are 0, 3, 6 and
    // 10, so the last part takes the extra frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        // Frames left by the case before would be counted by Rendered.
        fs::remove_all(PathOf("out"));
        fs::create_directories(PathOf("out"));
        RunResult r = Apply("out", {"--frames", "0-9", "--chunk", c.chunk});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Rendered(), c.frames);
    }
}

TEST_F(ApplyChunkTest, TheSlurmChunkComesFromTheArrayTask) {
    const std::string task = "SLURM_ARRAY_TASK_ID=7 SLURM_ARRAY_TASK_MIN=6 SLURM_ARRAY_TASK_MAX=8";
    // Tasks 6 to 8 make three parts and task 7 is the second, so the frames are those of 2/3.
    RunResult r = Apply("out", {"--frames", "0-9", "--chunk", "slurm"}, task);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Rendered(), (std::vector<int>{3, 4, 5}));
}

TEST_F(ApplyChunkTest, AnEmptyChunkWritesNothingAndSucceeds) {
    // Two frames in three parts are cut at 0, 0, 1 and 2, which leaves the first part empty.
    RunResult r = Apply("out", {"--frames", "4-5", "--chunk", "1/3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Rendered().empty());
    // Its settings are checked all the same.
    r = Apply("out", {"--frames", "4-5", "--chunk", "1/3", "--set", "gamma=20"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(ErrorSays(r, "gamma=20"));
}

TEST_F(ApplyChunkTest, ChunkErrorsChangeNothing) {
    struct Case {
        Args options;
        const char* environment;
        const char* message;
    } cases[] = {
        {{"--frames", "0-9", "--chunk", "slurm"}, "env -u SLURM_ARRAY_TASK_ID -u SLURM_JOB_ID",
         "--chunk slurm: not running in a Slurm array job"},
        {{"--frames", "0-9", "--chunk", "4/3"}, "", "--chunk 4/3: expected I/N"},
        {{"--frames", "0-9", "--chunk"}, "", "--chunk: needs a value"},
    };
    const Snapshot before = Snap(dir_);
    // The slurm case removes the variables with env -u, so it holds even when the tests themselves
    // run inside a Slurm job.
    for (const Case& c : cases) {
        RunResult r = Apply("out", c.options, c.environment);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(ErrorSays(r, c.message));
    }
    RunResult r = RunCommand(Program() + " apply " + Quote(PathOf("in/f_0001.png")) + " one.png --chunk 1/2");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(ErrorSays(r, "--chunk 1/2: needs --frames A-B"));
    EXPECT_EQ(Snap(dir_), before);
}

struct FileIdentity {
    ino_t inode = 0;
    long long modified = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& path) {
    struct stat st {};
    // A missing file gives zeros, so a frame that was gone before and is there afterwards compares
    // as changed.
    if (stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

TEST_F(ApplyChunkTest, SkipExistingRedoesOnlyMissingAndDamagedOutputs) {
    ASSERT_EQ(Apply("out", {"--frames", "0-9"}).status, 0);
    // Frame 2 is gone, 4 was cut off mid-write, 5 just before its end chunk, 6 is not an image at
    // all, 8 is an empty file.
    fs::remove(Frame("out", 2));
    const std::string whole4 = ReadFile(Frame("out", 4));
    WriteFile(Frame("out", 4), whole4.substr(0, whole4.size() / 2));
    const std::string whole5 = ReadFile(Frame("out", 5));
    // A PNG's end chunk is 12 bytes: length, type and checksum of 4 bytes each, with no data. The
    // pixel data stays whole, so the damage shows only at the very end of the file.
    WriteFile(Frame("out", 5), whole5.substr(0, whole5.size() - 12));
    WriteFile(Frame("out", 6), "not a picture");
    WriteFile(Frame("out", 8), "");
    std::vector<FileIdentity> before;
    for (int f = 0; f < 10; ++f) before.push_back(IdentityOf(Frame("out", f)));

    RunResult r = Apply("out", {"--frames", "0-9", "--skip-existing"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Rendered().size(), 10u);
    for (int f = 0; f < 10; ++f) {
        const bool redone = f == 2 || f == 4 || f == 5 || f == 6 || f == 8;
        // The writer renames a new file into place, so a rendered frame is a new file.
        EXPECT_EQ(IdentityOf(Frame("out", f)) == before[f], !redone) << "frame " << f;
    }

    // With everything complete there is nothing to do, and a chunk skips within itself.
    for (int f = 0; f < 10; ++f) before[f] = IdentityOf(Frame("out", f));
    r = Apply("out", {"--frames", "0-9", "--skip-existing"});
    ASSERT_EQ(r.status, 0) << r.err;
    fs::remove(Frame("out", 7));
    // Part 3/3 holds frames 6 to 9, so the missing frame 7 falls within it and the other three
    // must be left alone.
    r = Apply("out", {"--frames", "0-9", "--chunk", "3/3", "--skip-existing"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int f = 0; f < 10; ++f) {
        if (f == 7) continue;
        EXPECT_EQ(IdentityOf(Frame("out", f)), before[f]) << "frame " << f;
    }
    EXPECT_EQ(Rendered().size(), 10u);
}

// A complete image is kept only where it is what this run would write there: of the format its name
// is written in and of the size of its input. An EXR or TIFF under a .png name, or a PNG of another
// size, is redone.
TEST_F(ApplyChunkTest, SkipExistingKeepsOnlyAnOutputOfItsNamesFormatAndItsInputsSize) {
    ASSERT_EQ(Apply("out", {"--frames", "0-9"}).status, 0);
    const struct {
        int frame;
        const char* what;
        const char* ext;  // the format it is written in, by a name of that type
        int width, height;
    } strangers[] = {
        {1, "an OpenEXR file of the right size", "exr", 8, 6},
        {3, "a TIFF file of the right size", "tif", 8, 6},
        {5, "a PNG file one pixel wider", "png", 9, 6},
        {7, "a PNG file of the input's size turned", "png", 6, 8},
    };
    for (const auto& s : strangers) {
        Image img = VariedImage(s.width, s.height, 4, 0.0f, 1.0f, 99);
        img.type = OIIO::TypeDesc::UINT16;
        const std::string made = PathOf(std::string("made.") + s.ext);
        ASSERT_TRUE(WriteImage(made, img)) << s.what;
        fs::rename(made, Frame("out", s.frame));
    }
    std::vector<FileIdentity> before;
    for (int f = 0; f < 10; ++f) before.push_back(IdentityOf(Frame("out", f)));

    RunResult r = Apply("out", {"--frames", "0-9", "--skip-existing"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Rendered().size(), 10u) << "each output is the bytes of the run of all frames";
    for (int f = 0; f < 10; ++f) {
        const bool redone = f == 1 || f == 3 || f == 5 || f == 7;
        EXPECT_EQ(IdentityOf(Frame("out", f)) == before[f], !redone) << "frame " << f;
    }
}

TEST_F(ApplyChunkTest, TheSummarySaysWhatWasLeftAlone) {
    ASSERT_EQ(Apply("out", {"--frames", "0-9", "--chunk", "1/2"}).status, 0);
    // Run without kGrade, whose --quiet is not wanted where the summary is read. The five frames
    // made with kGrade still count as complete, although this run's settings differ.
    RunResult r = RunCommand(Program() + " apply " + Quote(PathOf("in/f_####.png")) + " " + Quote(PathOf("out/f_####.png")) +
                             " --frames 0-9 --skip-existing");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("wrote 5 frames"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("left 5 complete outputs as they were"), std::string::npos) << r.out;
    r = RunCommand(Program() + " apply " + Quote(PathOf("in/f_####.png")) + " " + Quote(PathOf("out/f_####.png")) +
                   " --frames 0-9 --skip-existing");
    EXPECT_EQ(r.out, "nothing to render: all 10 outputs are complete\n");
}

}  // namespace
}  // namespace app_test
