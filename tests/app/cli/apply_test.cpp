// `tintrix apply` on small images made here: what comes out is what the map gives, pixel for pixel.
#include <limits>
#include <thread>

#include "tests/app/cli/app_fixture.h"

namespace app_test {
namespace {

using Args = std::vector<std::string>;

// Small generated images go through tintrix apply, and the files it writes are read back and held
// against a reference with no tolerance. The reference is the stored input for default settings,
// the answer of tintrix eval under a grade, or the bytes of another apply run when only the
// threads differ. A grade is a plain list of command-line arguments, so the same list can be
// joined by Concat to apply, eval or scene new. The last two tests look at the printed report
// instead of the pixels.
Args Concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ApplyTest : public AppTest {
protected:
    // Applies `settings` to `in`, writing `out`, and reads the result.
    Image Apply(const std::string& in, const std::string& out, const Args& settings) {
        RunResult r = Run(Concat({"apply", in, out, "--quiet"}, settings));
        // A function that returns an Image cannot use the ASSERT macros, so a failed run carries
        // on and may return an image with no pixels. Callers therefore assert the channel count
        // before they compare pixels.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "") << "--quiet prints nothing";
        Image img;
        EXPECT_TRUE(ReadImage(PathOf(out), img)) << out;
        return img;
    }
};

struct FormatCase {
    const char* name;  // file name, whose extension picks the format
    OIIO::TypeDesc type;
    int channels;
    // The range of the colour channels given to VariedImage; integer formats stay within 0 to 1,
    // as they can store nothing outside it.
    float low, high;
};

TEST_F(ApplyTest, DefaultSettingsReproduceTheInputExactly) {
    const FormatCase cases[] = {
        {"float_rgba.exr", OIIO::TypeDesc::FLOAT, 4, -0.5f, 2.5f},
        {"float_rgb.exr", OIIO::TypeDesc::FLOAT, 3, -0.5f, 2.5f},
        {"half_rgba.exr", OIIO::TypeDesc::HALF, 4, -0.5f, 2.5f},
        {"rgba8.png", OIIO::TypeDesc::UINT8, 4, 0.0f, 1.0f},
        {"rgba16.tif", OIIO::TypeDesc::UINT16, 4, 0.0f, 1.0f},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image in = VariedImage(19, 11, c.channels, c.low, c.high);
        in.type = c.type;
        // The 32-bit float files alone can hold these values; half, for one, has no room for the
        // largest float.
        if (c.type == OIIO::TypeDesc::FLOAT) {
            // Values a careless path would lose or spread to the neighbours: a signed zero, a
            // subnormal, the largest float, an infinity and a NaN.
            in.pixels[0] = -0.0f;
            in.pixels[1] = std::numeric_limits<float>::denorm_min();
            in.pixels[2] = std::numeric_limits<float>::max();
            // The indices fall on colour with three channels and with four: 5 is blue or green of
            // pixel 1, and 9 is red of pixel 3 or green of pixel 2. Alpha is never touched.
            in.pixels[5] = -std::numeric_limits<float>::infinity();
            in.pixels[9] = std::numeric_limits<float>::quiet_NaN();
        }
        ASSERT_TRUE(WriteImage(PathOf(c.name), in));
        Image stored, result;
        std::vector<unsigned char> storedBytes, resultBytes;
        // The reference is what the file holds and not `in`, because writing to 8 or 16 bits or to
        // half has already rounded the values.
        ASSERT_TRUE(ReadImage(PathOf(c.name), stored, &storedBytes));

        const std::string out = std::string("out_") + c.name;
        RunResult r = Run({"apply", c.name, out, "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(ReadImage(PathOf(out), result, &resultBytes));
        EXPECT_EQ(result.width, stored.width);
        EXPECT_EQ(result.height, stored.height);
        EXPECT_EQ(result.channels, stored.channels);
        EXPECT_EQ(result.type, stored.type) << "the output keeps the input's pixel type";
        // Raw bytes are compared because as floats a NaN differs from itself and -0 equals 0, so
        // the special values above would be judged wrongly.
        EXPECT_TRUE(resultBytes == storedBytes) << "the pixels differ";
    }
}

// Grades given to both apply and eval; eval's answer for a pixel's colour is the pixel apply writes.
const std::vector<Args> kGrades = {
    // warm
    {"--set", "rgba_on=1", "--set", "red_gain=108", "--set", "blue_gain=86", "--set", "post_on=1", "--set",
     "post_clamp_on=1"},
    // desaturate and crush
    {"--set", "contrast=125", "--set", "brightness=-6", "--set", "pre_clamp_on=1", "--set", "hsl_on=1", "--set",
     "hsl_sat_gain=35", "--set", "rgba_on=1"},
    // every stage, channel sources from the conversions, premultiply and normalise
    {"--set", "pre_unmultiply=1", "--set", "gamma=1.8", "--set", "brightness=4", "--set", "contrast=115", "--set",
     "pre_clamp_on=1", "--set", "hsl_on=1", "--set", "hsl_hue_off=25", "--set", "hsl_light_gain=90", "--set",
     "hsv_on=1", "--set", "hsv_sat_gain=120", "--set", "hsv_val_off=3", "--set", "rgba_on=1", "--set", "red_chan=10",
     "--set", "green_chan=14", "--set", "alpha_chan=9", "--set", "pre_multiply=1", "--set", "post_on=1", "--set",
     "post_invert=1", "--set", "post_clamp_on=1", "--set", "post_clamp_norm=1", "--set", "post_clamp_min=0.1"},
    // keys, read at frame 0
    {"--set", "hsv_on=1", "--set", "hsv_hue_off=40@0,80@10", "--set", "rgba_on=1"},
    // the legacy evaluation
    {"--set", "old_file_mode=1", "--set", "hsv_on=1", "--set", "hsv_hue_off=60", "--set", "hsv_sat_gain=70"},
};

TEST_F(ApplyTest, AGradeGivesThePixelsEvalGivesForTheSameColours) {
    Image in = VariedImage(23, 17, 4, 0.0f, 1.25f);
    // The image has the default float type, which EXR stores exactly, so eval can be given `in`
    // itself without reading the file back.
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), in));
    for (std::size_t g = 0; g < kGrades.size(); ++g) {
        SCOPED_TRACE("grade " + std::to_string(g));
        Image out = Apply("in.exr", "out.exr", kGrades[g]);
        ASSERT_EQ(out.channels, 4);
        ExpectPixelsAre(out, Eval(kGrades[g], in), "grade " + std::to_string(g));
    }
}

TEST_F(ApplyTest, ASceneFileGradesAsItDoesInEval) {
    // With three channels, eval is fed alpha 1 for each pixel, and ExpectPixelsAre leaves eval's
    // alpha out of the comparison.
    Image in = VariedImage(13, 9, 3, 0.0f, 1.0f);
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), in));
    ASSERT_EQ(Run(Concat({"scene", "new", "grade.txs"}, kGrades[2])).status, 0);
    Image out = Apply("in.exr", "out.exr", {"--scene", "grade.txs"});
    ASSERT_EQ(out.channels, 3) << "an RGB input gives an RGB output";
    ExpectPixelsAre(out, Eval({"--scene", "grade.txs"}, in), "scene");
    // The scene's grade and not the defaults: the same --set in eval agrees too.
    ExpectPixelsAre(out, Eval(kGrades[2], in), "--set");
}

