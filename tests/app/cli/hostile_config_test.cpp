// Colour configs, and the LUT files they name, that are no regular files or far too large: a FIFO
// (whose open waits for a writer for ever), a device that never ends (/dev/zero), a sparse file
// past the bound. Each is refused with one line naming it, at once and without a flood of memory,
// however the config is given; a regular LUT found through the config's search path still works.
#include <sys/stat.h>
#include <thread>

#include "tests/app/cli/run_checks.h"

namespace app_test {
namespace {

// A config of a plain space and one whose conversion to it is the LUT file LUT, found through the
// search path "luts" beside the config (or named by its absolute path).
std::string ConfigNaming(const std::string& lut) {
    return "ocio_profile_version: 2.1\n"
           "search_path: luts\n"
           "roles: {default: plain}\n"
           "file_rules:\n"
           "  - !<Rule> {name: Default, colorspace: default}\n"
           "displays:\n"
           "  d:\n"
           "    - !<View> {name: v, colorspace: plain}\n"
           "colorspaces:\n"
           "  - !<ColorSpace> {name: plain}\n"
           "  - !<ColorSpace>\n"
           "    name: lut\n"
           "    to_scene_reference: !<FileTransform> {src: " + lut + ", interpolation: linear}\n";
}

// Halves every value of 0 to 1.
const char* kHalvingLut = "Version 1\nFrom 0.0 1.0\nLength 2\nComponents 1\n{\n0.0\n0.5\n}\n";

// Enough for the render threads of this machine, far too little for a file read without end. None
// under AddressSanitizer, which reserves terabytes for its shadow memory.
rlim_t ChildAddressSpace() {
    if (kSanitized) return 0;
    const rlim_t cores = std::max(1u, std::thread::hardware_concurrency());
    return (rlim_t{2048} + cores * 32) << 20;
}

constexpr long kMaxRssKb = (kSanitized ? 1200 : 400) * 1024;

class HostileConfigTest : public ChildAppTest {
protected:
    void SetUp() override {
        ChildAppTest::SetUp();
        fs::create_directories(PathOf("cfg/luts"));
        ASSERT_EQ(mkfifo(PathOf("fifo.ocio").c_str(), 0600), 0);
        ASSERT_EQ(mkfifo(PathOf("cfg/luts/fifo.spi1d").c_str(), 0600), 0);
        WriteFile(PathOf("cfg/luts/half.spi1d"), kHalvingLut);
        // Sparse: their size costs no disk.
        Sparse(PathOf("cfg/luts/huge.spi1d"), std::uintmax_t{300} << 20);
        Sparse(PathOf("huge.ocio"), std::uintmax_t{65} << 20);
        WriteFile(PathOf("cfg/fifo_lut.ocio"), ConfigNaming("fifo.spi1d"));
        WriteFile(PathOf("cfg/zero_lut.ocio"), ConfigNaming("/dev/zero"));
        WriteFile(PathOf("cfg/huge_lut.ocio"), ConfigNaming("huge.spi1d"));
        WriteFile(PathOf("cfg/half_lut.ocio"), ConfigNaming("half.spi1d"));
        // The FIFO named only where no conversion of the command line leads: in a group of an
        // inactive space, and by a look.
        WriteFile(PathOf("cfg/fifo_hidden.ocio"),
                  ConfigNaming("half.spi1d") +
                      "  - !<ColorSpace>\n    name: hidden\n"
                      "    from_scene_reference: !<GroupTransform>\n"
                      "      children: [!<ExponentTransform> {value: 2}, !<FileTransform> {src: fifo.spi1d}]\n"
                      "inactive_colorspaces: [hidden]\n");
        WriteFile(PathOf("cfg/fifo_look.ocio"),
                  ConfigNaming("half.spi1d") +
                      "looks:\n  - !<Look> {name: l, process_space: plain, transform: !<FileTransform> {src: fifo.spi1d}}\n");
        ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(5, 4, 3, 0.0f, 1.0f)));
    }

    void Sparse(const std::string& path, std::uintmax_t size) {
        WriteFile(path, "");
        fs::resize_file(path, size);
    }

