// apply over time and on pipes: a still graded at a frame, a still made a sequence, frame lists,
// standard input and output, depths a format cannot hold, and PNG colour chunks kept as they were.
#include "tests/app/cli/app_fixture.h"

#include <algorithm>

namespace app_test {
namespace {

using Args = std::vector<std::string>;

// An animated grade: a hue turn and a red gain keyed over ten frames.
const Args kAnimated = {"--set", "hsv_on=1", "--set", "hsv_hue_off=0@0,90@10", "--set", "rgba_on=1",
                        "--set", "red_gain=100@0,150@10"};

// Takes `a` by value, so the caller's list is left as it was. The order is kept, `a` first and `b`
// after it, which lets the verb and its paths come ahead of the grade's options.
Args Concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs apply and Eval with the same grade, time and image, and compares the pixels they give. The
// times cover a key itself (0 and 10), a fraction of a frame (3.5) and a time past the last key
// (12).
TEST_F(AppTest, ApplyAtATimeGivesWhatEvalGivesAtThatTime) {
    // The range reaches below 0 and above 1, so that a clamp in only one of the two paths would
    // show.
    const Image in = VariedImage(7, 5, 4, -0.1f, 1.2f);
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), in));
    for (const std::string time : {"0", "3.5", "10", "12"}) {
        SCOPED_TRACE(time);
        // Float output keeps the graded values from being rounded to a narrower depth before they
        // are compared.
        RunResult r = Run(Concat({"apply", "in.exr", "out.exr", "--depth", "float", "--quiet", "--time", time}, kAnimated));
        ASSERT_EQ(r.status, 0) << r.err;
        Image out;
        ASSERT_TRUE(ReadImage(PathOf("out.exr"), out));
        ExpectPixelsAre(out, Eval(Concat(kAnimated, {"--time", time}), in), "apply --time " + time);
    }
}

// The list 2,4-6x2 stands for frames 2, 4 and 6. Each file of the sequence must equal, byte for
// byte, a still graded with --time at that frame.
TEST_F(AppTest, AStillGradedOverAFrameListIsEachFrameAtItsTime) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(6, 4, 4, 0.0f, 1.0f)));
    RunResult seq = Run(Concat({"apply", "in.exr", "seq_####.exr", "--frames", "2,4-6x2"}, kAnimated));
    ASSERT_EQ(seq.status, 0) << seq.err;
    // rfind with position 0 matches only at the very start, so the comparison with 0 means "begins
    // with"; the rest of the summary is left open.
    EXPECT_EQ(seq.out.rfind("wrote 3 frames seq_####.exr", 0), 0u) << seq.out;
    for (const char* frame : {"2", "4", "6"}) {
        SCOPED_TRACE(frame);
        // still.exr is written over in each round, so the comparison below has to follow this run
        // directly. The ASSERT stops the test if the run fails, before an older still could be
        // compared.
        ASSERT_EQ(Run(Concat({"apply", "in.exr", "still.exr", "--quiet", "--time", frame}, kAnimated)).status, 0);
        EXPECT_EQ(ReadFile(PathOf(std::string("seq_000") + frame + ".exr")), ReadFile(PathOf("still.exr")));
    }
    // Frame 3 lies between the two items of the list, and frame 5 is stepped over by x2; neither
    // may leave a file.
    EXPECT_FALSE(fs::exists(PathOf("seq_0003.exr")));
    EXPECT_FALSE(fs::exists(PathOf("seq_0005.exr")));
    // Keyed frames differ: the grade is animated.
    EXPECT_NE(ReadFile(PathOf("seq_0002.exr")), ReadFile(PathOf("seq_0006.exr")));
}