TEST_F(ApplyTest, TheThreadCountDoesNotChangeTheBytes) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(61, 37, 4, 0.0f, 1.0f)));
    // Modulation maps that vary over the image, so that every row differs from its neighbours.
    const Args grade = {"--set", "hsv_on=1", "--set", "hsv_hue_gain=180", "--map", "hsv_hue_gain_tex=noise:3:7",
                        "--set", "rgba_on=1", "--map", "red_gain_tex=gradient:v"};
    ASSERT_EQ(Run(Concat({"apply", "in.exr", "one.exr", "--quiet", "--threads", "1"}, grade)).status, 0);
    const std::string one = ReadFile(PathOf("one.exr"));
    // ReadFile gives an empty string for a file it cannot open, so without this check two missing
    // outputs would count as equal.
    ASSERT_FALSE(one.empty());
    // hardware_concurrency may return 0 when the count is unknown; the floor of 2 then gives runs
    // with 2, 5, 2 and 8 threads. On 16 cores the last run asks for 64, more than the image has
    // rows.
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned n : {2u, 5u, cores, 4 * cores}) {
        RunResult r = Run(Concat({"apply", "in.exr", "many.exr", "--quiet", "--threads", std::to_string(n)}, grade));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadFile(PathOf("many.exr")) == one) << n << " threads";
    }
}

