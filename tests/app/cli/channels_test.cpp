// What apply makes of each channel layout: grey is graded as colour, two channels without alpha are
// red and green, and channels beyond colour and alpha pass through untouched.
#include "tests/app/cli/app_fixture.h"

namespace app_test {
namespace {

class ChannelsTest : public AppTest {
protected:
    // Writes an image whose channels carry the given names; values vary per pixel and channel.
    Image WriteNamed(const std::string& name, const std::vector<std::string>& channels, int w = 7, int h = 5) {
        Image img{w, h, static_cast<int>(channels.size()), OIIO::TypeDesc::FLOAT, {}};
        for (int i = 0; i < w * h * img.channels; ++i) img.pixels.push_back(static_cast<float>((i * 37) % 101) / 100.0f);
        OIIO::ImageSpec spec(w, h, img.channels, OIIO::TypeDesc::FLOAT);
        spec.channelnames = channels;
        spec.alpha_channel = -1;
        for (std::size_t c = 0; c < channels.size(); ++c)
            if (channels[c] == "A") spec.alpha_channel = static_cast<int>(c);
        spec.attribute("oiio:UnassociatedAlpha", 1);
        auto out = OIIO::ImageOutput::create(PathOf(name));
        EXPECT_TRUE(out && out->open(PathOf(name), spec) && out->write_image(OIIO::TypeDesc::FLOAT, img.pixels.data()) &&
                    out->close());
        return img;
    }

    static std::vector<std::string> Names(const std::string& path) {
        auto in = OIIO::ImageInput::open(path);
        return in ? in->spec().channelnames : std::vector<std::string>{};
    }

    // The colours eval is given for the pixels of `img` read as the layout says: `colour` channels
    // (1 grey, 2 red and green, 3 RGB), alpha at `alpha` (or opaque).
    static Image AsRGBA(const Image& img, int colour, int alpha) {
        Image rgba{img.width, img.height, 4, OIIO::TypeDesc::FLOAT, {}};
        for (int i = 0; i < img.width * img.height; ++i) {
            const float* p = &img.pixels[static_cast<std::size_t>(i) * img.channels];
            const float r = p[0], g = colour == 1 ? p[0] : p[1], b = colour == 3 ? p[2] : colour == 1 ? p[0] : 0.0f;
            rgba.pixels.insert(rgba.pixels.end(), {r, g, b, alpha >= 0 ? p[alpha] : 1.0f});
        }
        return rgba;
    }

    const std::vector<std::string> grade_{"--set", "gamma=1.7", "--set", "red_gain=80", "--set", "rgba_on=1",
                                          "--set", "pre_invert=1"};
};

TEST_F(ChannelsTest, EachLayoutIsGradedAsColourAndLosesNothing) {
    const struct {
        const char* name;
        std::vector<std::string> in;
        int colour, alpha;
        std::vector<std::string> out;
        std::vector<int> passed;  // input channels that must come out unchanged, after colour and alpha
    } cases[] = {
        {"grey", {"Y"}, 1, -1, {"R", "G", "B"}, {}},
        {"grey and alpha", {"Y", "A"}, 1, 1, {"R", "G", "B", "A"}, {}},
        {"red and green", {"R", "G"}, 2, -1, {"R", "G", "B"}, {}},
        {"RGBA and depth", {"R", "G", "B", "A", "Z"}, 3, 3, {"R", "G", "B", "A", "Z"}, {4}},
        {"RGB, an id and a mask", {"R", "G", "B", "id", "mask"}, 3, -1, {"R", "G", "B", "id", "mask"}, {3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image in = WriteNamed("in.exr", c.in);
        std::vector<std::string> args{"apply", "in.exr", "out.exr", "--quiet"};
        args.insert(args.end(), grade_.begin(), grade_.end());
        RunResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Names(PathOf("out.exr")), c.out);
        Image out;
        ASSERT_TRUE(ReadImage(PathOf("out.exr"), out));
        ASSERT_EQ(out.channels, static_cast<int>(c.out.size()));

        const std::vector<float> graded = Eval(grade_, AsRGBA(in, c.colour, c.alpha));
        const int colourOut = c.alpha >= 0 ? 4 : 3;
        int wrong = 0;
        for (int i = 0; i < in.width * in.height; ++i) {
            const float* o = &out.pixels[static_cast<std::size_t>(i) * out.channels];
            for (int k = 0; k < colourOut; ++k) wrong += !SameBits(o[k], graded[static_cast<std::size_t>(i) * 4 + k]);
            for (std::size_t k = 0; k < c.passed.size(); ++k)
                wrong += !SameBits(o[colourOut + static_cast<int>(k)], in.Pixel(i % in.width, i / in.width)[c.passed[k]]);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ChannelsTest, AFormatThatCannotHoldTheExtraChannelsIsRefused) {
    WriteNamed("in.exr", {"R", "G", "B", "A", "Z"});
    RunResult r = Run({"apply", "in.exr", "out.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(ErrorSays(r, "out.png: a png file cannot hold the 5 channels of in.exr")) << r.err;
    EXPECT_FALSE(fs::exists(PathOf("out.png")));
    // TIFF keeps every channel, though not their names.
    r = Run({"apply", "in.exr", "out.tif", "--quiet"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(PathOf("out.tif")).size(), 5u);
}

}  // namespace
}  // namespace app_test
