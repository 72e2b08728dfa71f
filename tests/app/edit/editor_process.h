// tintrix edit as a child process for the tests: started through the shared program runner in a
// folder of its own, its address read from its first line, stopped by a signal, its exit status and
// standard error collected.
#pragma once
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace edit_test {

namespace fs = std::filesystem;

using test_support::TintrixPath;

// The address line `tintrix edit` starts with; its port and token.
struct EditorAddress {
    int port = 0;
    std::string token;
};

inline EditorAddress ReadAddress(const std::string& line) {
    static const std::regex address(R"(^tintrix edit: http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)$)");
    std::smatch m;
    EditorAddress a;
    if (std::regex_match(line, m, address)) {
        a.port = std::stoi(m[1]);
        a.token = m[2];
    }
    return a;
}

class EditorProcess {
public:
    // `environment`: NAME=VALUE entries the program gets beside (or instead of) this process's own,
    // which stays as it is for the tests that follow.
    EditorProcess(const std::vector<std::string>& args, const fs::path& folder,
                  const std::vector<std::string>& environment = {})
        : program_(Argv(args), Options(folder, environment)) {}

    // The first line of standard output, or "" when the program ended (or stayed silent for a
    // minute, far beyond any start) without one.
    std::string FirstLine() {
        const std::string line = program_.ReadLine(60.0).value_or("");
        const EditorAddress a = ReadAddress(line);
        port = a.port;
        token = a.token;
        return line;
    }

    void Signal(int sig) { program_.Signal(sig); }

    // Waits for the end; the exit status, or 128 + the signal that ended it.
    int Wait(int boundMilliseconds = 120000) {
        if (status_ != kRunning) return status_;
        // A program that never ends is killed after two minutes (or the bound given), so that a
        // broken test fails rather than hangs.
        const test_support::ProgramResult r = program_.WaitFor(boundMilliseconds / 1000.0);
        if (r.timedOut) ADD_FAILURE() << "tintrix edit did not end";
        err = r.err;
        status_ = r.signal ? 128 + r.signal : r.timedOut ? 128 + SIGKILL : r.status;
        return status_;
    }

    int port = 0;
    std::string token;
    std::string err;

private:
    static constexpr int kRunning = -1;

    static std::vector<std::string> Argv(const std::vector<std::string>& args) {
        std::vector<std::string> argv{TintrixPath(), "edit"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    static test_support::ProgramOptions Options(const fs::path& folder, const std::vector<std::string>& environment) {
        test_support::ProgramOptions o;
        o.folder = folder.string();
        o.environment = environment;
        return o;
    }

    test_support::StartedProgram program_;
    int status_ = kRunning;
};

}  // namespace edit_test
