// Chunks of a run of frames: what each task of an array job renders.
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>

#include "app/cluster/frame_chunk.h"
#include "app/host/input_error.h"

namespace {

using Env = std::map<std::string, std::string>;

// The lookup holds a reference to env and returns pointers into its strings, so env must outlive
// both. An absent name gives null, as getenv does.
EnvLookup LookupIn(const Env& env) {
    return [&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

// With this the I/N cases do not depend on Slurm variables set where the tests run.
const Env kNoEnvironment;

// Both ends are included; a run whose end lies before its start is empty.
std::vector<int> FrameRun(int from, int to) {
    std::vector<int> v;
    for (int f = from; f <= to; ++f) v.push_back(f);
    return v;
}

TEST(FrameChunk, ChunksAreTheContiguousRunsOfTheFormula) {
    struct Case {
        int first, last, index, count;
        std::vector<int> frames;
    } cases[] = {
        {0, 9, 2, 3, {3, 4, 5}},
        {0, 9, 1, 3, {0, 1, 2}},
        {0, 9, 3, 3, {6, 7, 8, 9}},
        {10, 16, 1, 3, {10, 11}},  // 7 frames in 3: the longer chunk comes last
        {10, 16, 2, 3, {12, 13}},
        {10, 16, 3, 3, {14, 15, 16}},
        {7, 7, 1, 1, {7}},  // one frame
        {7, 7, 1, 3, {}},
        {7, 7, 3, 3, {7}},
        {0, 2, 1, 5, {}},  // more chunks than frames: some are empty
        {0, 2, 2, 5, {0}},
        {0, 2, 3, 5, {}},
        {0, 2, 4, 5, {1}},
        {0, 2, 5, 5, {2}},
        {5, 104, 4, 4, FrameRun(80, 104)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last) + " chunk " + std::to_string(c.index) + "/" +
                     std::to_string(c.count));
        EXPECT_EQ(FramesOfChunk(c.first, c.last, {c.index, c.count}), c.frames);
    }
}

// Whatever the counts, the chunks in order are every frame once, and no chunk is longer than
// another by more than one frame.
TEST(FrameChunk, ChunksCoverEveryFrameOnceInOrder) {
    for (int frames : {1, 2, 3, 7, 30, 31, 100})
        for (int count : {1, 2, 3, 4, 7, 29, 30, 31, 150}) {
            SCOPED_TRACE(std::to_string(frames) + " frames in " + std::to_string(count) + " chunks");
            std::vector<int> all;
            // The first chunk replaces both starting values. Each count is at least 1, so the
            // subtraction below cannot wrap.
            std::size_t shortest = SIZE_MAX, longest = 0;
            for (int i = 1; i <= count; ++i) {
                // The run starts at 100, so a chunk that gave offsets instead of frame numbers
                // would fail.
                std::vector<int> chunk = FramesOfChunk(100, 100 + frames - 1, {i, count});
                shortest = std::min(shortest, chunk.size());
                longest = std::max(longest, chunk.size());
                all.insert(all.end(), chunk.begin(), chunk.end());
            }
            // The chunks were joined in order, so a gap, a repeated frame or a swap shows up in
            // this one comparison.
            EXPECT_EQ(all, FrameRun(100, 100 + frames - 1));
            EXPECT_LE(longest - shortest, 1u);
        }
}

// Ten million frames in a million chunks are ten frames each, so the last chunk starts at 999999 *
// 10 = 9999990. The product behind its end is 10^13, far above the 32-bit limit of about 2.1 *
// 10^9.
TEST(FrameChunk, TheWidestRunSplitsWithoutOverflow) {
    // I * F would not fit in 32 bits here.
    EXPECT_EQ(FramesOfChunk(0, 9999999, {1000000, 1000000}), FrameRun(9999990, 9999999));
    // A chunk in the middle has a large product too: it starts at 499999 * 10 = 4999990.
    EXPECT_EQ(FramesOfChunk(0, 9999999, {500000, 1000000}), FrameRun(4999990, 4999999));
}

TEST(FrameChunk, ParsesIOfN) {
    FrameChunk c = ParseChunk("2/3", LookupIn(kNoEnvironment));
    EXPECT_EQ(c.index, 2);
    EXPECT_EQ(c.count, 3);
    // This is the largest count accepted; 1/1000001 is among the refusals below.
    c = ParseChunk("1000000/1000000", LookupIn(kNoEnvironment));
    EXPECT_EQ(c.index, 1000000);
}

TEST(FrameChunk, RefusesWhatIsNotIOfN) {
    // The index must lie in 1 to N, so 0/3 and 4/3 both fail. Signs, fractions, a leading blank
    // and a missing side are refused rather than read in part, and the word slurm counts only in
    // lower case.
    for (const char* text : {"", "3", "0/3", "4/3", "-1/3", "1/0", "/3", "1/", "a/b", "1/2/3", "1.5/3", " 1/3",
                             "1/1000001", "SLURM"}) {
        SCOPED_TRACE(text);
        try {
            ParseChunk(text, LookupIn(kNoEnvironment));
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(std::string("--chunk ") + text + ": expected I/N", 0), 0u) << e.what();
        }
    }
}

// The index is (ID - MIN) / STEP + 1 and the count is (MAX - MIN) / STEP + 1, with a step of 1
// when none is set. Task 4 of the array 0, 2, 4, 6 is thus chunk 3 of 4. Without a MAX the count
// comes from SLURM_ARRAY_TASK_COUNT, as in the third case.
TEST(FrameChunk, SlurmTaskGivesItsPlaceInTheArray) {
    struct Case {
        Env env;
        int index, count;
    } cases[] = {
        {{{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_MAX", "4"}}, 3, 4},
        {{{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_MAX", "9"}}, 1, 10},
        {{{"SLURM_ARRAY_TASK_ID", "6"}, {"SLURM_ARRAY_TASK_MIN", "5"}, {"SLURM_ARRAY_TASK_COUNT", "2"}}, 2, 2},
        {{{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_MAX", "4"},
          {"SLURM_ARRAY_TASK_COUNT", "4"}, {"SLURM_ARRAY_TASK_STEP", "1"}}, 4, 4},
        {{{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_MAX", "6"},
          {"SLURM_ARRAY_TASK_STEP", "2"}}, 3, 4},
    };
    for (const Case& c : cases) {
        FrameChunk chunk = ParseChunk("slurm", LookupIn(c.env));
        EXPECT_EQ(chunk.index, c.index) << "task " << c.env.at("SLURM_ARRAY_TASK_ID");
        EXPECT_EQ(chunk.count, c.count) << "task " << c.env.at("SLURM_ARRAY_TASK_ID");
    }
}

// A task's place can be told only from an unbroken range. Indexes 1 to 9 with a count of 3 must
// have gaps, so the chunk is refused instead of leaving frames that no task renders. A job id
// without a task id gets a message of its own.
TEST(FrameChunk, SlurmOutsideAnArrayTaskIsAClearError) {
    struct Case {
        Env env;
        const char* message;
    } cases[] = {
        {{}, "--chunk slurm: not running in a Slurm array job (no SLURM_ARRAY_TASK_ID)"},
        {{{"SLURM_JOB_ID", "77"}}, "--chunk slurm: Slurm job 77 is not an array job (no SLURM_ARRAY_TASK_ID)"},
        {{{"SLURM_ARRAY_TASK_ID", "2"}}, "--chunk slurm: SLURM_ARRAY_TASK_MIN is not set"},
        {{{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_MIN", "1"}}, "neither SLURM_ARRAY_TASK_MAX nor"},
        {{{"SLURM_ARRAY_TASK_ID", "x"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_MAX", "4"}},
         "SLURM_ARRAY_TASK_ID=x: expected a whole number"},
        {{{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_MAX", "9"},
          {"SLURM_ARRAY_TASK_COUNT", "3"}},
         "the array's indexes are not one range 1-9"},
        {{{"SLURM_ARRAY_TASK_ID", "9"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_MAX", "4"}},
         "task 9 is not in the array's range"},
        {{{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_MIN", "5"}, {"SLURM_ARRAY_TASK_MAX", "4"}},
         "SLURM_ARRAY_TASK_MAX is below SLURM_ARRAY_TASK_MIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ParseChunk("slurm", LookupIn(c.env));
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            // Some of the expected texts are only a part of the message, so it is searched and not
            // compared from its start.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
