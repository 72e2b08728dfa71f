/*
 * Turns a BatchJob and the user's own sbatch options into the text of a Slurm array script.
 * SbatchDirectives cuts the option text into words with SplitWords and groups them into
 * directives; BatchScript writes the #SBATCH lines and then one exec line. Each value is quoted
 * for whoever reads it: DirectiveWord for sbatch's own parsing, ShellWord for bash, and
 * OutputNameLiteral before DirectiveWord for the log path. Input that cannot be represented throws
 * InputError, so no partial script is returned.
 */
#include "app/cluster/batch_script.h"

#include "app/host/input_error.h"

std::string ShellWord(const std::string& text) {
    std::string q = "'";
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added, and the word reopened: it's becomes 'it'\''s'.
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string DirectiveWord(const std::string& text, const std::string& what) {
    std::string q = "\"";
    for (char c : text) {
        if (c == '\n' || c == '\r') throw InputError(what + ": holds a line break, which an #SBATCH line cannot");
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

std::string OutputNameLiteral(const std::string& path, const std::string& what) {
    std::string out;
    for (char c : path) {
        if (c == '\\') throw InputError(what + ": holds a \\, which turns off Slurm's naming of each task's log");
        out += c;
        // The doubled % keeps a directory such as 50%a from being read as a task number: it is
        // written 50%%a.
        if (c == '%') out += '%';
    }
    return out;
}

std::vector<std::string> SplitWords(const std::string& text, const std::string& what) {
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word at all: '' sets it without adding a character, so an
    // empty word is still pushed. Quoted and plain pieces that touch join into one word: a'b c'd
    // gives ab cd.
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\'') {
            auto close = text.find('\'', i + 1);
            if (close == std::string::npos) throw InputError(what + ": a ' is not closed");
            word += text.substr(i + 1, close - i - 1);
            // Leaves i on the closing quote; the loop's ++i then steps past it.
            i = close;
        } else if (c == '"') {
            std::size_t j = i + 1;
            for (; j < text.size() && text[j] != '"'; ++j) {
                if (text[j] == '\\' && j + 1 < text.size() &&
                    (text[j + 1] == '"' || text[j + 1] == '\\' || text[j + 1] == '$' || text[j + 1] == '`'))
                    ++j;
                word += text[j];
            }
            if (j >= text.size()) throw InputError(what + ": a \" is not closed");
            i = j;
        } else if (c == '\\') {
            if (i + 1 >= text.size()) throw InputError(what + ": ends with a \\ that escapes nothing");
            word += text[++i];
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::vector<std::vector<std::string>> SbatchDirectives(const std::string& text) {
    const std::string what = "--sbatch " + text;
    std::vector<std::vector<std::string>> directives;
    bool takesValue = false;  // the last option word may be followed by its value
    for (const std::string& w : SplitWords(text, what)) {
        // A lone "-" does not count as an option, so it can stand as the value of the option
        // before it.
        const bool option = w.size() > 1 && w[0] == '-';
        if (option) {
            const std::string name = w.substr(0, w.find('='));
            const bool shortName = w.rfind("--", 0) != 0;
            // The short form may carry its value in the same word (-a1-5), so it is matched by its
            // start; the long form is matched by the name before "=".
            if (name == "--array" || (shortName && w.rfind("-a", 0) == 0))
                throw InputError(what + ": the array is made from --tasks; give no " + name);
            if (name == "--cpus-per-task" || (shortName && w.rfind("-c", 0) == 0))
                throw InputError(what + ": each task asks for the cores of --threads; give no " + name);
            if (name == "--wrap") throw InputError(what + ": --wrap would replace the job's script");
            directives.push_back({w});
            // -p gpu and --partition gpu take the next word; -pgpu and --partition=gpu do not.
            takesValue = w.find('=') == std::string::npos && (w.rfind("--", 0) == 0 || w.size() == 2);
        } else if (takesValue) {
            // back() has an element here, because takesValue turns true only after a directive was
            // pushed. With -p gpu --mem=4G the result is {-p, gpu} and {--mem=4G}.
            directives.back().push_back(w);
            takesValue = false;
        } else {
            throw InputError(what + ": '" + w + "' is not an option (sbatch would take it for the script)");
        }
    }
    return directives;
}

std::string BatchScript(const BatchJob& job) {
    const std::string threads = std::to_string(job.threads);
    std::string s = "#!/bin/bash\n";
    s += "# Written by tintrix submit: each task of the array renders its own chunk of the frames.\n";
    s += "#SBATCH --job-name=" + DirectiveWord(job.name, "--job-name " + job.name) + "\n";
    // With 10 tasks and maxRunning 3 this gives 1-10%3, at most three tasks running at once; 0
    // leaves the limit out. Indexes start at 1, as the chunk numbers do.
    s += "#SBATCH --array=1-" + std::to_string(job.tasks) +
         (job.maxRunning > 0 ? "%" + std::to_string(job.maxRunning) : std::string()) + "\n";
    s += "#SBATCH --ntasks=1\n";
    s += "#SBATCH --cpus-per-task=" + threads + "\n";
    s += "#SBATCH --chdir=" + DirectiveWord(job.workDir, job.workDir) + "\n";
    // Only the directory is made literal: the %A and %a added after it must stay single for Slurm
    // to replace them with the job id and task index.
    const std::string log = OutputNameLiteral(job.logDir, job.logDir) + "/tintrix-%A_%a.log";
    s += "#SBATCH --output=" + DirectiveWord(log, job.logDir) + "\n";
    // These must stay above the exec line, since sbatch stops looking for #SBATCH lines at the
    // first command.
    for (const auto& d : job.userDirectives) {
        s += "#SBATCH";
        for (const std::string& w : d) s += " " + DirectiveWord(w, "--sbatch " + w);
        s += "\n";
    }
    // exec puts the program in the shell's place, so the task's signals and exit status are the
    // program's own.
    s += "exec " + ShellWord(job.program);
    if (!job.pluginDir.empty()) s += " --plugins " + ShellWord(job.pluginDir);
    s += " apply";
    for (const std::string& a : job.applyArgs) s += " " + ShellWord(a);
    s += "\n";
    return s;
}
