// The run record that apply and submit share: turned into a task's command line and parsed back by
// the verbs' own declarations, it is the record it was.
#include <gtest/gtest.h>

#include <functional>
#include "app/host/input_error.h"
#include "app/cli/run_record.h"

namespace {

// The record that apply's (or submit's) declaration parses from `words` (IN OUT first).
RunRecord Parsed(const std::vector<std::string>& words, RunParser parser) {
    // The words go through the same conventions and declarations a verb sets up, on a fresh app
    // each time, so no value carries over from one parse to the next. The two positional files go
    // to their own list and are copied into the record afterwards.
    CLI::App app;
    FollowConventions(app);
    std::vector<std::string> files;
    AddArguments(app, "FILES", files);
    RunRecord parsed;
    DeclareRunRecord(app, parsed, parser);
    // The name given here is "apply" for either parser; only `parser` decides which options are
    // declared.
    ParseVerbArguments(app, "apply", words);
    EXPECT_EQ(files.size(), 2u);
    // The count check above does not stop the function, since a gtest ASSERT cannot be used where
    // a value is returned. This guard keeps the indexing in range; with a wrong count the files
    // stay unset and the caller's comparison fails too.
    if (files.size() == 2) {
        parsed.sequence.in = files[0];
        parsed.sequence.out = files[1];
    }
    return parsed;
}

// One row for each field under test. `forTasks` is false for chunk, time and format, which
// Submit's parser must refuse; the other rows must come back through both parsers.
struct Field {
    const char* name;
    std::function<void(RunRecord&)> set;
    bool forTasks;  // one a task of submit's can be given
};

// Each field, set to a value that a round trip through text could spoil (spaces, a leading dash, an =).
const Field kFields[] = {
    {"frames", [](RunRecord& r) { r.sequence.frames = "1-10x2"; }, true},
    {"chunk", [](RunRecord& r) { r.sequence.chunk = "slurm"; }, false},
    {"time", [](RunRecord& r) { r.sequence.time = "-2.5"; }, false},
    {"frame offset", [](RunRecord& r) { r.sequence.frameOffset = "-1000"; }, true},
    {"threads", [](RunRecord& r) { r.sequence.threads = "3"; }, true},
    {"depth", [](RunRecord& r) { r.sequence.depth = "half"; }, true},
    {"format", [](RunRecord& r) { r.sequence.format = "exr"; }, false},
    {"in place", [](RunRecord& r) { r.sequence.inPlace = true; }, true},
    {"skip existing", [](RunRecord& r) { r.sequence.skipExisting = true; }, true},
    {"quiet", [](RunRecord& r) { r.sequence.quiet = true; }, true},
    {"verbose", [](RunRecord& r) { r.sequence.verbose = true; }, true},
    {"scene", [](RunRecord& r) { r.map.scenePath = "/shots/a grade.txs"; }, true},
    {"sets", [](RunRecord& r) { r.map.sets = {"hsl_on=1", "hsl_hue_off=0@1,90@7"}; }, true},
    {"maps", [](RunRecord& r) { r.map.maps = {"src_tex=checker:4", "hsv_hue_gain_tex=bitmap:/a b.png"}; }, true},
    {"config", [](RunRecord& r) { r.colour.config = "/looks/show config.ocio"; }, true},
    {"working", [](RunRecord& r) { r.colour.working = "ACEScg"; }, true},
    {"from", [](RunRecord& r) { r.colour.from = "sRGB - Texture"; }, true},
    {"to", [](RunRecord& r) { r.colour.to = "ACEScct"; }, true},
    {"display", [](RunRecord& r) { r.colour.display = "sRGB"; }, true},
    {"view", [](RunRecord& r) { r.colour.view = "ACES 1.0 - SDR Video"; }, true},
    {"look", [](RunRecord& r) { r.colour.look = "A, -B"; }, true},
    {"clamp negative", [](RunRecord& r) { r.colour.clampNegative = true; }, true},
};

// The base of every record here. Both files are set because Parsed expects exactly two
// positionals, and the space in `out` must come back within one word.
RunRecord WithFiles() {
    RunRecord r;
    r.sequence.in = "/plates/in_####.exr";
    r.sequence.out = "graded plates/out_####.exr";
    return r;
}

TEST(RunRecord, EachFieldAloneComesBackFromTheTaskArguments) {
    for (const Field& f : kFields) {
        RunRecord record = WithFiles();
        f.set(record);
        // Without this, a setter that changed nothing, or a comparison that overlooked the field,
        // would let the round trip pass while proving nothing.
        ASSERT_NE(record, WithFiles()) << f.name;
        const std::vector<std::string> words = TaskArguments(record);
        EXPECT_EQ(Parsed(words, RunParser::Apply), record) << f.name;
        if (f.forTasks) {
            EXPECT_EQ(Parsed(words, RunParser::Submit), record) << f.name;
        }
    }
}

TEST(RunRecord, EveryFieldTogetherComesBackFromTheTaskArguments) {
    // Two records are needed, since one holding chunk, time or format could not go through
    // Submit's parser.
    RunRecord all = WithFiles(), forTasks = WithFiles();
    for (const Field& f : kFields) {
        f.set(all);
        if (f.forTasks) f.set(forTasks);
    }
    EXPECT_EQ(Parsed(TaskArguments(all), RunParser::Apply), all);
    EXPECT_EQ(Parsed(TaskArguments(forTasks), RunParser::Submit), forTasks);
}

TEST(RunRecord, TheTaskLineKeepsTheOrderItHasAlwaysHad) {
    RunRecord r = WithFiles();
    r.sequence.frames = "1-3";
    r.sequence.chunk = "slurm";
    r.sequence.threads = "2";
    r.sequence.depth = "half";
    r.sequence.quiet = true;
    r.map.sets = {"hsl_on=1"};
    r.colour.working = "ACEScg";
    // The round trips compare records and would miss a change of order, so the words are spelled
    // out here. The order is TaskArguments' own: `--set` comes before `--depth` although depth is
    // assigned first above. Fields left unset add no words.
    const std::vector<std::string> expected = {r.sequence.in, r.sequence.out, "--frames", "1-3", "--chunk", "slurm",
                                               "--threads", "2", "--set", "hsl_on=1", "--depth", "half", "--quiet",
                                               "--working", "ACEScg"};
    EXPECT_EQ(TaskArguments(r), expected);
}

TEST(RunRecord, SubmitTakesNoOptionOfOneRunAlone) {
    for (const Field& f : kFields) {
        if (f.forTasks) continue;
        RunRecord record = WithFiles();
        f.set(record);
        // The first test parses the same words with Apply's declaration and gets the record back,
        // so what refuses them here is Submit's.
        EXPECT_THROW(Parsed(TaskArguments(record), RunParser::Submit), InputError) << f.name;
    }
}

}  // namespace
