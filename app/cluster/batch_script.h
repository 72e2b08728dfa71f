// The Slurm batch script that renders a sequence as an array job, one chunk of frames a task.
#pragma once
#include <string>
#include <vector>

// `text` as one word for a POSIX shell: in single quotes, each ' written as '\''. Whatever it holds
// (spaces, quotes, $, backquotes, newlines) reaches the command unchanged and unexpanded.
std::string ShellWord(const std::string& text);

// `text` as one word of an #SBATCH line, which sbatch splits itself: in double quotes, with " and
// backslash escaped. A newline cannot be written on the line and is refused (InputError naming `what`).
std::string DirectiveWord(const std::string& text, const std::string& what);

// `path` for an #SBATCH --output file name, where sbatch gives % and \ meanings of their own: % is
// doubled; a \ (which would turn off the %A_%a that names each task's log) is refused.
std::string OutputNameLiteral(const std::string& path, const std::string& what);

// The words of `text` as a POSIX shell would split them, without expanding anything: blanks
// separate words; '...' is literal; "..." is literal but for \" \\ \$ \`; a \ outside quotes
// takes the next character as it is. Throws InputError naming `what` for an unclosed quote.
std::vector<std::string> SplitWords(const std::string& text, const std::string& what);

// The user's own sbatch options (the words of --sbatch), one directive each: an option word with
// the value word that follows it when it has no "=" of its own (-p gpu, but --mem=4G). A word that
// is neither an option nor such a value, which sbatch would take for the script, is refused, and so
// are the options that would replace what the job is made of (--array, --wrap).
std::vector<std::vector<std::string>> SbatchDirectives(const std::string& text);

struct BatchJob {
    std::string program;    // the tintrix program, absolute
    std::string pluginDir;  // --plugins DIR for the tasks, absolute; empty for the program's own
    std::string workDir;    // where every task starts
    std::string logDir;     // where each task writes tintrix-JOB_TASK.log
    int tasks = 1;
    int threads = 1;        // cores each task asks for, and render threads
    std::vector<std::vector<std::string>> userDirectives;
    std::vector<std::string> applyArgs;  // after `tintrix apply`, every path absolute
};

// The whole script: the job's #SBATCH lines, then the user's, then the one command of each task.
// Throws InputError when a path cannot be written into it.
std::string BatchScript(const BatchJob& job);
