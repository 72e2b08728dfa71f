// Runs the tintrix program of this build as a user would, each test in a folder of its own, and
// makes and reads the small images the tests give it.
#pragma once
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/temp_folder.h"

namespace app_test {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

using test_support::ProgramOptions;
using test_support::ProgramResult;
using test_support::RunProgram;
using test_support::StartedProgram;
using test_support::TintrixPath;

// A run of the program as the tests see it: its streams, its exit status and how it ended.
using RunResult = ProgramResult;

inline std::string Quote(const std::string& s) { return test_support::ShellQuote(s); }

inline std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

// Every file under a folder, by relative path, with its bytes: what a failed command must leave
// exactly as it found it.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot Snap(const fs::path& dir) {
    Snapshot s;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        s[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? ReadFile(e.path()) : std::string("<folder>");
    return s;
}

// An image as floats, channel-interleaved, row 0 at the top.
struct Image {
    int width = 0, height = 0, channels = 0;
    OIIO::TypeDesc type = OIIO::TypeDesc::FLOAT;  // the file's pixel type
    std::vector<float> pixels;
    const float* Pixel(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * width + x) * channels]; }
};

// Straight colour as stored: no premultiplication on the way in or out.
inline OIIO::ImageSpec StraightAlpha() {
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    return config;
}

inline bool WriteImage(const std::string& path, const Image& img) {
    OIIO::ImageSpec layout(img.width, img.height, img.channels, img.type);
    layout.attribute("oiio:UnassociatedAlpha", 1);
    auto out = OIIO::ImageOutput::create(path);
    if (!out) return false;
    return out->open(path, layout) && out->write_image(OIIO::TypeDesc::FLOAT, img.pixels.data()) && out->close();
}

// Reads `path` as floats; `raw` receives the stored bytes in the file's own pixel type.
inline bool ReadImage(const std::string& path, Image& img, std::vector<unsigned char>* raw = nullptr) {
    OIIO::ImageSpec config = StraightAlpha();
    auto in = OIIO::ImageInput::open(path, &config);
    if (!in) {
        OIIO::geterror();
        return false;
    }
    const OIIO::ImageSpec& layout = in->spec();
    img.width = layout.width;
    img.height = layout.height;
    img.channels = layout.nchannels;
    img.type = layout.format;
    img.pixels.assign(layout.image_pixels() * layout.nchannels, 0.0f);
    bool ok = in->read_image(0, 0, 0, layout.nchannels, OIIO::TypeDesc::FLOAT, img.pixels.data());
    if (ok && raw) {
        raw->assign(layout.image_bytes(), 0);
        ok = in->read_image(0, 0, 0, layout.nchannels, layout.format, raw->data());
    }
    in->close();
    return ok;
}

// A small image of varied colours from a fixed seed: values from `low` to `high`, alpha 0 to 1
// with some exact 0 and 1, so that every channel differs from pixel to pixel.
inline Image VariedImage(int w, int h, int channels, float low, float high, unsigned seed = 1) {
    Image img;
    img.width = w;
    img.height = h;
    img.channels = channels;
    std::uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;  // 0 to just below 1
    };
    for (int i = 0; i < w * h; ++i) {
        for (int c = 0; c < 3; ++c) img.pixels.push_back(low + (high - low) * next());
        if (channels == 4) {
            float a = next();
            img.pixels.push_back(i % 7 == 0 ? 0.0f : i % 5 == 0 ? 1.0f : a);
        }
    }
    return img;
}

// Each pixel as a line "R G B A" that reads back to the same floats; alpha 1 without an alpha channel.
inline std::string AsEvalInput(const Image& img) {
    std::string text;
    char line[128];
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const float* p = img.Pixel(x, y);
            float a = img.channels == 4 ? p[3] : 1.0f;
            std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g\n", static_cast<double>(p[0]),
                          static_cast<double>(p[1]), static_cast<double>(p[2]), static_cast<double>(a));
            text += line;
        }
    return text;
}