// With an offset of N, output frame F is graded at F - N but still named by F: with 1000,
// plate_1003.exr must hold the bytes of scene_0003.exr, which was graded without an offset.
TEST_F(AppTest, AFrameOffsetGradesFrameFAtTheScenesFrameFMinusN) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(6, 4, 4, 0.0f, 1.0f)));
    ASSERT_EQ(Run(Concat({"apply", "in.exr", "scene_####.exr", "--frames", "3-5", "--quiet"}, kAnimated)).status, 0);
    RunResult shifted = Run(Concat({"apply", "in.exr", "plate_####.exr", "--frames", "1003-1005", "--quiet",
                                    "--frame-offset", "1000"}, kAnimated));
    ASSERT_EQ(shifted.status, 0) << shifted.err;
    // --quiet is no reason for this to be empty, since the note about frames outside the keys is
    // printed even with it. Frames 1003-1005 must therefore be held against the keys as 3-5, not
    // by their own numbers.
    EXPECT_EQ(shifted.err, "") << "frames inside the keys need no note";
    for (int f = 3; f <= 5; ++f)
        EXPECT_EQ(ReadFile(PathOf("plate_100" + std::to_string(f) + ".exr")), ReadFile(PathOf("scene_000" + std::to_string(f) + ".exr")))
            << "frame " << f;
    // A still's --time is a frame of the same numbering, and so is preview's.
    ASSERT_EQ(Run(Concat({"apply", "in.exr", "still.exr", "--quiet", "--time", "1004", "--frame-offset", "1000"}, kAnimated)).status, 0);
    EXPECT_EQ(ReadFile(PathOf("still.exr")), ReadFile(PathOf("scene_0004.exr")));
    // Preview has no input image, so its two pictures can differ only by the time: 1004 less 1000
    // must render as 4 does.
    ASSERT_EQ(Run(Concat({"preview", "p1.png", "--size", "16", "--time", "1004", "--frame-offset", "1000"}, kAnimated)).status, 0);
    ASSERT_EQ(Run(Concat({"preview", "p2.png", "--size", "16", "--time", "4"}, kAnimated)).status, 0);
    EXPECT_EQ(ReadFile(PathOf("p1.png")), ReadFile(PathOf("p2.png")));
    // One value is no number and one is a fraction. The third is a whole number but too large, and
    // gets the same message.
    for (const char* bad : {"x", "1.5", "20000000"}) {
        RunResult r = Run(Concat({"apply", "in.exr", "o_####.exr", "--frames", "1-2", "--frame-offset", bad}, kAnimated));
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(ErrorSays(r, std::string("--frame-offset ") + bad + ": expected a whole number of frames"));
    }
}

// A note is due only if the whole list lies on one side of the keys. The cases also fix that an
// offset is taken off first (1001-1024 less 1000 is 1-24, which reaches the keys at 0 to 10), that
// 3,1,2 is reported as the span 1-3, and that --quiet does not silence the note.
TEST_F(AppTest, FramesThatAllLieOutsideTheKeysAreNotedOnce) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(4, 3, 3, 0.0f, 1.0f)));
    // The last key is at a fraction of a frame, so the note has to print 200.5 without rounding
    // it.
    const Args keyedLate = {"--set", "hsv_on=1", "--set", "hsv_hue_off=0@100,90@200.5"};
    const struct {
        Args args;
        std::string note;  // empty: none
    } cases[] = {
        {Concat({"--frames", "1001-1024"}, kAnimated),
         "tintrix: frames 1001-1024 all lie after the last key, frame 10: the grade does not change over them\n"},
        {Concat({"--frames", "1001-1024", "--frame-offset", "1000"}, kAnimated), ""},
        {Concat({"--frames", "3,1,2"}, keyedLate),
         "tintrix: frames 1-3 all lie before the first key, frame 100: the grade does not change over them\n"},
        {Concat({"--frames", "300-302", "--quiet"}, keyedLate),
         "tintrix: frames 300-302 all lie after the last key, frame 200.5: the grade does not change over them\n"},
        {Concat({"--frames", "150-152"}, keyedLate), ""},
        {{"--frames", "1001-1003", "--set", "gamma=2"}, ""},  // nothing keyed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        RunResult r = Run(Concat({"apply", "in.exr", "o_####.exr"}, c.args));
        ASSERT_EQ(r.status, 0) << r.err;
        // The whole of standard error is compared, so a note given twice, or once for each frame,
        // fails as well. An empty note demands that nothing is printed.
        EXPECT_EQ(r.err, c.note);
    }
}