TEST_F(ApplyTest, EachFrameOfASequenceIsRenderedAtItsOwnTime) {
    const Args grade = {"--set", "hsv_on=1", "--set", "hsv_hue_off=0@0,360@48", "--set", "rgba_on=1"};
    const struct {
        // The first two are the patterns apply is given; the other two are printf formats for the
        // names expected on disk. For frame 7, seq_####.exr must mean seq_0007.exr and
        // seq.%03d.exr must mean seq.007.exr.
        const char *in, *out, *frameIn, *frameOut;
    } patterns[] = {
        {"seq_####.exr", "graded_####.exr", "seq_%04d.exr", "graded_%04d.exr"},
        {"seq.%03d.exr", "graded.%03d.exr", "seq.%03d.exr", "graded.%03d.exr"},
    };
    Image in = VariedImage(8, 6, 4, 0.0f, 1.0f);
    for (const auto& p : patterns) {
        SCOPED_TRACE(p.in);
        char name[64];
        // The buffer is shared between calls, but each call returns its own copy, so an earlier
        // name stays valid.
        auto At = [&](const char* format, int frame) {
            std::snprintf(name, sizeof name, format, frame);
            return std::string(name);
        };
        // Both frames hold the same picture, so a difference between the results can come only
        // from the frame's time.
        for (int f : {7, 8}) ASSERT_TRUE(WriteImage(PathOf(At(p.frameIn, f)), in));
        RunResult r = Run(Concat({"apply", p.in, p.out, "--frames", "7-8"}, grade));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("2 frames"), std::string::npos) << r.out;
        Image frames[2];
        for (int i = 0; i < 2; ++i) {
            const int f = 7 + i;
            ASSERT_TRUE(ReadImage(PathOf(At(p.frameOut, f)), frames[i])) << At(p.frameOut, f);
            // The frame number is the time: frame 7 must match eval with --time 7.
            ExpectPixelsAre(frames[i], Eval(Concat(grade, {"--time", std::to_string(f)}), in), At(p.frameOut, f));
        }
        // Guards the comparison above, which would also pass if apply and eval both ignored the
        // time.
        EXPECT_NE(frames[0].pixels, frames[1].pixels) << "the hue turns from one frame to the next";
        // Frames 6 and 9 lie just outside 7-8, so a range that is off by one at either end shows
        // here.
        EXPECT_FALSE(fs::exists(PathOf(At(p.frameOut, 6))));
        EXPECT_FALSE(fs::exists(PathOf(At(p.frameOut, 9))));
    }
}

TEST_F(ApplyTest, AlphaSurvivesAGradeThatMakesTheColourOpaque) {
    // The HSL and HSV adjustments give alpha 1; the channel mapping's default alpha source brings
    // back the input's.
    const Args grade = {"--set", "hsl_on=1", "--set", "hsl_sat_gain=50", "--set", "hsv_on=1",
                        "--set", "hsv_hue_off=30", "--set", "rgba_on=1"};
    const FormatCase cases[] = {
        {"in.exr", OIIO::TypeDesc::FLOAT, 4, 0.0f, 1.0f},
        {"in.png", OIIO::TypeDesc::UINT8, 4, 0.0f, 1.0f},
        {"in.tif", OIIO::TypeDesc::UINT16, 4, 0.0f, 1.0f},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image in = VariedImage(17, 13, 4, c.low, c.high);
        in.type = c.type;
        ASSERT_TRUE(WriteImage(PathOf(c.name), in));
        Image stored;
        // PNG and TIFF round alpha when the input is written, so the output is compared with the
        // values read back.
        ASSERT_TRUE(ReadImage(PathOf(c.name), stored));
        const std::string out = std::string("out_") + c.name;
        Image result = Apply(c.name, out, grade);
        ASSERT_EQ(result.channels, 4);
        EXPECT_EQ(result.type, c.type);
        OIIO::ImageSpec config = StraightAlpha();
        auto file = OIIO::ImageInput::open(PathOf(out), &config);
        ASSERT_TRUE(file);
        // Channel 3 must be marked as alpha in the file, not merely present as a fourth channel.
        EXPECT_EQ(file->spec().alpha_channel, 3);
        int alphaWrong = 0, colourChanged = 0;
        for (std::size_t i = 0; i < stored.pixels.size(); i += 4) {
            // VariedImage gives alpha 0 at pixels 0, 7 and 14, alpha 1 at 5, 10 and 15, and mostly
            // values between elsewhere, so an alpha forced to 1 would be counted at many pixels.
            alphaWrong += !SameBits(result.pixels[i + 3], stored.pixels[i + 3]);
            colourChanged += result.pixels[i] != stored.pixels[i] || result.pixels[i + 2] != stored.pixels[i + 2];
        }
        EXPECT_EQ(alphaWrong, 0);
        EXPECT_GT(colourChanged, 0) << "the grade ran";
    }
}