// Four floats a line, as eval prints them.
inline std::vector<float> ParseEvalOutput(const std::string& out) {
    std::vector<float> v;
    std::istringstream in(out);
    for (std::string tok; in >> tok;) v.push_back(std::strtof(tok.c_str(), nullptr));
    return v;
}

inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        folder_.emplace("tintrix_app_" + name);
        dir_ = folder_->Path() / "work";
        fs::create_directories(dir_);
    }
    void TearDown() override { folder_.reset(); }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    static std::string Program() { return Quote(TintrixPath()); }

    // How the tests run a program: in the test's folder, with a deadline far beyond any run here
    // so that a hung one fails rather than hangs.
    ProgramOptions Options(const std::string& input = "") const {
        ProgramOptions o;
        o.folder = dir_.string();
        o.input = input;
        o.deadlineSeconds = 600.0;
        // Under the sanitizers, the leak checker's list of the suppressions it used would be
        // lines of standard error the program did not write.
        if (kSanitized) {
            const char* lsan = std::getenv("LSAN_OPTIONS");
            o.environment.push_back(std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") +
                                    "print_suppressions=0");
        }
        return o;
    }

    // The same from `folder`.
    ProgramOptions In(const std::string& folder, const std::string& input = "") const {
        ProgramOptions o = Options(input);
        o.folder = folder;
        return o;
    }

    static std::vector<std::string> Command(const std::vector<std::string>& args) {
        std::vector<std::string> argv{TintrixPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // Runs the shell line `command` in the test's folder with `input` on standard input, for the
    // tests whose subject is a pipeline, a redirection or a tool looked up by the shell.
    RunResult RunCommand(const std::string& command, const std::string& input = "") const {
        return RunProgram({"/bin/sh", "-c", command}, Options(input));
    }

    // Runs `tintrix ARGS...` in the test's folder with `input` on standard input.
    RunResult Run(const std::vector<std::string>& args, const std::string& input = "") const {
        return RunProgram(Command(args), Options(input));
    }

    // The result of `tintrix eval SETTINGS...` on the pixels of `img`, four floats a pixel.
    std::vector<float> Eval(const std::vector<std::string>& settings, const Image& img) const {
        std::vector<std::string> args{"eval"};
        args.insert(args.end(), settings.begin(), settings.end());
        RunResult r = Run(args, AsEvalInput(img));
        EXPECT_EQ(r.status, 0) << r.err;
        return ParseEvalOutput(r.out);
    }

    std::optional<TempFolder> folder_;
    fs::path dir_;
};

// The one-line error of a refused command: "tintrix: ..." naming the input and the problem.
inline ::testing::AssertionResult ErrorSays(const RunResult& r, const std::string& message) {
    if (r.err.rfind("tintrix: ", 0) == 0 && r.err.find(message) != std::string::npos &&
        r.err.find('\n') == r.err.size() - 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected one line \"tintrix: ...\" with \"" << message << "\", got: " << r.err;
}

// Expects the RGB(A) pixels of `img` to be, bit for bit, the four channels a pixel of `expected`
// (alpha compared only when `img` has it).
inline void ExpectPixelsAre(const Image& img, const std::vector<float>& expected, const std::string& what) {
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(img.width) * img.height * 4) << what;
    int wrong = 0;
    for (int i = 0; i < img.width * img.height && wrong < 5; ++i)
        for (int c = 0; c < img.channels; ++c) {
            float got = img.pixels[static_cast<std::size_t>(i) * img.channels + c];
            float want = expected[static_cast<std::size_t>(i) * 4 + c];
            if (!SameBits(got, want)) {
                ADD_FAILURE() << what << ": pixel " << i << " channel " << c << " is " << got << ", eval gives " << want;
                ++wrong;
            }
        }
}

}  // namespace app_test