TEST_F(AppTest, FrameListsPickTheFramesOfASequence) {
    const struct {
        const char* list;
        std::vector<int> written;
    } cases[] = {
        {"1-10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"1-10x3", {1, 4, 7, 10}},
        {"9,1,5", {9, 1, 5}},
        {"2-3,7,10-12x2", {2, 3, 7, 10, 12}},
        {"4", {4}},
    };
    // Adding 1000 and dropping the first digit pads a number to three places: 7 becomes 1007, then
    // 007. Inputs 0 to 12 exist, so a run that took every file instead of those listed would write
    // too many.
    for (int f = 0; f <= 12; ++f)
        ASSERT_TRUE(WriteImage(PathOf("in_" + std::to_string(1000 + f).substr(1) + ".exr"), VariedImage(2, 2, 3, 0, 1, f)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        // Made anew for each list and removed at the end of the round, so the files found are
        // those of this run alone.
        fs::create_directories(PathOf("out"));
        RunResult r = Run({"apply", "in_###.exr", "out/o_###.exr", "--frames", c.list});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> expected, found;
        for (int f : c.written) expected.push_back("o_" + std::to_string(1000 + f).substr(1) + ".exr");
        for (const auto& e : fs::directory_iterator(PathOf("out"))) found.push_back(e.path().filename().string());
        // A directory is walked in no particular order, and a list such as 9,1,5 is not ascending,
        // so both sides are sorted. Comparing whole lists then catches a frame too many as well as
        // one missing.
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
        // One frame of a pattern is reported by the file it wrote.
        if (c.written.size() == 1) {
            EXPECT_EQ(r.out.rfind("wrote out/o_004.exr (", 0), 0u) << r.out;
        }
        fs::remove_all(PathOf("out"));
    }
}

TEST_F(AppTest, ABadFrameListOrTimeIsRefusedBeforeAnythingIsWritten) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(2, 2, 3, 0.0f, 1.0f)));
    // `says` is a fragment of the message, not all of it. The cases include a step of zero, a
    // frame repeated outright or through a range (2 lies in 1-4), a range that runs backwards, an
    // empty item, and a step on a single frame.
    const struct {
        Args args;
        const char* says;
    } cases[] = {
        {{"--frames", "1-10x0"}, "--frames 1-10x0: expected A-B, A-BxN"},
        {{"--frames", "3,3"}, "--frames 3,3: frame 3 is given twice"},
        {{"--frames", "1-4,2"}, "frame 2 is given twice"},
        {{"--frames", "5-1"}, "--frames 5-1: expected"},
        {{"--frames", "1,,2"}, "--frames 1,,2: expected"},
        {{"--frames", "4x2"}, "--frames 4x2: expected"},
        {{"--frames", "-3"}, "--frames -3: expected"},
        {{"--frames", "1-3", "--time", "2"}, "--time 2: each frame of --frames is rendered at its own time"},
    };
    // Taken once the input exists and compared after the last case, so a file left by any of the
    // refused runs shows.
    const Snapshot before = Snap(dir_);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        RunResult r = Run(Concat({"apply", "in.exr", "o_####.exr"}, c.args));
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(ErrorSays(r, c.says));
    }
    RunResult r = Run({"apply", "in.exr", "o.exr", "--time", "soon"});
    EXPECT_TRUE(ErrorSays(r, "--time soon: not a time in frames"));
    EXPECT_TRUE(Snap(dir_) == before) << "the folder changed";
}

