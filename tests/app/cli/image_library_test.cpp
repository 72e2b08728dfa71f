// The image files library (libtximageio.so, over OpenImageIO) is opened on the first image read or
// written: verbs that touch no image never load it, and a program whose library is missing says so
// in one line where an image is needed and works as before everywhere else.
#include "tests/app/cli/app_fixture.h"

namespace app_test {
namespace {

class ImageLibraryTest : public AppTest {
protected:
    // The loader's account (LD_DEBUG=files, in files of its own) of every object it loaded for
    // `tintrix ARGS` with `input` on standard input.
    std::string Loads(const std::vector<std::string>& args, const std::string& input = "") {
        const fs::path logs = PathOf("logs" + std::to_string(runs_++));
        fs::create_directories(logs);
        ProgramOptions o = Options(input);
        o.environment.push_back("LD_DEBUG=files");
        o.environment.push_back("LD_DEBUG_OUTPUT=" + (logs / "ld").string());
        RunResult r = RunProgram(Command(args), o);
        EXPECT_EQ(r.status, 0) << r.command << ": " << r.err;
        std::string text;
        for (const auto& e : fs::directory_iterator(logs)) text += ReadFile(e.path());
        return text;
    }
    int runs_ = 0;
};

#ifdef TX_IMAGE_CODECS_AT_START
constexpr bool kCodecsAtStart = true;
#else
constexpr bool kCodecsAtStart = false;
#endif

const std::string kChart = std::string(TX_SOURCE_DIR) + "/examples/chart.png";
const std::string kScene = std::string(TX_SOURCE_DIR) + "/examples/warm.txs";

TEST_F(ImageLibraryTest, VerbsThatTouchNoImageLoadNoImageLibrary) {
    const struct {
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {{"--version"}, ""},
        {{"version"}, ""},
        {{"params"}, ""},
        {{"info"}, ""},
        {{"--help"}, ""},
        {{"manual"}, ""},
        {{"completion"}, ""},
        {{"scene", "show", kScene}, ""},
        {{"eval", "--scene", kScene}, "0.25 0.5 1 1\n"},
    };
    for (const auto& c : cases) {
        const std::string loaded = Loads(c.args, c.input);
        // The loader did report: the platform library is among what it loaded.
        EXPECT_NE(loaded.find("libtxplatform.so"), std::string::npos) << c.args.at(0) << ":\n" << loaded.substr(0, 2000);
        EXPECT_EQ(loaded.find("libtximageio"), std::string::npos) << c.args.at(0);
        if (!kCodecsAtStart) {
            EXPECT_EQ(loaded.find("libOpenImageIO"), std::string::npos) << c.args.at(0);
        }
    }
    // An image read loads both.
    const std::string applied = Loads({"apply", kChart, "out.png", "--scene", kScene, "--quiet"});
    EXPECT_NE(applied.find("libtximageio.so"), std::string::npos);
    EXPECT_NE(applied.find("libOpenImageIO"), std::string::npos);
}

TEST_F(ImageLibraryTest, AMissingLibraryIsOneLineWhereAnImageIsNeeded) {
    // An installed tree without the library: the program finds its platform there, not in the build.
    const std::string prefix = PathOf("prefix");
    RunResult install = RunProgram({"cmake", "--install", TX_BUILD_DIR, "--prefix", prefix}, Options());
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    ASSERT_TRUE(fs::remove(prefix + "/lib/tintrix/libtximageio.so"));
    const std::string library = (fs::canonical(prefix + "/lib/tintrix") / "libtximageio.so").string();
    const std::string program = prefix + "/bin/tintrix";
    const struct {
        std::vector<std::string> argv;
        std::string made;  // a file the command would have written
    } refused[] = {
        {{program, "apply", kChart, "out.png"}, "out.png"},
        {{program, "apply", kChart, "-", "--format", "png"}, ""},
        {{program, "preview", "--scene", kScene, "preview.png"}, "preview.png"},
    };
    for (const auto& c : refused) {
        RunResult r = RunProgram(c.argv, Options());
        EXPECT_EQ(r.status, 2) << r.command;
        EXPECT_TRUE(ErrorSays(r, library)) << r.command;
        EXPECT_NE(r.err.find("cannot be loaded ("), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.command;
        if (!c.made.empty()) {
            EXPECT_FALSE(fs::exists(PathOf(c.made))) << r.command;
        }
    }
    // Everything that needs no image works as it did.
    RunResult eval = RunProgram({program, "eval", "--set", "pre_invert=1"}, Options("0.25 0.5 1 1\n"));
    ASSERT_EQ(eval.status, 0) << eval.err;
    EXPECT_EQ(eval.out, Run({"eval", "--set", "pre_invert=1"}, "0.25 0.5 1 1\n").out);
    RunResult params = RunProgram({program, "params"}, Options());
    ASSERT_EQ(params.status, 0) << params.err;
    EXPECT_EQ(params.out, Run({"params"}).out);
}

}  // namespace
}  // namespace app_test
