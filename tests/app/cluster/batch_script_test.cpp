// The words of a batch script: what the shell and sbatch will make of each path and option.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/cluster/batch_script.h"
#include "app/host/input_error.h"
#include "app/cluster/sbatch_submit.h"

namespace {

using Words = std::vector<std::string>;

// What bash makes of `word` as the argument of a command.
std::string ThroughBash(const std::string& word) {
    // The word is pasted bare into a printf command, and that command is quoted whole because
    // popen gives it to sh first. sh takes off the outer quoting, then bash reads the word itself.
    // printf '%s' adds no newline, and it repeats for each argument, so a word that bash split at
    // a space would come back without the space.
    const std::string command = "bash -c " + ShellWord("printf '%s' " + word);
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "<popen failed>";
    std::string out;
    char buf[256];
    // The bytes are appended by the count fread returns, and the loop ends when a read gives none.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// Three tests share these texts. The one with a newline has no form as a directive, so the
// directive test leaves it out of its round trip.
const char* const kAwkwardTexts[] = {
    "plain", "with space", "it's", "\"double\"", "$HOME", "${HOME}", "`id`", "$(id)", "a\nb", "back\\slash",
    "'", "''", "-n", "*", "semi;colon && echo no", "#hash", "tab\there", "trailing\\",
};

TEST(BatchScript, ShellWordsReachTheCommandUnchanged) {
    for (const char* text : kAwkwardTexts) EXPECT_EQ(ThroughBash(ShellWord(text)), text) << ShellWord(text);
    EXPECT_EQ(ThroughBash(ShellWord("")), "");
}

// Quotes vanish and pieces that touch join into one word, so a'b'"c"d is abcd. Blanks alone give
// no word, but '' gives an empty one. Inside double quotes a backslash goes only before a quote or
// another backslash in these cases: "\q" keeps its own.
TEST(BatchScript, SplitsWordsAsAShellWouldWithoutExpanding) {
    struct Case {
        const char* text;
        Words words;
    } cases[] = {
        {"", {}},
        {"  ", {}},
        {"-p gpu", {"-p", "gpu"}},
        {" --mem=4G\t--exclusive ", {"--mem=4G", "--exclusive"}},
        {"--comment='a b'", {"--comment=a b"}},
        {"--comment=\"x\\\"y\"", {"--comment=x\"y"}},
        {"\"a\\\\b\" \"\\q\"", {"a\\b", "\\q"}},
        {"a\\ b", {"a b"}},
        {"'$HOME' \"$HOME\" `id` $(id)", {"$HOME", "$HOME", "`id`", "$(id)"}},
        {"'' x", {"", "x"}},
        {"a'b'\"c\"d", {"abcd"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitWords(c.text, "t"), c.words) << c.text;
    // The splitting of shell words is the inverse of ShellWord.
    for (const char* text : kAwkwardTexts) EXPECT_EQ(SplitWords(ShellWord(text), "t"), Words{text}) << text;
}

TEST(BatchScript, AnUnclosedQuoteIsAnError) {
    // The texts end inside single quotes, inside double quotes, after a backslash with nothing to
    // escape, and after a closing quote that is itself escaped.
    for (const char* text : {"'abc", "\"abc", "abc\\", "a \"b\\\""}) {
        try {
            SplitWords(text, std::string("--sbatch ") + text);
            ADD_FAILURE() << text << " accepted";
        } catch (const InputError& e) {
            // rfind with position 0 can match only at the start, so this checks that the message
            // opens with the label given as the second argument of SplitWords.
            EXPECT_EQ(std::string(e.what()).rfind(std::string("--sbatch ") + text + ": ", 0), 0u) << e.what();
        }
    }
}

TEST(BatchScript, SbatchOptionsBecomeOneDirectiveEach) {
    // An option followed by a word without a leading dash takes that word as its value, so -p gpu
    // is one directive of two words. --exclusive is followed by another option and stands alone.
    const std::vector<Words> expected{{"-p", "gpu"}, {"--mem=4G"}, {"--exclusive"}, {"--comment", "a b"},
                                      {"-t", "1:00:00"}, {"--qos=low"}, {"-Jname"}};
    EXPECT_EQ(SbatchDirectives("-p gpu --mem=4G --exclusive --comment 'a b' -t 1:00:00 --qos=low -Jname"), expected);
    EXPECT_TRUE(SbatchDirectives("").empty());
}

// Two kinds are refused: words that belong to no option, and options whose value the script sets
// itself. In "-p gpu extra" gpu is the value of -p, so extra is the stray word; in "--mem=4G gpu"
// the value is already given after the equals sign, so gpu is. The last case shows that an error
// of the word splitting comes through under the same prefix.
TEST(BatchScript, RefusesSbatchOptionsThatWouldChangeTheJob) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"gpu", "'gpu' is not an option"},
        {"--mem=4G gpu", "'gpu' is not an option"},
        {"-p gpu extra", "'extra' is not an option"},
        {"--array=1-3", "the array is made from --tasks"},
        {"-a 1-3", "the array is made from --tasks"},
        {"--wrap=ls", "--wrap would replace the job's script"},
        {"-c 4", "each task asks for the cores of --threads"},
        {"--cpus-per-task=2", "each task asks for the cores of --threads"},
        {"--comment 'a", "a ' is not closed"},
    };
    for (const Case& c : cases) {
        try {
            SbatchDirectives(c.text);
            ADD_FAILURE() << c.text << " accepted";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(std::string("--sbatch ") + c.text + ": ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(BatchScript, DirectiveWordsAreDoubleQuoted) {
    EXPECT_EQ(DirectiveWord("/a b/c", "x"), "\"/a b/c\"");
    // Only the double quote and the backslash gain a backslash; the dollar sign and the single
    // quote stay as they are.
    EXPECT_EQ(DirectiveWord("x\"y\\z$'", "x"), "\"x\\\"y\\\\z$'\"");
    // sbatch splits these as the shell splits double quotes.
    for (const char* text : kAwkwardTexts) {
        // A directive is one line of the script, so a newline cannot be carried in it; the refusal
        // is checked below.
        if (std::string(text).find('\n') != std::string::npos) continue;
        EXPECT_EQ(SplitWords(DirectiveWord(text, "x"), "t"), Words{text}) << text;
    }
    EXPECT_THROW(DirectiveWord("a\nb", "x"), InputError);
}

// In an sbatch log name a percent sign starts a pattern such as %A, so a literal one is doubled. A
// backslash there turns the patterns off, which would also lose the job and task numbers of the
// log name, so it is refused.
TEST(BatchScript, LogNamesKeepTheirPercentSigns) {
    EXPECT_EQ(OutputNameLiteral("/logs/100%/x", "x"), "/logs/100%%/x");
    EXPECT_THROW(OutputNameLiteral("/logs/a\\b", "x"), InputError);
}

TEST(BatchScript, TheScriptAsksForWhatEachTaskNeeds) {
    BatchJob job;
    job.program = "/opt/tintrix/bin/tintrix";
    job.pluginDir = "/opt/tintrix/my plugins";
    job.workDir = "/home/me/shot 1";
    job.logDir = "/home/me/logs 50%";
    job.tasks = 12;
    job.threads = 8;
    job.userDirectives = {{"-p", "render farm"}, {"--mem=4G"}};
    job.applyArgs = {"/in/it's_####.exr", "/out/$x_####.exr", "--frames", "0-99", "--chunk", "slurm"};
    const std::string script = BatchScript(job);
    EXPECT_EQ(script.rfind("#!/bin/bash\n", 0), 0u);
    // The percent sign of the folder is doubled while those of %A_%a stay single, for Slurm to
    // fill in the job and the task. Each word of a user directive is quoted by itself.
    for (const char* line : {"#SBATCH --array=1-12\n", "#SBATCH --cpus-per-task=8\n",
                             "#SBATCH --chdir=\"/home/me/shot 1\"\n",
                             "#SBATCH --output=\"/home/me/logs 50%%/tintrix-%A_%a.log\"\n",
                             "#SBATCH \"-p\" \"render farm\"\n", "#SBATCH \"--mem=4G\"\n"})
        EXPECT_NE(script.find(line), std::string::npos) << line << "\nin\n" << script;
    // Every #SBATCH line comes before the first command, or sbatch would not read it.
    const std::size_t command = script.find("\nexec ");
    ASSERT_NE(command, std::string::npos);
    EXPECT_EQ(script.find("#SBATCH", command), std::string::npos);
    // The rest of the script is split as one command, so a word added after the exec line would
    // fail the comparison.
    const std::string last = script.substr(command + 1);
    EXPECT_EQ(SplitWords(last, "t"),
              (Words{"exec", "/opt/tintrix/bin/tintrix", "--plugins", "/opt/tintrix/my plugins", "apply",
                     "/in/it's_####.exr", "/out/$x_####.exr", "--frames", "0-99", "--chunk", "slurm"}));
}

// The id is the digits before the newline or before the semicolon that precedes a cluster name.
// Other answers give an empty string: 12a is refused whole, not cut to 12.
TEST(BatchScript, ReadsTheJobIdSbatchPrints) {
    EXPECT_EQ(ParseJobId("4242\n"), "4242");
    EXPECT_EQ(ParseJobId("17;cluster\n"), "17");
    for (const char* answer : {"", "\n", "Submitted batch job 5\n", "12a\n", ";x\n"}) EXPECT_EQ(ParseJobId(answer), "") << answer;
}

}  // namespace