// A scene's time is a 32-bit count of ticks, 160 a frame: frames from -13421772 to 13421772. A time
// or frame moved past them by --frame-offset is refused, not wrapped round to a time before the
// first key; up to them, it grades as any time after the last key.
TEST_F(AppTest, ASceneTimeBeyondWhatItsTicksHoldIsRefused) {
    Image in = VariedImage(3, 2, 4, 0.0f, 1.0f);
    // Eight-bit pixels, set before the image is written as a PNG.
    in.type = OIIO::TypeDesc::UINT8;
    ASSERT_TRUE(WriteImage(PathOf("in.png"), in));
    const Args keyed = {"--set", "gamma=1@0,2@10"};
    // The reference commands grade at frame 10, the last key, and both write expected.png. Each
    // accepted case is compared with the one that matches its verb.
    const Args apply = {"apply", "in.png", "expected.png", "--time", "10"},
               preview = {"preview", "expected.png", "--size", "4", "--time", "10"};
    // The limit follows from the ticks: 13421772 x 160 is 2147483520, which a signed 32-bit count
    // holds, while 13421773 x 160 is 2147483680, which is over 2147483647. With an offset of
    // -10000000, --time 3421772 is therefore the last one graded, and in --frames 3421771-3421773
    // it is the last frame that is refused.
    const struct {
        Args args;
        const char* says;  // empty: graded as after the last key, as `like` grades at frame 10
        Args like;
    } cases[] = {
        {{"apply", "in.png", "out.png", "--time", "10000000", "--frame-offset", "-10000000"},
         "--time 10000000: with --frame-offset -10000000 it is the scene's frame 20000000, outside", {}},
        {{"apply", "in.png", "out.png", "--time", "3421774", "--frame-offset", "-10000000"},
         "--time 3421774: with --frame-offset -10000000 it is the scene's frame 13421774, outside the scene's frames "
         "-13421772 to 13421772", {}},
        {{"apply", "in.png", "out.png", "--time", "-10000000", "--frame-offset", "10000000"},
         "--time -10000000: with --frame-offset 10000000 it is the scene's frame -20000000, outside", {}},
        {{"apply", "in.png", "o_####.png", "--frames", "3421771-3421773", "--frame-offset", "-10000000"},
         "--frames 3421771-3421773: with --frame-offset -10000000 frame 3421773 is the scene's frame 13421773, outside", {}},
        {{"apply", "in.png", "o_####.png", "--frames", "9999999,1", "--frame-offset", "-10000000", "--chunk", "2/2"},
         "--frames 9999999,1: with --frame-offset -10000000 frame 9999999 is the scene's frame 19999999, outside", {}},
        {{"preview", "out.png", "--size", "4", "--time", "10000000", "--frame-offset", "-10000000"},
         "--time 10000000: with --frame-offset -10000000 it is the scene's frame 20000000, outside", {}},
        {{"apply", "in.png", "out.png", "--time", "3421772", "--frame-offset", "-10000000"}, "", apply},
        {{"apply", "in.png", "o_####.png", "--frames", "3421771-3421772", "--frame-offset", "-10000000"}, "", apply},
        {{"preview", "out.png", "--size", "4", "--time", "3421772", "--frame-offset", "-10000000"}, "", preview},
    };
    // The two ends of the animation must look different. Otherwise a time that wrapped round to
    // before the first key would give the same picture as one after the last key, and the accepted
    // cases would prove nothing.
    ASSERT_EQ(Run(Concat({"apply", "in.png", "last.png", "--time", "10"}, keyed)).status, 0);
    ASSERT_EQ(Run(Concat({"apply", "in.png", "first.png", "--time", "0"}, keyed)).status, 0);
    ASSERT_NE(ReadFile(PathOf("last.png")), ReadFile(PathOf("first.png"))) << "the grade is animated";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Taken afresh for each case, because an accepted case writes expected.png and so changes
        // the folder.
        const Snapshot before = Snap(dir_);
        RunResult r = Run(Concat(c.args, keyed));
        // An empty `says` marks a case that must be accepted; the others end at the `continue`.
        if (*c.says) {
            EXPECT_EQ(r.status, 2);
            EXPECT_TRUE(ErrorSays(r, c.says));
            EXPECT_TRUE(Snap(dir_) == before) << "the folder changed";
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(Run(Concat(c.like, keyed)).status, 0);
        int compared = 0;
        // The names an accepted case can write: out.png for a still or a preview, the numbered two
        // for the sequence, whose seven-digit frames outgrow the four # signs. Each file is
        // removed once compared, so that the next case cannot pass on a leftover.
        for (const std::string out : {"out.png", "o_3421771.png", "o_3421772.png"})
            if (fs::exists(PathOf(out))) {
                EXPECT_EQ(ReadFile(PathOf(out)), ReadFile(PathOf("expected.png"))) << out;
                fs::remove(PathOf(out));
                ++compared;
            }
        // Files that are absent are skipped above, so without this count a run that wrote nothing
        // would pass.
        EXPECT_GT(compared, 0) << "nothing was written";
    }
}