TEST_F(ApplyTest, FramesWrittenSeveralAtOnceEqualFramesWrittenOneByOne) {
    const Args grade = {"--set", "hsv_on=1", "--set", "hsv_hue_off=0@0,360@48", "--set", "gamma=1.3"};
    for (int f = 1; f <= 6; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "seq.%04d.exr", f);
        // Widths run from 10 to 15, so each frame has its own size and frames swapped between
        // files cannot go unnoticed.
        ASSERT_TRUE(WriteImage(PathOf(name), VariedImage(9 + f, 7, 4, 0.0f, 1.0f)));
    }
    const struct {
        const char* threads;
        const char* pattern;
        // The text the output must begin with; here the frames in flight equal the thread count
        // asked for.
        const char* said;
    } runs[] = {{"1", "one.%04d.exr", "frames in flight: 1 ("}, {"3", "three.%04d.exr", "frames in flight: 3 ("}};
    for (const auto& run : runs) {
        RunResult r = Run(Concat({"apply", "seq.%04d.exr", run.pattern, "--frames", "1-6", "--threads", run.threads,
                                  "--verbose"},
                                 grade));
        ASSERT_EQ(r.status, 0) << r.err;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(r.out.rfind(run.said, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("memory bound"), std::string::npos) << r.out;
    }
    for (int f = 1; f <= 6; ++f) {
        char one[32], three[32];
        std::snprintf(one, sizeof one, "one.%04d.exr", f);
        std::snprintf(three, sizeof three, "three.%04d.exr", f);
        const std::string bytes = ReadFile(PathOf(one));
        ASSERT_FALSE(bytes.empty()) << one;
        // Whole files are compared, so the header has to agree as well as the pixels.
        EXPECT_TRUE(ReadFile(PathOf(three)) == bytes) << "frame " << f;
    }
}

TEST_F(ApplyTest, PrintsWhatItWrote) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(5, 3, 4, 0.0f, 1.0f)));
    RunResult r = Run({"apply", "in.exr", "out.exr", "--threads", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.Lines().size(), 1u) << r.out;
    // Each part is sought separately, which leaves the order and punctuation of the line free to
    // change.
    for (const char* part : {"out.exr", "5x3", "RGBA", "float", "3 threads", "Mpixel/s"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << " in: " << r.out;
}

TEST_F(ApplyTest, OneThreadIsOneThread) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(5, 3, 4, 0.0f, 1.0f)));
    RunResult apply = Run({"apply", "in.exr", "out.exr", "--threads", "1"});
    ASSERT_EQ(apply.status, 0) << apply.err;
    // The commas on both sides rule out "1 threads" and "11 thread".
    EXPECT_NE(apply.out.find(", 1 thread, "), std::string::npos) << apply.out;
    RunResult perf = Run({"perf", "in.exr", "--repeat", "1", "--threads", "1"});
    ASSERT_EQ(perf.status, 0) << perf.err;
    // The expected ending is 11 characters long, newline included. Output shorter than that would
    // make substr throw, which also fails the test.
    EXPECT_EQ(perf.out.substr(perf.out.size() - 11), ", 1 thread\n") << perf.out;
}

}  // namespace
}  // namespace app_test
