// `tintrix submit` without a cluster: the script it writes, run by bash as each array task would
// run it, and its hand-over to an sbatch that stands in for Slurm's.
#include <sys/stat.h>

#include "tests/app/cli/app_fixture.h"

namespace app_test {
namespace {

using Args = std::vector<std::string>;

// Each test gets seven input frames, an empty output folder, a folder "whole" for the reference
// made by apply, and a small shell script named sbatch that records what it is handed. Tests run
// the written script with the array variables set by hand and compare its frames with the
// reference byte for byte.
class SubmitTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Folder names a careless script would split, expand or run.
        in_ = "plates in/it's \"$HOME\" `x`";
        // The percent sign has to be doubled in a log name, and $(id) would run a command wherever
        // the path went unquoted. Both folders stay relative here, so submit itself has to make
        // them absolute for the script.
        out_ = "graded 100%/$(id)";
        fs::create_directories(PathOf(in_));
        fs::create_directories(PathOf(out_));
        fs::create_directories(PathOf("whole"));
        fs::create_directories(PathOf("bin"));
        // Only frames 1 to 7 exist; a test below counts on frame 8 being absent.
        for (int f = 1; f <= 7; ++f) {
            Image img = VariedImage(8, 6, 3, 0.0f, 1.0f, static_cast<unsigned>(f));
            img.type = OIIO::TypeDesc::UINT16;
            ASSERT_TRUE(WriteImage(Frame(in_, f), img));
        }
        // An sbatch that keeps what it was given and answers as sbatch --parsable does.
        WriteFile(PathOf("bin/sbatch"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$SBATCH_RECORD.args\"\n"
                                         "cat > \"$SBATCH_RECORD.script\"\necho '4242;cluster'\n");
        // Without the execute permission the search along PATH would not take this file.
        fs::permissions(PathOf("bin/sbatch"), fs::perms::owner_all);
    }

    // The four digits match the four # signs of the patterns given to the program.
    std::string Frame(const std::string& folder, int f) const {
        char name[32];
        std::snprintf(name, sizeof name, "/f_%04d.png", f);
        return PathOf(folder) + name;
    }

    // Runs `tintrix submit` in the test's folder with relative paths, the stand-in sbatch first on PATH.
    RunResult Submit(const Args& options, const std::string& environment = "") const {
        // $PATH stands outside the quotes for the shell to expand. The extra environment comes
        // after these assignments, and the last assignment of a name wins, so a test can replace
        // PATH altogether.
        std::string cmd = "PATH=" + Quote(PathOf("bin")) + ":\"$PATH\" SBATCH_RECORD=" + Quote(PathOf("record")) + " " +
                          environment + " " + Program() + " submit " + Quote(in_ + "/f_####.png") + " " +
                          Quote(out_ + "/f_####.png");
        // Each element is quoted by itself and arrives as one argument, even with spaces or a
        // newline in it.
        for (const std::string& a : options) cmd += " " + Quote(a);
        return RunCommand(cmd);
    }

    // The record is not cleared within a test, so a check that nothing was submitted only tells
    // something if no earlier call in that test reached the recording sbatch.
    bool SbatchRan() const { return fs::exists(PathOf("record.script")); }