// Compares four routes for each pair of formats: file to file, file to pipe, pipe to file and pipe
// to pipe. Runs that share the same kind of input must agree to the byte, whichever way the image
// leaves.
TEST_F(AppTest, AnImageThroughStandardInputAndOutputHasTheBytesOfTheFiles) {
    ASSERT_TRUE(WriteImage(PathOf("in.png"), VariedImage(9, 7, 4, 0.0f, 1.0f)));
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(9, 7, 3, -0.5f, 2.0f)));
    std::string grade;
    // These commands are single strings with redirections in them, so each argument of the grade
    // is quoted.
    for (const std::string& a : kAnimated) grade += " " + Quote(a);
    const struct {
        std::string in, ext;
    } cases[] = {{"in.png", "png"}, {"in.exr", "exr"}, {"in.exr", "tif"}, {"in.png", "exr"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in + " to " + c.ext);
        const std::string apply = Program() + " apply" + grade;
        ASSERT_EQ(RunCommand(apply + " --quiet " + c.in + " file." + c.ext).status, 0);
        const std::string file = ReadFile(PathOf("file." + c.ext));
        // Run without --quiet, so that there is a summary to look for; it has to stay off standard
        // output, which here is the image itself.
        RunResult toPipe = RunCommand(apply + " --format " + c.ext + " " + c.in + " -");
        ASSERT_EQ(toPipe.status, 0) << toPipe.err;
        EXPECT_TRUE(toPipe.out == file) << "standard output holds other bytes than the file";
        // The summary goes where the image does not.
        EXPECT_EQ(toPipe.err.rfind("wrote standard output (9x7 ", 0), 0u) << toPipe.err;

        // From a pipe there is no file to date an output by (TIFF, OpenEXR): both ways the same.
        ASSERT_EQ(RunCommand(apply + " --quiet - piped." + c.ext + " <" + c.in).status, 0);
        RunResult bothPipes = RunCommand(apply + " --format " + c.ext + " - - <" + c.in);
        ASSERT_EQ(bothPipes.status, 0) << bothPipes.err;
        EXPECT_TRUE(bothPipes.out == ReadFile(PathOf("piped." + c.ext)));
        // For a PNG the bytes must not depend on how the input arrived either, so the piped result
        // is also held against the plain file.
        if (c.ext == "png") {
            EXPECT_TRUE(bothPipes.out == file);
        }
        // For the other formats, bytes may differ between file and piped input because of the
        // date, so across those two routes only the pixels are compared.
        Image fromFile, fromPipe;
        ASSERT_TRUE(ReadImage(PathOf("file." + c.ext), fromFile));
        ASSERT_TRUE(ReadImage(PathOf("piped." + c.ext), fromPipe));
        EXPECT_EQ(fromFile.pixels, fromPipe.pixels);
    }
}

// Each command is refused with status 2, whether the fault lies in the options, the format or the
// data that comes in. /dev/null serves as an input that ends at once, notes.txt as one that holds
// something other than an image.
TEST_F(AppTest, PipesRefuseWhatTheyCannotCarry) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(2, 2, 3, 0.0f, 1.0f)));
    WriteFile(PathOf("notes.txt"), "not an image");
    const struct {
        std::string command;
        const char* says;
    } cases[] = {
        {" apply in.exr -", "OUT - (standard output) needs --format EXT"},
        {" apply in.exr out.exr --format png", "--format png: only for OUT - (standard output)"},
        {" apply in.exr - --format xyz", "xyz"},
        {" apply - out.exr </dev/null", "standard input: is empty"},
        {" apply - out.exr <notes.txt", "standard input: not an image file that can be read"},
        {" apply - o_####.exr --frames 1-2 <in.exr", "--frames 1-2: a sequence cannot come from or go to a pipe"},
        {" apply in.exr - --format png --depth float", "standard output: --depth float: a png file cannot hold float"},
    };
    const Snapshot before = Snap(dir_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        RunResult r = RunCommand(Program() + c.command);
        EXPECT_EQ(r.status, 2);
        // Whoever reads the pipe would take anything here for image data, so a refused run must
        // leave standard output empty and speak only on standard error.
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(ErrorSays(r, c.says));
    }
    EXPECT_TRUE(Snap(dir_) == before) << "the folder changed";
}