    // apply converting through the LUT of `config`.
    static std::vector<std::string> ApplyThrough(const std::string& config) {
        return {"apply", "in.exr", "out.exr", "--config", config, "--from", "lut", "--working", "plain"};
    }
};

TEST_F(HostileConfigTest, ConfigsAndTheFilesTheyNameAreTakenOnlyWhenRegularAndBounded) {
    struct Case {
        std::vector<std::string> args;
        std::string ocio;  // $OCIO, when set
        std::string says;
    } cases[] = {
        {{"colorspaces", "--config", "fifo.ocio"}, "", "fifo.ocio: not a usable colour config: the file is a FIFO, not a regular file"},
        {{"colorspaces"}, "fifo.ocio", "$OCIO fifo.ocio: not a usable colour config: the file is a FIFO"},
        {ApplyThrough("fifo.ocio"), "", "fifo.ocio: not a usable colour config: the file is a FIFO"},
        {{"colorspaces", "--config", "/dev/zero"}, "", "/dev/zero: not a usable colour config: the file is a character device"},
        {{"colorspaces", "--config", "huge.ocio"}, "", "huge.ocio: not a usable colour config: the file is 65 MiB, more than the 64 MiB"},
        {{"colorspaces", "--config", "cfg/fifo_lut.ocio"}, "", "cfg/fifo_lut.ocio: the file " + PathOf("cfg/luts/fifo.spi1d") + " it names is a FIFO"},
        {ApplyThrough("cfg/fifo_lut.ocio"), "", "the file " + PathOf("cfg/luts/fifo.spi1d") + " it names is a FIFO"},
        {{"colorspaces", "--config", "cfg/fifo_hidden.ocio"}, "", "the file " + PathOf("cfg/luts/fifo.spi1d") + " it names is a FIFO"},
        {{"colorspaces", "--config", "cfg/fifo_look.ocio"}, "", "the file " + PathOf("cfg/luts/fifo.spi1d") + " it names is a FIFO"},
        {ApplyThrough("cfg/zero_lut.ocio"), "", "cfg/zero_lut.ocio: the file /dev/zero it names is a character device"},
        {ApplyThrough("cfg/huge_lut.ocio"), "", "it names is 300 MiB, more than the 256 MiB a LUT file may be"},
        {{"bake", "out.cube", "--config", "cfg/fifo_lut.ocio", "--working", "plain", "--from", "lut", "--size", "2"}, "",
         "the file " + PathOf("cfg/luts/fifo.spi1d") + " it names is a FIFO"},
    };
    // All at once, each with its own deadline, so that a regression that waits costs one deadline.
    std::vector<std::unique_ptr<StartedProgram>> children;
    for (const Case& c : cases) {
        ProgramOptions o = Options();
        o.addressSpace = ChildAddressSpace();
        o.deadlineSeconds = 60.0;
        if (!c.ocio.empty()) o.environment.push_back("OCIO=" + c.ocio);
        children.push_back(std::make_unique<StartedProgram>(Command(c.args), o));
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(cases[i].says);
        const ProgramResult r = children[i]->Wait();
        EXPECT_TRUE(FailsWithOneLine(r, cases[i].says));
        EXPECT_LT(r.maxRssKb, kMaxRssKb) << r.Describe();
    }
    EXPECT_FALSE(fs::exists(PathOf("out.exr")));
    EXPECT_FALSE(fs::exists(PathOf("out.cube")));
}

TEST_F(HostileConfigTest, ARegularLutOnTheSearchPathBesideTheConfigStillConverts) {
    std::vector<std::string> args = ApplyThrough("cfg/half_lut.ocio");
    args.insert(args.end(), {"--to", "plain"});
    const ProgramResult r = Tintrix(args);
    ASSERT_EQ(r.status, 0) << r.Describe();
    Image in, out;
    ASSERT_TRUE(ReadImage(PathOf("in.exr"), in));
    ASSERT_TRUE(ReadImage(PathOf("out.exr"), out));
    ASSERT_EQ(in.pixels.size(), out.pixels.size());
    for (std::size_t i = 0; i < in.pixels.size(); ++i) EXPECT_NEAR(out.pixels[i], in.pixels[i] * 0.5f, 1e-6f) << i;
}

}  // namespace
}  // namespace app_test