    std::string in_, out_;
};

// The hue is keyed from 0 at frame 1 to 90 at frame 7, so a task that took the wrong frame number
// would grade differently. Tests append to these options, and a later --frames or --tasks replaces
// the one here.
const Args kSettings{"--frames", "1-7", "--tasks", "3", "--set", "hsl_on=1", "--set", "hsl_hue_off=0@1,90@7"};

TEST_F(SubmitTest, EachTaskOfTheScriptRendersItsChunkAsApplyDoes) {
    Args options = kSettings;
    options.push_back("--dry-run");
    RunResult r = Submit(options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(SbatchRan());
    const std::string script = r.out;
    EXPECT_NE(script.find("#SBATCH --array=1-3\n"), std::string::npos) << script;
    WriteFile(PathOf("job.sh"), script);

    // The script run elsewhere, as a node runs it: its paths are absolute.
    const std::vector<std::vector<int>> chunks{{1, 2}, {3, 4}, {5, 6, 7}};
    for (int task = 1; task <= 3; ++task) {
        // Slurm's part is played by the three variables. Starting from / makes a path that was
        // left relative fail.
        RunResult t = RunCommand("cd / && SLURM_ARRAY_TASK_ID=" + std::to_string(task) +
                                 " SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=3 bash " + Quote(PathOf("job.sh")));
        ASSERT_EQ(t.status, 0) << t.err;
        for (int f = 1; f <= 7; ++f) {
            // The tasks share one output folder and run in order, so what earlier tasks wrote is
            // still there. After task 2 frames 1 to 4 must exist and 5 to 7 must not, which shows
            // that a task writes no frame of a later one.
            const bool mine = std::find(chunks[task - 1].begin(), chunks[task - 1].end(), f) != chunks[task - 1].end();
            const bool before = f < chunks[task - 1].front();
            EXPECT_EQ(fs::exists(Frame(out_, f)), mine || before) << "task " << task << " frame " << f;
        }
    }
    // The reference is one apply run with the same frames and settings, made from the test's own
    // folder.
    RunResult whole = Run({"apply", in_ + "/f_####.png", "whole/f_####.png", "--frames", "1-7", "--quiet", "--set",
                           "hsl_on=1", "--set", "hsl_hue_off=0@1,90@7"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (int f = 1; f <= 7; ++f) EXPECT_EQ(ReadFile(Frame(out_, f)), ReadFile(Frame("whole", f))) << "frame " << f;

    // Outside an array job the script stops with apply's own error.
    RunResult outside = RunCommand("env -u SLURM_ARRAY_TASK_ID -u SLURM_JOB_ID bash " + Quote(PathOf("job.sh")));
    EXPECT_EQ(outside.status, 2);
    EXPECT_TRUE(ErrorSays(outside, "--chunk slurm: not running in a Slurm array job"));
}

TEST_F(SubmitTest, SubmitsTheScriptAndPrintsTheJobId) {
    Args options = kSettings;
    // Logging into the output folder brings its percent sign into the --output line.
    options.insert(options.end(), {"--threads", "2", "--logs", out_, "--sbatch", "-p 'render farm' --mem=1G"});
    RunResult r = Submit(options);
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the id is printed; the cluster name after the semicolon is dropped.
    EXPECT_EQ(r.out, "4242\n");
    // The script travels through standard input, so --parsable is the only argument sbatch gets.
    EXPECT_EQ(ReadFile(PathOf("record.args")), "--parsable\n");
    options.push_back("--dry-run");
    RunResult dry = Submit(options);
    ASSERT_EQ(dry.status, 0) << dry.err;
    // The dry run in between does not call sbatch, so this is still the script of the real
    // submission.
    const std::string script = ReadFile(PathOf("record.script"));
    EXPECT_EQ(script, dry.out) << "what --dry-run prints is what is submitted";
    // The thread count appears twice, as the cores asked of Slurm and as the option handed to
    // apply, so a task uses as many threads as it has cores. The log folder has become absolute
    // with its percent sign doubled, while $(id) is kept as plain text.
    for (const std::string& line : Args{"#SBATCH --cpus-per-task=2\n", "#SBATCH \"-p\" \"render farm\"\n",
                                   "#SBATCH \"--mem=1G\"\n",
                                   "#SBATCH --output=\"" + PathOf("graded 100%%/$(id)") + "/tintrix-%A_%a.log\"\n",
                                   "#SBATCH --chdir=\"" + dir_.string() + "\"\n", "'--threads' '2'"})
        EXPECT_NE(script.find(line), std::string::npos) << line << "\nin\n" << script;
}

TEST_F(SubmitTest, SbatchFailureIsOneLineNamingWhatItSaid) {
    // The script is read to its end before the failure, so that submit is not left writing into a
    // closed pipe.
    WriteFile(PathOf("bin/sbatch"), "#!/bin/sh\ncat >/dev/null\necho 'sbatch: error: Batch job submission failed:' >&2\n"
                                     "echo 'Invalid partition name specified' >&2\nexit 1\n");
    RunResult r = Submit(kSettings);
    EXPECT_EQ(r.status, 2);
    // The two lines of standard error are joined with a space. The first "sbatch:" is added by
    // submit, the second belongs to the quoted text. The exit status is 2 although this sbatch
    // exits with 1.
    EXPECT_TRUE(ErrorSays(r, "sbatch: sbatch: error: Batch job submission failed: Invalid partition name specified"));
    EXPECT_EQ(r.out, "");
    // A job that sbatch --wait saw fail.
    WriteFile(PathOf("bin/sbatch"), "#!/bin/sh\ncat >/dev/null\necho 99\nexit 2\n");
    r = Submit(kSettings);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(ErrorSays(r, "job 99 ended in failure (sbatch exit status 2)"));

    // This PATH follows the one set by Submit and replaces it, so no sbatch can be found.
    r = Submit(kSettings, "PATH=/nonexistent");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(ErrorSays(r, "sbatch: not found on PATH"));
}

TEST_F(SubmitTest, NothingIsSubmittedThatTheTasksCouldNotRun) {
    fs::create_directories(PathOf("locked"));
    // The folder can be read and entered but not written to.
    fs::permissions(PathOf("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = geteuid() == 0;  // root writes into any folder
    WriteFile(PathOf("damaged.txs"), "not a scene");
    struct Case {
        Args options;
        const char* message;
        bool asRootToo;
    } cases[] = {
        {{"--set", "gamma=20"}, "--set gamma=20", true},
        {{"--map", "src_tex=checker"}, "src_tex would be replaced", true},
        {{"--map", "pre_mask=bitmap:nowhere.png"}, "nowhere.png", true},
        {{"--scene", "missing.txs"}, "missing.txs", true},
        {{"--scene", "damaged.txs"}, "damaged.txs", true},
        {{"--frames", "1-8"}, "frame 8: ", true},
        {{"--tasks", "0"}, "--tasks 0: expected a count from 1 to 100000", true},
        {{"--depth", "int7"}, "--depth int7", true},
        {{"--logs", "nowhere"}, "--logs ", true},
        {{"--logs", "locked"}, "not writable", false},
        {{"--sbatch", "gpu"}, "'gpu' is not an option", true},
        {{"--sbatch", "--array=1-9"}, "the array is made from --tasks", true},
        {{"--bogus"}, "submit: unknown option '--bogus'", true},
        {{"--max-running", "0"}, "--max-running 0: expected a count from 1 to 100000", true},
        {{"--job-name", "two\nlines"}, "expected a name on one line", true},
    };
    for (const Case& c : cases) {
        // Permission bits do not stop root, so the case of the locked folder would not fail for
        // it.
        if (root && !c.asRootToo) continue;
        Args options = kSettings;
        // The case's options come last and override the good ones: with --frames 1-8 after 1-7 the
        // check meets frame 8, which has no input.
        options.insert(options.end(), c.options.begin(), c.options.end());
        RunResult r = Submit(options);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(ErrorSays(r, c.message));
        // The exit status alone would not show whether the job had already been handed over, so
        // the absence of the record is checked for each case.
        EXPECT_FALSE(SbatchRan()) << c.message;
    }
    // The output's folder is checked as apply checks it.
    RunResult r = RunCommand("PATH=" + Quote(PathOf("bin")) + ":\"$PATH\" " + Program() + " submit " +
                             Quote(in_ + "/f_####.png") + " no/such/f_####.png --frames 1-7 --tasks 2");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(ErrorSays(r, "no/such/f_0001.png"));
    EXPECT_FALSE(SbatchRan());
    // Each set lacks one of the two required options. kSettings is not used because it holds both.
    for (const Args& missing : {Args{"--tasks", "2"}, Args{"--frames", "1-7"}}) {
        r = Submit(missing);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(ErrorSays(r, "submit: needs"));
    }
}

// The #SBATCH line of `option` in a script ("--array" gives "1-3").
std::string Directive(const std::string& script, const std::string& option) {
    // The equals sign belongs to the search text, so an option whose name merely begins the same
    // way is not taken for this one.
    const std::string head = "#SBATCH " + option + "=";
    const auto at = script.find(head);
    if (at == std::string::npos) return "";
    // The length runs from the end of the head to the newline, both counted from the start of the
    // script. The quotes around a value are kept.
    return script.substr(at + head.size(), script.find('\n', at) - at - head.size());
}

// Twenty tasks for seven frames become seven, with one note on standard error. A limit is written
// after a percent sign, as Slurm reads it: 1-7%4 runs at most four tasks at once. A limit of 5 on
// three tasks would never take effect and is left out.
TEST_F(SubmitTest, NoTaskIsLeftWithoutAFrameAndTheArrayCanBeThrottled) {
    const struct {
        Args options;
        std::string array, note;
    } cases[] = {
        {{"--tasks", "3"}, "1-3", ""},
        {{"--tasks", "20"}, "1-7", "tintrix: submit: --tasks 20 is more than the 7 frames: 7 tasks of one frame each\n"},
        {{"--tasks", "3", "--max-running", "2"}, "1-3%2", ""},
        {{"--tasks", "20", "--max-running", "4"}, "1-7%4", "tintrix: submit: --tasks 20 is more than the 7 frames"},
        {{"--tasks", "3", "--max-running", "5"}, "1-3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        Args options{"--frames", "1-7", "--dry-run"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        RunResult r = Submit(options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Directive(r.out, "--array"), c.array) << r.out;
        // Only the start is compared, since one case gives just the beginning of its note. For an
        // empty note this holds for whatever was printed, so the count of newlines below is what
        // catches an unexpected message.
        EXPECT_EQ(r.err.substr(0, c.note.size()), c.note);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.note.empty() ? 0 : 1) << r.err;
    }
}

TEST_F(SubmitTest, TheJobIsNamedAfterTheOutputUnlessANameIsGiven) {
    RunResult r = Submit({"--frames", "1-7", "--tasks", "2", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The name is the output's file name without the frame digits, the underscore before them and
    // the extension: f_####.png gives f.
    EXPECT_EQ(Directive(r.out, "--job-name"), "\"f\"");
    r = Submit({"--frames", "1-7", "--tasks", "2", "--dry-run", "--job-name", "shot \"010\" grade"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Quotes inside the name are escaped, as they are in the other quoted words of a directive.
    EXPECT_EQ(Directive(r.out, "--job-name"), "\"shot \\\"010\\\" grade\"");
}

TEST_F(SubmitTest, TheTasksReadTheSceneAsItWasWhenSubmitted) {
    fs::create_directories(PathOf("logs"));
    ASSERT_EQ(Run({"scene", "new", "grade.txs", "--set", "hsl_on=1", "--set", "hsl_hue_off=120"}).status, 0);
    // The bytes are kept now because the scene file is changed further down.
    const std::string submitted = ReadFile(PathOf("grade.txs"));
    // A dry run prints the script that would be submitted and keeps no copy, here or beside the logs.
    RunResult dry = Submit({"--frames", "1-7", "--tasks", "1", "--scene", "grade.txs", "--logs", "logs", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(fs::is_empty(PathOf("logs")));
    for (const auto& e : fs::directory_iterator(dir_)) {
        if (e.path().extension() == ".txs") {
            EXPECT_EQ(e.path().filename(), "grade.txs") << "a dry run wrote it";
        }
    }
    RunResult r = Submit({"--frames", "1-7", "--tasks", "1", "--scene", "grade.txs", "--logs", "logs"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string script = ReadFile(PathOf("record.script"));
    // The copy beside the logs holds the scene's bytes, and the script names it, not the original.
    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(PathOf("logs"))) copies.push_back(e.path());
    // The copy must be the only entry, as copies[0] is read below.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].extension(), ".txs");
    // The copy's name begins with the job's name, here f.
    EXPECT_EQ(copies[0].filename().string().rfind("f-", 0), 0u) << copies[0];
    EXPECT_EQ(ReadFile(copies[0]), submitted);
    EXPECT_NE(script.find(Quote(copies[0].string())), std::string::npos) << script;
    EXPECT_EQ(script.find(Quote(PathOf("grade.txs"))), std::string::npos) << script;
    // The name must come out the same in both runs, so it cannot hold a time or a random part.
    EXPECT_EQ(dry.out, script) << "a dry run names the copy a real submit keeps";

    // The grade is changed after submitting; the task renders what was submitted.
    ASSERT_EQ(Run({"scene", "set", "grade.txs", "hsl_hue_off=240"}).status, 0);
    WriteFile(PathOf("job.sh"), script);
    RunResult task = RunCommand("cd / && SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=1 bash " +
                                Quote(PathOf("job.sh")));
    ASSERT_EQ(task.status, 0) << task.err;
    WriteFile(PathOf("submitted.txs"), submitted);
    // The reference uses the saved bytes, since grade.txt's scene has changed by now. A single
    // image has no frame range, so --time gives it the frame that the task had for this file.
    ASSERT_EQ(Run({"apply", Frame(in_, 4), "whole/f_0004.png", "--scene", "submitted.txs", "--time", "4", "--quiet"}).status, 0);
    EXPECT_EQ(ReadFile(Frame(out_, 4)), ReadFile(Frame("whole", 4)));

    // The same scene submitted again is the same copy; a changed one is a copy of its own.
    ASSERT_EQ(Submit({"--frames", "1-7", "--tasks", "1", "--scene", "submitted.txs", "--logs", "logs"}).status, 0);
    ASSERT_EQ(Submit({"--frames", "1-7", "--tasks", "1", "--scene", "grade.txs", "--logs", "logs"}).status, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(PathOf("logs")), fs::directory_iterator()), 2);
}

// Each option submit hands on reaches the task as apply takes it: the task renders what one apply
// with the same options renders here (a sub-map's file named relative to here, the task run from /).
TEST_F(SubmitTest, TheTaskRendersWhatApplyWithTheSameOptionsRenders) {
    // One list feeds both commands, so they cannot drift apart. The depth differs from the 16-bit
    // inputs, and an offset of -3 gives frame 1 the grade of the scene's frame 4, so losing either
    // option would change the output's bytes. Both output folders are empty at this point, so
    // --skip-existing leaves no frame out.
    const Args passed{"--set", "hsl_on=1", "--set", "hsl_hue_off=0@1,90@7", "--map",
                      "hsv_hue_gain_tex=bitmap:" + in_ + "/f_0002.png", "--depth", "uint8", "--frame-offset", "-3",
                      "--skip-existing", "--quiet"};
    Args options{"--frames", "1-7", "--tasks", "1", "--threads", "2", "--dry-run"};
    options.insert(options.end(), passed.begin(), passed.end());
    RunResult r = Submit(options);
    ASSERT_EQ(r.status, 0) << r.err;
    WriteFile(PathOf("job.sh"), r.out);
    // An array of one task is chunk 1 of 1, so this single run renders all seven frames.
    RunResult task = RunCommand("cd / && SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=1 bash " +
                                Quote(PathOf("job.sh")));
    ASSERT_EQ(task.status, 0) << task.err;
    EXPECT_EQ(task.out, "");  // --quiet reached it
    Args apply{"apply", in_ + "/f_####.png", "whole/f_####.png", "--frames", "1-7", "--threads", "2"};
    apply.insert(apply.end(), passed.begin(), passed.end());
    ASSERT_EQ(Run(apply).status, 0);
    for (int f = 1; f <= 7; ++f) EXPECT_EQ(ReadFile(Frame(out_, f)), ReadFile(Frame("whole", f))) << "frame " << f;
}

TEST_F(SubmitTest, TheColourOptionsReachTheTasksAndAreCheckedFirst) {
    // The same list goes to submit and to apply. The names hold spaces, so they also show that an
    // option's value stays one word on its way through the script.
    const Args passed{"--working", "ACEScg", "--from", "sRGB - Texture", "--display", "sRGB", "--view", "Raw",
                      "--clamp-negative", "--set", "hsl_on=1", "--set", "hsl_hue_off=40", "--quiet"};
    Args options{"--frames", "1-7", "--tasks", "1", "--dry-run"};
    options.insert(options.end(), passed.begin(), passed.end());
    RunResult r = Submit(options);
    ASSERT_EQ(r.status, 0) << r.err;
    WriteFile(PathOf("job.sh"), r.out);
    RunResult task = RunCommand("cd / && SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=1 bash " +
                                Quote(PathOf("job.sh")));
    ASSERT_EQ(task.status, 0) << task.err;
    Args apply{"apply", in_ + "/f_####.png", "whole/f_####.png", "--frames", "1-7", "--threads", "1"};
    apply.insert(apply.end(), passed.begin(), passed.end());
    ASSERT_EQ(Run(apply).status, 0);
    for (int f = 1; f <= 7; ++f) EXPECT_EQ(ReadFile(Frame(out_, f)), ReadFile(Frame("whole", f))) << "frame " << f;

    // What a task's apply would refuse is refused here, in apply's words, and nothing is submitted.
    const struct {
        Args options;
        const char* says;
    } refused[] = {
        {{"--working", "ACEScg"}, "names no colour space in its metadata; give --from SPACE"},
        {{"--working", "ACEScgg", "--from", "sRGB - Texture"}, "--working ACEScgg: no colour space of that name"},
        {{"--from", "sRGB - Texture"}, "--from"},
        {{"--clamp-negative"}, "--clamp-negative: needs --working SPACE"},
        {{"--working", "ACEScg", "--from", "sRGB - Texture", "--look", "Nope"}, "--look Nope: no look of that name"},
        {{"--config", "missing.ocio", "--working", "ACEScg", "--from", "sRGB - Texture"}, "missing.ocio"},
        {{"--time", "2"}, "submit: unknown option '--time'"},
    };
    for (const auto& c : refused) {
        // There is no --dry-run here, so an option that slipped through the checks would reach
        // sbatch and leave its record.
        Args bad{"--frames", "1-7", "--tasks", "2"};
        bad.insert(bad.end(), c.options.begin(), c.options.end());
        RunResult b = Submit(bad);
        EXPECT_EQ(b.status, 2) << c.says;
        EXPECT_TRUE(ErrorSays(b, c.says)) << b.err;
    }
    EXPECT_FALSE(SbatchRan());
}

TEST_F(SubmitTest, AFrameOffsetReachesTheTasksAndFramesOutsideTheKeysAreNoted) {
    // The scene's frame is the file's frame minus the offset: with -100, frames 1-7 become
    // 101-107. They lie within the keys at 100 and 107, so nothing is noted.
    RunResult r = Submit({"--frames", "1-7", "--tasks", "2", "--dry-run", "--set", "hsl_on=1", "--set",
                          "hsl_hue_off=0@100,90@107", "--frame-offset", "-100"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("'--frame-offset' '-100'"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    // Without the offset frames 1-7 all come before the first key at 100. That is allowed, so the
    // status is 0 and the remark goes to standard error, apart from the script on standard output.
    r = Submit({"--frames", "1-7", "--tasks", "2", "--dry-run", "--set", "hsl_on=1", "--set", "hsl_hue_off=0@100,90@107"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("--frame-offset"), std::string::npos);
    EXPECT_EQ(r.err, "tintrix: frames 1-7 all lie before the first key, frame 100: the grade does not change over them\n");
    r = Submit({"--frames", "1-7", "--tasks", "2", "--dry-run", "--frame-offset", "ten"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(ErrorSays(r, "--frame-offset ten: expected a whole number of frames"));
    // Frames the offset moves past the scene's frames are refused before anything is submitted.
    r = Submit({"--frames", "9999990-9999999", "--tasks", "2", "--frame-offset", "-10000000"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(ErrorSays(r, "--frames 9999990-9999999: with --frame-offset -10000000 frame 9999990 is the scene's "
                             "frame 19999990, outside the scene's frames -13421772 to 13421772"));
    EXPECT_FALSE(SbatchRan());
}

TEST_F(SubmitTest, AnOutputThatIsTheInputThroughALinkedFolderIsRefusedAsApplyRefusesIt) {
    // The link gives the same files a second path, so comparing the two patterns as text would not
    // find that the output is the input. Rendering there would overwrite the plates.
    fs::create_directory_symlink(PathOf(in_), PathOf("same plates"));
    // The command is built by hand because Submit always writes to out_.
    RunResult r = RunCommand("PATH=" + Quote(PathOf("bin")) + ":\"$PATH\" SBATCH_RECORD=" + Quote(PathOf("record")) +
                             " " + Program() + " submit " + Quote(in_ + "/f_####.png") + " " +
                             Quote("same plates/f_####.png") + " --frames 1-7 --tasks 2");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(ErrorSays(r, "is the input"));
    EXPECT_FALSE(SbatchRan());
}

}  // namespace
}  // namespace app_test