TEST_F(AppTest, ADepthTheFormatCannotHoldIsRefusedNamingTheDepthsItHolds) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(2, 2, 3, 0.0f, 1.0f)));
    const struct {
        const char* out;
        const char* depth;
        const char* says;  // empty: written
    } cases[] = {
        {"out.png", "float", "out.png: --depth float: a png file cannot hold float pixels; it holds uint8 or uint16"},
        {"out.png", "half", "it holds uint8 or uint16"},
        {"out.jpg", "uint16", "a jpeg file cannot hold uint16 pixels; it holds uint8"},
        {"out.png", "uint16", ""},
        {"out.exr", "half", ""},
        {"out.tif", "float", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.out) + " " + c.depth);
        // Several cases share out.png. Removing it first makes the check for its absence, or the
        // image read back, speak of this run only.
        fs::remove(PathOf(c.out));
        RunResult r = Run({"apply", "in.exr", c.out, "--depth", c.depth, "--quiet"});
        if (*c.says) {
            EXPECT_EQ(r.status, 2);
            EXPECT_TRUE(ErrorSays(r, c.says));
            EXPECT_FALSE(fs::exists(PathOf(c.out)));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        Image out;
        ASSERT_TRUE(ReadImage(PathOf(c.out), out));
        // The image library's names for pixel types are spelled as --depth spells them, so the
        // type read back can be compared with the option as text.
        EXPECT_EQ(std::string(out.type.c_str()), c.depth);
    }
}

// The chunk types of a PNG file, in order.
std::vector<std::string> PngChunks(const std::string& bytes) {
    std::vector<std::string> types;
    // Starts at 8, past the PNG signature. A chunk needs at least 8 more bytes, its length and its
    // type, to be listed.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        // Goes through unsigned char because a plain char may be signed: a byte of 0x80 or more
        // would otherwise spread ones into the upper bits of the length.
        const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
        const std::uint32_t length = (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
        types.push_back(bytes.substr(at + 4, 4));
        // A chunk is its data plus 12 bytes: length, type and CRC at 4 each. IHDR has 13 bytes of
        // data, so the chunk after it starts at 8 + 25 = 33.
        at += 12 + length;
    }
    return types;
}

bool HasChunk(const std::vector<std::string>& chunks, const std::string& type) {
    return std::find(chunks.begin(), chunks.end(), type) != chunks.end();
}

TEST_F(AppTest, APngOutputKeepsTheColourChunksOfItsInputAndAddsNone) {
    ASSERT_TRUE(WriteImage(PathOf("plain.png"), VariedImage(8, 8, 4, 0.0f, 1.0f)));
    const auto plainChunks = PngChunks(ReadFile(PathOf("plain.png")));
    // The input has to be free of gAMA to begin with, or finding it in the output would not show
    // that apply had added it.
    ASSERT_FALSE(HasChunk(plainChunks, "gAMA"));
    ASSERT_EQ(Run({"apply", "plain.png", "out.png", "--quiet"}).status, 0);
    const auto outChunks = PngChunks(ReadFile(PathOf("out.png")));
    for (const char* colour : {"gAMA", "sRGB", "cHRM", "iCCP"}) EXPECT_FALSE(HasChunk(outChunks, colour)) << colour;
    // The defaults change nothing, so the library reads the two files alike, semi-transparent
    // pixels included, when it associates alpha as it does by default.
    auto readAssociated = [](const std::string& path) {
        auto in = OIIO::ImageInput::open(path);
        std::vector<float> px(in->spec().image_pixels() * in->spec().nchannels);
        in->read_image(0, 0, 0, in->spec().nchannels, OIIO::TypeDesc::FLOAT, px.data());
        return px;
    };
    EXPECT_EQ(readAssociated(PathOf("plain.png")), readAssociated(PathOf("out.png")));

    // A gamma the input names is kept.
    OIIO::ImageSpec spec(4, 4, 3, OIIO::TypeDesc::UINT8);
    // This colour space leads the PNG writer to store a gAMA chunk; the ASSERT on gammaBytes makes
    // sure of it before apply is run.
    spec.attribute("oiio:ColorSpace", "GammaCorrected1.8");
    std::vector<unsigned char> grey(4 * 4 * 3, 100);
    auto out = OIIO::ImageOutput::create(PathOf("gamma.png"));
    // The file is complete only after close, so all three calls must succeed before it is read
    // back.
    ASSERT_TRUE(out->open(PathOf("gamma.png"), spec) && out->write_image(OIIO::TypeDesc::UINT8, grey.data()) && out->close());
    const std::string gammaBytes = ReadFile(PathOf("gamma.png"));
    ASSERT_TRUE(HasChunk(PngChunks(gammaBytes), "gAMA"));
    ASSERT_EQ(Run({"apply", "gamma.png", "gamma_out.png", "--quiet"}).status, 0);
    const std::string outBytes = ReadFile(PathOf("gamma_out.png"));
    EXPECT_TRUE(HasChunk(PngChunks(outBytes), "gAMA"));
    // The four bytes after the chunk's type are its whole data, the gamma as an integer. They are
    // compared raw, so even a small rounding on the way through apply would fail.
    auto gammaOf = [](const std::string& bytes) { return bytes.substr(bytes.find("gAMA") + 4, 4); };
    EXPECT_EQ(gammaOf(outBytes), gammaOf(gammaBytes));
}

