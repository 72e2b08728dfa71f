// Scene files that load but hold what no edit could have set: values outside their ranges (kept,
// with a warning), map data newer than ours, and damage, as `scene check` lists them.
#include <cstring>
#include "tests/app/cli/app_fixture.h"

namespace app_test {
namespace {

class SceneCheckTest : public AppTest {
protected:
    // The offset of the one 4-byte value that differs between the default scene and one made with
    // `--set assignment`: where that parameter's value is stored.
    std::size_t ValueOffset(const std::string& assignment) {
        EXPECT_EQ(Run({"scene", "new", "one.txs", "--force", "--set", assignment}).status, 0);
        const std::string base = ReadFile(PathOf("base.txs")), one = ReadFile(PathOf("one.txs"));
        EXPECT_EQ(base.size(), one.size());
        std::size_t first = std::string::npos, last = 0;
        for (std::size_t i = 0; i < base.size() && i < one.size(); ++i)
            if (base[i] != one[i]) {
                if (first == std::string::npos) first = i;
                last = i;
            }
        EXPECT_NE(first, std::string::npos) << assignment;
        EXPECT_LT(last - first, 4u) << assignment;
        return first;
    }

    // base.txs with the value bytes of each parameter replaced.
    void MakeBadScene(const std::vector<std::pair<std::string, std::uint32_t>>& patches, const std::string& name) {
        std::string bytes = ReadFile(PathOf("base.txs"));
        for (const auto& [assignment, raw] : patches) {
            std::size_t at = ValueOffset(assignment);
            // The differing bytes sit inside the 4-byte little-endian value; align on it.
            std::uint32_t probe;
            for (std::size_t start = at >= 3 ? at - 3 : 0; start <= at; ++start) {
                std::memcpy(&probe, ReadFile(PathOf("one.txs")).data() + start, 4);
                float f;
                std::memcpy(&f, &probe, 4);
                int i = static_cast<int>(probe);
                if (f == 2.5f || i == 13 || i == 1) {
                    bytes.replace(start, 4, reinterpret_cast<const char*>(&raw), 4);
                    break;
                }
            }
        }
        WriteFile(PathOf(name), bytes);
    }

    static std::uint32_t FloatBits(float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }
};

TEST_F(SceneCheckTest, OutOfRangeValuesAreKeptAndReported) {
    ASSERT_EQ(Run({"scene", "new", "base.txs"}).status, 0);
    // gamma 2.5, alpha_chan 13 and hsv_on 1 are stored values that can be found and replaced.
    MakeBadScene({{"gamma=2.5", FloatBits(-1.98e28f)}, {"alpha_chan=13", 117440520u}, {"hsv_on=1", 13312u}}, "bad.txs");

    RunResult show = Run({"scene", "show", "bad.txs"});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("alpha_chan = 117440520"), std::string::npos) << show.out;
    const struct {
        const char* name;
        const char* says;
    } expected[] = {
        {"gamma", "gamma = -1.98e+28 is outside its range 0.01 to 10"},
        {"alpha_chan", "alpha_chan = 117440520 is outside its range 0 to 16"},
        {"hsv_on", "hsv_on = 13312 is not a boolean (0 or 1)"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_NE(show.err.find("tintrix: warning: bad.txs: " + std::string(e.says) + "\n"), std::string::npos) << show.err;
    }
    EXPECT_EQ(std::count(show.err.begin(), show.err.end(), '\n'), 3) << "one warning a finding: " << show.err;

    // A change elsewhere keeps the stored values as they were.
    ASSERT_EQ(Run({"scene", "set", "bad.txs", "brightness=5"}).status, 0);
    EXPECT_NE(Run({"scene", "show", "bad.txs"}).out.find("alpha_chan = 117440520"), std::string::npos);

    RunResult check = Run({"scene", "check", "bad.txs"});
    EXPECT_EQ(check.status, 2);
    for (const auto& e : expected) EXPECT_NE(check.out.find("bad.txs: " + std::string(e.says) + "\n"), std::string::npos) << check.out;
    EXPECT_TRUE(ErrorSays(check, "bad.txs: 3 problems")) << check.err;

    RunResult clean = Run({"scene", "check", "base.txs"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.out, "base.txs: no problems found\n");
    EXPECT_EQ(clean.err, "");
}

TEST_F(SceneCheckTest, NewerMapDataAndDamageAreFindings) {
    ASSERT_EQ(Run({"scene", "new", "base.txs"}).status, 0);
    std::string bytes = ReadFile(PathOf("base.txs"));
    // The map's version chunk: id 0x1000, 10 bytes long, holding 513.
    const std::string version("\x00\x10\x0a\x00\x00\x00\x01\x02\x00\x00", 10);
    auto at = bytes.find(version);
    ASSERT_NE(at, std::string::npos);
    std::string newer = bytes;
    newer[at + 6] = '\x58';  // 600 = 0x258
    WriteFile(PathOf("newer.txs"), newer);
    RunResult r = Run({"scene", "check", "newer.txs"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("newer.txs: a map's data has version 600, newer than the 513 this build writes"), std::string::npos)
        << r.out;

    WriteFile(PathOf("cut.txs"), bytes.substr(0, bytes.size() / 2));
    r = Run({"scene", "check", "cut.txs"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.rfind("cut.txs: damaged: ", 0), 0u) << r.out;
    EXPECT_TRUE(ErrorSays(r, "cut.txs: 1 problem")) << r.err;

    fs::create_directories(PathOf("folder.txs"));
    r = Run({"scene", "check", "folder.txs"});
    EXPECT_TRUE(ErrorSays(r, "folder.txs: is a folder")) << r.err;
    EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace app_test
