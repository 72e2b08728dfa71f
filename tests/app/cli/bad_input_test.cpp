// Damaged, missing and hostile input files given to every verb that reads them: each is refused
// with one line naming the file and status 2, without a crash, a flood of memory or a read that
// never ends, and the folder is left exactly as it was.
#include <functional>
#include <thread>

#include "tests/app/cli/run_checks.h"

namespace app_test {
namespace {

using Args = std::vector<std::string>;

// The most a refusal may take; AddressSanitizer's shadow and quarantine alone take more.
constexpr long kMaxRssKb = (kSanitized ? 1200 : 400) * 1024;

// Address space for a child: enough for the render threads of this machine, far too little for
// an image a forged header claims. None under AddressSanitizer, which reserves terabytes for its
// shadow memory; the peak resident size is checked all the same.
rlim_t ChildAddressSpace() {
    if (kSanitized) return 0;
    const rlim_t cores = std::max(1u, std::thread::hardware_concurrency());
    return (rlim_t{2048} + cores * 32) << 20;
}

// The standard CRC-32 of PNG chunks.
std::uint32_t Crc32(const unsigned char* p, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

void PutBigEndian(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

// `png` with the size in its IHDR replaced and the chunk's CRC made right again, so that the
// header is valid and only the pixel data gives the lie away.
std::string WithClaimedSize(std::string png, std::uint32_t width, std::uint32_t height) {
    // signature (8), then IHDR: length (4), type (4), width (4), height (4), 5 bytes, CRC (4)
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    PutBigEndian(png, 16, width);
    PutBigEndian(png, 20, height);
    PutBigEndian(png, 29, Crc32(reinterpret_cast<const unsigned char*>(png.data()) + 12, 17));
    return png;
}

// Where the headers end and the image data begins, format by format.
std::size_t PngHeaderEnd(const std::string&) { return 8 + 25; }  // signature and IHDR

std::size_t JpegHeaderEnd(const std::string& jpg) {
    // Past the start-of-scan segment: every table read, no entropy-coded data yet.
    for (std::size_t i = 2; i + 4 <= jpg.size();) {
        if (static_cast<unsigned char>(jpg[i]) != 0xff) break;
        const unsigned marker = static_cast<unsigned char>(jpg[i + 1]);
        const std::size_t length = (static_cast<unsigned char>(jpg[i + 2]) << 8) | static_cast<unsigned char>(jpg[i + 3]);
        if (marker == 0xda) return i + 2 + length;
        i += 2 + length;
    }
    ADD_FAILURE() << "no start of scan in the JPEG";
    return jpg.size() / 2;
}

std::size_t ExrHeaderEnd(const std::string& exr) {
    // magic and version, then attributes (name, type, size, value) up to an empty name.
    std::size_t i = 8;
    while (i < exr.size()) {
        const std::size_t nameEnd = exr.find('\0', i);
        if (nameEnd == i) return i + 1;
        const std::size_t typeEnd = exr.find('\0', nameEnd + 1);
        if (nameEnd == std::string::npos || typeEnd == std::string::npos || typeEnd + 5 > exr.size()) break;
        std::uint32_t size = 0;
        std::memcpy(&size, exr.data() + typeEnd + 1, 4);  // little-endian, as is this machine
        i = typeEnd + 5 + size;
    }
    ADD_FAILURE() << "no end of the EXR header";
    return exr.size() / 2;
}

std::size_t TiffHeaderEnd(const std::string&) { return 8; }  // byte order, magic, first IFD offset

// One file a case gives the verbs, by the path they are given.
struct BadFile {
    std::string what, path;
};

// A verb as it is given a file to read.
struct Reader {
    const char* what;
    std::function<Args(const std::string& path)> args;
    std::string input;  // standard input
};

class BadInputTest : public ChildAppTest {
protected:
    void SetUp() override {
        ChildAppTest::SetUp();
        // What the verbs write over when they do write: an earlier good output of each kind.
        ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(8, 6, 4, 0.0f, 1.0f, 3)));
        ASSERT_TRUE(WriteImage(PathOf("old.exr"), VariedImage(8, 6, 4, 0.0f, 1.0f, 4)));
        Image preview = VariedImage(16, 16, 4, 0.0f, 1.0f, 5);
        preview.type = OIIO::TypeDesc::UINT8;
        ASSERT_TRUE(WriteImage(PathOf("old_preview.png"), preview));
        ProgramResult made = Tintrix({"scene", "new", "old.txs", "--set", "gamma=1.4"});
        ASSERT_EQ(made.status, 0) << made.Describe();
    }

    // The image cases: each format cut short at several points, and files that only look like images.
    std::vector<BadFile> MakeBadImages() {
        std::vector<BadFile> files;
        fs::create_directories(PathOf("folder.png"));
        files.push_back({"a folder", "folder.png"});
        files.push_back({"a missing file", "missing.png"});
        WriteFile(PathOf("empty.png"), "");
        files.push_back({"an empty file", "empty.png"});
        WriteFile(PathOf("text.png"), "These are notes, not pixels.\nA second line of them.\n");
        files.push_back({"a text file named .png", "text.png"});
        WriteFile(PathOf("text.jpg"), "GIF89a but not really\n");
        files.push_back({"a text file named .jpg", "text.jpg"});

        const struct {
            const char* ext;
            OIIO::TypeDesc type;
            int channels;
            std::size_t (*headerEnd)(const std::string&);
        } formats[] = {
            {"png", OIIO::TypeDesc::UINT8, 4, PngHeaderEnd},
            {"jpg", OIIO::TypeDesc::UINT8, 3, JpegHeaderEnd},
            {"exr", OIIO::TypeDesc::HALF, 4, ExrHeaderEnd},
            {"tif", OIIO::TypeDesc::UINT16, 4, TiffHeaderEnd},
        };
        for (const auto& f : formats) {
            // Varied pixels compress badly, so every share of the file holds pixel data.
            Image img = VariedImage(128, 96, f.channels, 0.0f, 1.0f, 7);
            img.type = f.type;
            const std::string whole = PathOf(std::string("whole.") + f.ext);
            EXPECT_TRUE(WriteImage(whole, img)) << whole;
            const std::string bytes = ReadFile(whole);
            fs::remove(whole);
            const std::size_t header = f.headerEnd(bytes);
            EXPECT_LT(header, bytes.size() / 10) << f.ext << ": the header is a small share of the file";
            const struct {
                const char *what, *name;
                std::size_t size;
            } cuts[] = {
                {"10%", "cut_10pct", bytes.size() / 10},
                {"50%", "cut_50pct", bytes.size() / 2},
                {"90%", "cut_90pct", bytes.size() * 9 / 10},
                {"the end of the header", "cut_after_header", header},
            };
            for (const auto& cut : cuts) {
                const std::string name = std::string(cut.name) + "." + f.ext;
                WriteFile(PathOf(name), bytes.substr(0, cut.size));
                files.push_back({std::string(f.ext) + " cut at " + cut.what + " (" + std::to_string(cut.size) + " of " +
                                     std::to_string(bytes.size()) + " bytes)",
                                 name});
            }
        }

        // A small real PNG whose header claims 100000 by 100000 pixels.
        Image small = VariedImage(8, 8, 4, 0.0f, 1.0f, 9);
        small.type = OIIO::TypeDesc::UINT8;
        EXPECT_TRUE(WriteImage(PathOf("small.png"), small));
        const std::string huge = WithClaimedSize(ReadFile(PathOf("small.png")), 100000, 100000);
        fs::remove(PathOf("small.png"));
        EXPECT_LT(huge.size(), 1024u);
        WriteFile(PathOf("huge.png"), huge);
        files.push_back({"a PNG claiming 100000 x 100000 pixels", "huge.png"});
        return files;
    }

    std::vector<BadFile> MakeBadScenes() {
        std::vector<BadFile> files;
        fs::create_directories(PathOf("folder.txs"));
        files.push_back({"a folder", "folder.txs"});
        files.push_back({"a missing file", "missing.txs"});
        WriteFile(PathOf("empty.txs"), "");
        files.push_back({"an empty file", "empty.txs"});

        // A real scene with keys and a sub-map, so that it has chunks within chunks to cut through.
        ProgramResult made = Tintrix({"scene", "new", "whole.txs", "--set", "hsl_on=1", "--set", "gamma=1.5@0,2@10",
                                    "--map", "red_gain_tex=checker:4", "--set", "src_color=0.5,0.25,1"});
        EXPECT_EQ(made.status, 0) << made.Describe();
        const std::string whole = ReadFile(PathOf("whole.txs"));
        fs::remove(PathOf("whole.txs"));
        EXPECT_GT(whole.size(), 100u);
        const struct {
            const char *what, *name;
            std::size_t size;
        } cuts[] = {
            {"10%", "cut_10pct.txs", whole.size() / 10},
            {"50%", "cut_50pct.txs", whole.size() / 2},
            {"90%", "cut_90pct.txs", whole.size() * 9 / 10},
            {"its last byte", "cut_last_byte.txs", whole.size() - 1},
        };
        for (const auto& cut : cuts) {
            const std::string name = cut.name;
            WriteFile(PathOf(name), whole.substr(0, cut.size));
            files.push_back({std::string("a scene cut at ") + cut.what, name});
        }

        std::string noise(4096, '\0');
        std::uint32_t state = 12345;
        for (char& c : noise) {
            state = state * 1664525u + 1013904223u;
            c = static_cast<char>(state >> 24);
        }
        WriteFile(PathOf("random.txs"), noise);
        files.push_back({"random bytes", "random.txs"});
        WriteFile(PathOf("half_random.txs"), whole.substr(0, whole.size() / 2) + noise);
        files.push_back({"a scene's first half, then random bytes", "half_random.txs"});
        files.push_back({"a device that never ends", "/dev/zero"});
        return files;
    }

    // Runs every reader on every file: each must refuse it cleanly and change nothing.
    void ExpectEachRefused(const std::vector<Reader>& readers, const std::vector<BadFile>& files) {
        ProgramOptions options = Options();
        options.addressSpace = ChildAddressSpace();
        options.environment.push_back("MALLOC_ARENA_MAX=2");
        // A second on any machine; the deadline only catches a read that never ends.
        options.deadlineSeconds = 60.0;
        for (const Reader& reader : readers)
            for (const BadFile& file : files) {
                SCOPED_TRACE(std::string(reader.what) + ", " + file.what + ": " + file.path);
                options.input = reader.input;
                const Snapshot before = Snap(dir_);
                ProgramResult r = Tintrix(reader.args(file.path), options);
                EXPECT_FALSE(r.timedOut) << "still running after " << options.deadlineSeconds << " s\n  " << r.Describe();
                EXPECT_TRUE(FailsWithOneLine(r, file.path));
                EXPECT_LT(r.maxRssKb, kMaxRssKb) << r.Describe();
                for (const char* word : {"memory", "alloc"})
                    EXPECT_EQ(r.err.find(word), std::string::npos)
                        << "the file is refused for what it is, not for what it would cost\n  " << r.Describe();
                const Snapshot after = Snap(dir_);
                EXPECT_TRUE(after == before) << "the folder changed:" << Differences(before, after);
            }
    }
};

const char* const kColour = "0.5 0.25 0.125 1\n";

TEST_F(BadInputTest, EveryVerbThatReadsAnImageRefusesABadOne) {
    const std::vector<Reader> readers = {
        {"apply IN", [](const std::string& p) { return Args{"apply", p, "old.exr", "--quiet"}; }, ""},
        {"apply --map bitmap",
         [](const std::string& p) { return Args{"apply", "in.exr", "old.exr", "--map", "red_gain_tex=bitmap:" + p}; },
         ""},
        {"eval --map bitmap", [](const std::string& p) { return Args{"eval", "--map", "src_tex=bitmap:" + p}; }, kColour},
        {"preview --map bitmap",
         [](const std::string& p) {
             return Args{"preview", "old_preview.png", "--map", "src_tex=bitmap:" + p, "--size", "16"};
         },
         ""},
        {"scene new --map bitmap",
         [](const std::string& p) { return Args{"scene", "new", "old.txs", "--force", "--map", "src_tex=bitmap:" + p}; }, ""},
    };
    ExpectEachRefused(readers, MakeBadImages());
}

TEST_F(BadInputTest, EveryVerbThatReadsASceneRefusesABadOne) {
    const std::vector<Reader> readers = {
        {"apply --scene", [](const std::string& p) { return Args{"apply", "in.exr", "old.exr", "--scene", p}; }, ""},
        {"eval --scene", [](const std::string& p) { return Args{"eval", "--scene", p}; }, kColour},
        {"preview --scene",
         [](const std::string& p) { return Args{"preview", "old_preview.png", "--scene", p, "--size", "16"}; }, ""},
        {"rollout --scene", [](const std::string& p) { return Args{"rollout", "--scene", p}; }, ""},
        {"scene show", [](const std::string& p) { return Args{"scene", "show", p}; }, ""},
        {"scene set", [](const std::string& p) { return Args{"scene", "set", p, "gamma=2"}; }, ""},
    };
    ExpectEachRefused(readers, MakeBadScenes());
}

// The fixtures themselves: the good files the cases are cut from are read by every verb, so a
// refusal above is the damage's doing and not the verb's.
TEST_F(BadInputTest, TheUndamagedFilesAreAccepted) {
    Image img = VariedImage(64, 48, 4, 0.0f, 1.0f, 7);
    img.type = OIIO::TypeDesc::UINT8;
    ASSERT_TRUE(WriteImage(PathOf("good.png"), img));
    ProgramResult made = Tintrix({"scene", "new", "good.txs", "--set", "hsl_on=1"});
    ASSERT_EQ(made.status, 0) << made.Describe();
    const struct {
        const char* what;
        Args args;
        std::string input;
    } cases[] = {
        {"apply IN", {"apply", "good.png", "out.exr", "--quiet"}, ""},
        {"apply --map bitmap", {"apply", "in.exr", "out.exr", "--quiet", "--map", "red_gain_tex=bitmap:good.png"}, ""},
        {"eval --map bitmap", {"eval", "--map", "src_tex=bitmap:good.png"}, kColour},
        {"preview --map bitmap", {"preview", "out.png", "--map", "src_tex=bitmap:good.png", "--size", "16"}, ""},
        {"scene new --map bitmap", {"scene", "new", "out.txs", "--map", "src_tex=bitmap:good.png"}, ""},
        {"apply --scene", {"apply", "in.exr", "out.exr", "--quiet", "--scene", "good.txs"}, ""},
        {"eval --scene", {"eval", "--scene", "good.txs"}, kColour},
        {"preview --scene", {"preview", "out.png", "--scene", "good.txs", "--size", "16"}, ""},
        {"rollout --scene", {"rollout", "--scene", "good.txs"}, ""},
        {"scene show", {"scene", "show", "good.txs"}, ""},
        {"scene set", {"scene", "set", "good.txs", "gamma=2"}, ""},
    };
    ProgramOptions options = Options();
    options.addressSpace = ChildAddressSpace();
    options.environment.push_back("MALLOC_ARENA_MAX=2");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options.input = c.input;
        ProgramResult r = Tintrix(c.args, options);
        EXPECT_EQ(r.status, 0) << r.Describe();
        EXPECT_EQ(r.err, "");
        EXPECT_LT(r.maxRssKb, kMaxRssKb) << r.Describe();
    }
}

}  // namespace
}  // namespace app_test