// The smallest ICC profile the PNG writer takes: a display profile's header (RGB, XYZ, the D50
// illuminant) and an empty tag table.
std::vector<unsigned char> MinimalIccProfile() {
    // 132 bytes are the 128 of an ICC header and a 4-byte count of tags. Everything starts as
    // zero, so the count already says that the table is empty.
    std::vector<unsigned char> p(132, 0);
    // ICC numbers are big-endian, whatever the machine: the shifts are 24, 16, 8 and 0, so 132 is
    // stored as 00 00 00 84.
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
    };
    auto tag = [&](std::size_t at, const char* four) { std::memcpy(&p[at], four, 4); };
    // The profile's own size, which must stay equal to the length of the vector above.
    put(0, 132);
    put(8, 0x02100000);
    tag(12, "mntr");
    tag(16, "RGB ");
    tag(20, "XYZ ");
    tag(36, "acsp");
    // The illuminant's X, Y and Z as fixed-point numbers with 16 fractional bits: 0xF6D6 is 63190
    // / 65536, about 0.9642, then 1.0, and 0xD32D is about 0.8249.
    put(68, 0x0000F6D6);
    put(72, 0x00010000);
    put(76, 0x0000D32D);
    return p;
}

// A PNG whose colour is described by a profile must not come out with a second description beside
// it. The grade changes the gamma of the pixels, which must not turn into a gAMA chunk either.
TEST_F(AppTest, AnIccTaggedPngGainsNoGammaOrChromaticities) {
    const std::vector<unsigned char> profile = MinimalIccProfile();
    OIIO::ImageSpec spec(4, 4, 3, OIIO::TypeDesc::UINT8);
    // The type is an array of bytes as long as the profile; a plain UINT8 would describe a single
    // byte.
    spec.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, static_cast<int>(profile.size())), profile.data());
    std::vector<unsigned char> pixels(4 * 4 * 3, 90);
    auto out = OIIO::ImageOutput::create(PathOf("tagged.png"));
    ASSERT_TRUE(out->open(PathOf("tagged.png"), spec) && out->write_image(OIIO::TypeDesc::UINT8, pixels.data()) &&
                out->close());
    const auto inChunks = PngChunks(ReadFile(PathOf("tagged.png")));
    // Shows that the writer accepted the profile. Had it been dropped, the test would be running
    // on an untagged file.
    ASSERT_TRUE(HasChunk(inChunks, "iCCP"));
    for (const char* colour : {"gAMA", "cHRM", "sRGB"}) ASSERT_FALSE(HasChunk(inChunks, colour)) << colour;
    ASSERT_EQ(Run({"apply", "tagged.png", "out.png", "--quiet", "--set", "gamma=1.5"}).status, 0);
    const auto outChunks = PngChunks(ReadFile(PathOf("out.png")));
    for (const char* colour : {"gAMA", "cHRM", "sRGB"}) EXPECT_FALSE(HasChunk(outChunks, colour)) << colour;
    // The profile travels as every attribute does, where the image library reads it from a PNG.
    auto in = OIIO::ImageInput::open(PathOf("tagged.png"));
    ASSERT_TRUE(in);
    // Whether the profile can reach apply at all depends on the library's PNG reader, so keeping
    // it is demanded only where the reader reports it. The absence of the other three chunks is
    // checked in either case.
    if (in->spec().find_attribute("ICCProfile")) {
        EXPECT_TRUE(HasChunk(outChunks, "iCCP")) << "the profile is kept";
    }
}

}  // namespace
}  // namespace app_test
