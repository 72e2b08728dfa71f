/*
 * Checks how a request of plain texts becomes a plan of frames, paths and times, and which
 * requests are refused with which message. Requests go through PlanSequence together with the
 * option words used in messages and a function that picks the chunk's frames. Refusals are caught
 * and compared as text, an empty text meaning that the request was accepted. Planning comes first,
 * and CheckSequenceOutputs then takes the finished plan and compares its outputs with real files,
 * so the last test works in a temporary folder.
 */
#include "app/host/sequences/sequence_plan.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include "app/host/input_error.h"

namespace {

// The program's option words.
const SequenceLabels kLabels = {"--frames", "--chunk",   "--time",   "--frame-offset", "--threads",
                                "--depth",  "--format", "--skip-existing", "--in-place"};

// The chunk a test asks for is the last `N` of the listed frames, so that a plan shows it was used.
std::vector<int> LastOf(const std::vector<int>& listed, const std::string& chunk) {
    const std::size_t n = std::stoul(chunk);
    // The smaller of N and the list's size keeps the start inside the list: "2" on frames 1 to 5
    // gives 4 and 5, and "9" would give all five. Frames keep the order in which they were listed.
    return std::vector<int>(listed.end() - static_cast<long>(std::min(n, listed.size())), listed.end());
}

// Leaving `frames` empty asks for a single file rather than a sequence. The other settings keep
// their defaults until a test changes them.
SequenceRequest Request(std::string in, std::string out, std::string frames = "") {
    SequenceRequest r;
    r.in = std::move(in);
    r.out = std::move(out);
    r.frames = std::move(frames);
    return r;
}

// The plan itself is dropped, as only the refusal matters here. Exceptions other than InputError
// pass through and fail the test.
std::string PlanError(const SequenceRequest& r) {
    try {
        PlanSequence(r, kLabels, LastOf);
    } catch (const InputError& e) {
        return e.what();
    }
    return "";
}

TEST(SequencePlanTest, FramesPathsAndTimes) {
    struct Case {
        SequenceRequest request;
        std::vector<int> frames;
        int probe;  // a frame whose paths and time are checked
        std::string in, out;
        TimeValue time;
        bool still;
    };
    // Takes the request by value and returns the changed copy, so a table row can set extra fields
    // inside its initializer.
    auto with = [](SequenceRequest r, auto change) {
        change(r);
        return r;
    };
    // A frame is 160 ticks, so time 2.5 is 400, and with an offset of 1 it is (2.5 - 1) * 160 =
    // 240. The offset moves only the time: frame 1002 with offset 1000 keeps 1002 in its paths but
    // is rendered at 2 * 160. "1-9x4" steps by 4 to give 1, 5, 9, and "7,2" stays in the order
    // given.
    const Case cases[] = {
        {Request("a.png", "b.png"), {0}, 0, "a.png", "b.png", 0, true},
        {with(Request("a.png", "b.png"), [](auto& r) { r.time = "2.5"; }), {0}, 0, "a.png", "b.png", 400, true},
        {with(Request("a.png", "b.png"), [](auto& r) { r.time = "2.5", r.frameOffset = "1"; }), {0}, 0, "a.png",
         "b.png", 240, true},
        {Request("in####.png", "o%04d.exr", "3-6"), {3, 4, 5, 6}, 5, "in0005.png", "o0005.exr", 5 * 160, false},
        {Request("in####.png", "o####.png", "1-9x4"), {1, 5, 9}, 9, "in0009.png", "o0009.png", 9 * 160, false},
        {with(Request("in####.png", "o####.png", "1-5"), [](auto& r) { r.chunk = "2"; }), {4, 5}, 4, "in0004.png",
         "o0004.png", 4 * 160, false},
        {with(Request("in####.png", "o####.png", "1001-1002"), [](auto& r) { r.frameOffset = "1000"; }),
         {1001, 1002}, 1002, "in1002.png", "o1002.png", 2 * 160, false},
        // One still graded at every frame, each at its own time.
        {Request("still.png", "o####.png", "7,2"), {7, 2}, 2, "still.png", "o0002.png", 2 * 160, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.in + " " + c.request.out + " " + c.request.frames);
        const SequencePlan plan = PlanSequence(c.request, kLabels, LastOf);
        EXPECT_EQ(plan.frames, c.frames);
        EXPECT_EQ(plan.InPath(c.probe), c.in);
        EXPECT_EQ(plan.OutPath(c.probe), c.out);
        EXPECT_EQ(plan.TimeOf(c.probe), c.time);
        EXPECT_EQ(plan.stillInput, c.still);
        // Whether --frames was given decides this, not the number of files: a still input graded
        // over frames counts as a sequence.
        EXPECT_EQ(plan.IsSequence(), !c.request.frames.empty());
    }
}

TEST(SequencePlanTest, SettingsThatCannotGoTogetherAreRefused) {
    auto with = [](SequenceRequest r, auto change) {
        change(r);
        return r;
    };
    // Messages open with the option at fault and its value, or with "apply" when the paths
    // themselves are the problem. The chunk row has no frames to pick from, so it must be refused
    // for that reason whatever its text says.
    const std::pair<SequenceRequest, std::string> cases[] = {
        {with(Request("a.png", "b.png"), [](auto& r) { r.depth = "int7"; }),
         "--depth int7: expected uint8, uint16, half or float"},
        {with(Request("a.png", "b.png"), [](auto& r) { r.threads = "0"; }),
         "--threads 0: expected a count from 1 to 1024"},
        {Request("a.png", "-"), "apply: OUT - (standard output) needs --format EXT naming the file type (png, exr, tif, ...)"},
        {with(Request("a.png", "b.png"), [](auto& r) { r.format = "png"; }),
         "--format png: only for OUT - (standard output); a file's name gives its type"},
        {Request("-", "o####.png", "1-2"), "--frames 1-2: a sequence cannot come from or go to a pipe (-)"},
        {with(Request("a.png", "-"), [](auto& r) { r.format = "png", r.skipExisting = true; }),
         "--skip-existing: OUT - (standard output) is never there already"},
        {Request("in####.png", "b.png", "1-2"),
         "--frames 1-2: IN and OUT need a frame number pattern (#### or %04d), or IN is one still for every frame"},
        {with(Request("in####.png", "o####.png", "1-2"), [](auto& r) { r.time = "3"; }),
         "--time 3: each frame of --frames is rendered at its own time"},
        {with(Request("a.png", "b.png"), [](auto& r) { r.chunk = "1/2"; }), "--chunk 1/2: needs --frames A-B"},
        {Request("in####.png", "b.png"), "apply: in####.png is a sequence pattern; give --frames A-B"},
        {with(Request("a.png", "b.png"), [](auto& r) { r.frameOffset = "x"; }),
         "--frame-offset x: expected a whole number of frames, -10000000 to 10000000"},
    };
    for (const auto& [request, message] : cases) EXPECT_EQ(PlanError(request), message);
}

// A folder of its own, removed at the end.
struct Folder {
    Folder() {
        // mkdtemp writes the finished name over the six X's, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/sequence_plan_XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

// An empty text means that the outputs passed. The plan is made by the caller, outside this try,
// so a refusal while planning is not mistaken for one found here.
std::string CheckError(const SequencePlan& plan) {
    try {
        CheckSequenceOutputs(plan);
    } catch (const InputError& e) {
        return e.what();
    }
    return "";
}

TEST(SequencePlanTest, AnOutputThatIsItsInputOrCannotBeWrittenIsRefusedNamingItsFrame) {
    Folder dir;
    for (const char* name : {"/in0001.png", "/in0002.png"}) std::ofstream(dir.path + name) << "x";
    // Only frame 2 gets a link. Frame 1's output, link0001.png, does not exist and so is no input,
    // which is why the message names frame 2.
    std::filesystem::create_symlink(dir.path + "/in0002.png", dir.path + "/link0002.png");

    // Frame 2's output reaches its input through a link.
    SequencePlan plan = PlanSequence(Request(dir.path + "/in####.png", dir.path + "/link####.png", "1-2"), kLabels, LastOf);
    EXPECT_EQ(CheckError(plan), "frame 2: " + dir.path + "/link0002.png: is the input " + dir.path +
                                    "/in0002.png; give --in-place to replace it");
    // The check reads this setting from the request kept in the plan, so the same plan can be
    // checked again without planning anew.
    plan.request.inPlace = true;
    EXPECT_EQ(CheckError(plan), "");

    const SequencePlan single = PlanSequence(Request(dir.path + "/in0001.png", dir.path + "/in0001.png"), kLabels, LastOf);
    // Without --frames there is no frame to name, so the message starts with the path.
    EXPECT_EQ(CheckError(single), dir.path + "/in0001.png: is the input " + dir.path +
                                      "/in0001.png; give --in-place to replace it");

    const std::string missing = CheckError(
        PlanSequence(Request(dir.path + "/in####.png", dir.path + "/none/o####.png", "1-2"), kLabels, LastOf));
    // The folder "none" does not exist, so both frames would fail and the first is the one named.
    // Only the start of the message is compared, leaving the reason's wording open.
    EXPECT_EQ(missing.rfind("frame 1: " + dir.path + "/none/o0001.png: ", 0), 0u) << missing;

    SequenceRequest deep = Request(dir.path + "/in####.png", dir.path + "/o####.png", "1-2");
    // "float" is a depth that planning accepts; the clash with png comes out only when the outputs
    // are checked.
    deep.depth = "float";
    // The format is OUT's as given, the same for every frame.
    EXPECT_EQ(CheckError(PlanSequence(deep, kLabels, LastOf)), "frame 1: " + dir.path +
                                                          "/o####.png: --depth float: a png file cannot hold float "
                                                          "pixels; it holds uint8 or uint16");
}

}  // namespace
