// tintrix: a small host for the Tintrix colour-correction map.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include "app/host/scenes/param_reference.h"
#include "app/host/plugin_host.h"
#include "app/cli/reference_docs.h"
#include "app/host/nearest_name.h"
#include "app/cli/stop_signals.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"

namespace {

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: tintrix [--plugins DIR] VERB [options]\n       tintrix --version\n\nverbs:\n");
    for (const Verb& v : AllVerbs()) std::fprintf(out, "  %-10s %s\n", v.name, v.summary);
    std::fprintf(out,
                 "\n`tintrix VERB --help` describes a verb. Options take their value as --name VALUE or\n"
                 "--name=VALUE; -- ends the options, so that the words after it are file names.\n");
}

// One line on standard error, whatever the text held, and status 2.
int Fail(std::string what) {
    // Sends out what the verb has already printed, so that it comes before the error line when
    // both streams go to one place.
    std::fflush(stdout);
    // Line breaks become spaces and those at the end are dropped: "bad file\n" is reported as "bad
    // file".
    for (char& c : what)
        if (c == '\n' || c == '\r') c = ' ';
    while (!what.empty() && what.back() == ' ') what.pop_back();
    std::fprintf(stderr, "tintrix: %s\n", what.c_str());
    return 2;
}

// A verb's answer that could not be written (a full disk behind a redirection, a closed pipe) is a
// failure too, not a success with the output lost.
int FinishOutput(int status) {
    // The flush makes a failure show now instead of at exit, when the status could no longer
    // change; ferror also catches a write that failed earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::string why = errno ? std::strerror(errno) : "write error";
        return Fail("standard output: " + why);
    }
    return status;
}

// Parses the words after the verb into what the verb declared, then runs it.
int RunVerb(const Verb& v, const std::vector<std::string>& words, const GlobalOptions& global) {
    // Declaring registers the options on app and hands back the function that does the work, so
    // the parse has to come between the two. app lives until that function returns.
    CLI::App app(v.summary, std::string("tintrix ") + v.name);
    FollowConventions(app);
    VerbRun run = v.declare(app);
    ParseVerbArguments(app, v.name, words);
    return run(global);
}

}  // namespace

int main(int argc, char** argv) {
    GlobalOptions global;
    std::vector<std::string> rest;
    // --plugins is taken out wherever it stands before --, so `tintrix params --plugins D --json`
    // leaves params --json. The -- itself stays in rest, for the verb's parser to see.
    bool options = true;  // until --
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") options = false;
        if (options && word == "--plugins") {
            if (i + 1 >= argc) return Fail("--plugins: needs a folder");
            global.pluginDir = argv[++i];
        } else if (options && word.rfind("--plugins=", 0) == 0) {
            // 10 is the length of "--plugins=".
            global.pluginDir = word.substr(10);
            if (global.pluginDir.empty()) return Fail("--plugins: needs a folder");
        } else {
            rest.push_back(word);
        }
    }
    // Rewritten as a verb, the flag goes through the same lookup as the others.
    if (!rest.empty() && (rest[0] == "--version" || rest[0] == "-V")) rest[0] = "version";
    if (rest.empty()) return Fail("no verb given (tintrix --help lists the verbs)");
    if (rest[0] == "--help" || rest[0] == "-h" || rest[0] == "help") {
        PrintUsage(stdout);
        return FinishOutput(0);
    }
    const std::vector<Verb> verbs = AllVerbs();
    for (const Verb& v : verbs) {
        if (rest[0] != v.name) continue;
        // Help is looked for before the words are parsed, so it is given even when other options
        // are wrong. Starting at 1 keeps rest[i - 1] within range.
        for (std::size_t i = 1; i < rest.size() && rest[i] != "--"; ++i) {
            if (rest[i] == "--help" || rest[i] == "-h") {
                // --help --set (or --set --help): what --set takes, parameter by parameter.
                const bool ofSet = (i + 1 < rest.size() && rest[i + 1] == "--set") || rest[i - 1] == "--set";
                if (ofSet && Usage(v).find("--set") != std::string::npos) {
                    try {
                        // The parameters are read from the loaded module, which may fail; the try
                        // block around the verb has not begun yet, so this one has its own.
                        PluginHost host(global.pluginDir);
                        std::fputs(SetOptionHelp(DescribeParameters(host)).c_str(), stdout);
                    } catch (const std::exception& e) {
                        return Fail(e.what());
                    }
                    return FinishOutput(0);
                }
                std::fputs(Usage(v).c_str(), stdout);
                return FinishOutput(0);
            }
        }
        InstallStopHandlers();
        int status = 0;
        // Failures are kept here, not returned from the handlers, so that RunIsOver comes before
        // the final report on each of these paths.
        std::optional<std::string> failure;
        try {
            status = RunVerb(v, std::vector<std::string>(rest.begin() + 1, rest.end()), global);
        } catch (const std::bad_alloc&) {
            failure = std::string(v.name) + ": not enough memory";
        } catch (const std::exception& e) {
            // Ours (InputError) and any library's: one line, status 2.
            failure = e.what();
        } catch (...) {
            failure = std::string(v.name) + ": stopped by an unexpected failure";
        }
        RunIsOver();
        return failure ? Fail(*failure) : FinishOutput(status);
    }
    std::vector<std::string> names;
    for (const Verb& v : verbs) names.emplace_back(v.name);
    // A lone "-" is reported as an unknown verb, not an option.
    if (rest[0].size() > 1 && rest[0][0] == '-')
        return Fail("unknown option '" + rest[0] + "'" + DidYouMean(rest[0], {"--plugins", "--version", "--help"}) +
                    " (tintrix --help lists the verbs)");
    return Fail("unknown verb '" + rest[0] + "'" + DidYouMean(rest[0], names) + " (tintrix --help lists the verbs)");
}
