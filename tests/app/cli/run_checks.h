// What the tests of how the program ends ask of a run: a refusal as one line and status 2, the
// listing of a folder and what changed in it. The runs themselves go through the shared program
// runner (tests/support/program_runner.h).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/cli/app_fixture.h"

namespace app_test {

// A failed command as the program must report it: it ended by itself with status 2 and wrote
// exactly one line on standard error, "tintrix: ..." containing `names` (the file concerned).
inline ::testing::AssertionResult FailsWithOneLine(const ProgramResult& r, const std::string& names) {
    const std::vector<std::string> lines = r.ErrLines();
    if (r.timedOut || r.signal || r.status != 2 || lines.size() != 1 || r.err.back() != '\n' ||
        lines[0].rfind("tintrix: ", 0) != 0 || lines[0].find(names) == std::string::npos)
        return ::testing::AssertionFailure() << "expected exit status 2 and one line \"tintrix: ...\" naming '" << names
                                             << "'\n  " << r.Describe();
    return ::testing::AssertionSuccess();
}

// Tests of how the program ends and what it leaves: a umask of 022, so that the modes of the files
// they find are known, and a deadline of two minutes, so that a run that hangs fails well inside
// the test's own time.
class ChildAppTest : public AppTest {
protected:
    ProgramOptions Options() const {
        ProgramOptions o = AppTest::Options();
        o.umask = 022;
        o.deadlineSeconds = 120.0;
        return o;
    }
    ProgramResult Tintrix(const std::vector<std::string>& args) const { return RunProgram(Command(args), Options()); }
    ProgramResult Tintrix(const std::vector<std::string>& args, const ProgramOptions& options) const {
        return RunProgram(Command(args), options);
    }
};

// The names in a folder (not recursive), sorted: what must be there and nothing else.
inline std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The files of two snapshots that differ, by name: what a command that must change nothing changed.
inline std::string Differences(const Snapshot& before, const Snapshot& after) {
    std::string d;
    for (const auto& [name, bytes] : before) {
        auto it = after.find(name);
        if (it == after.end()) d += " removed " + name + ";";
        else if (it->second != bytes) d += " changed " + name + ";";
    }
    for (const auto& [name, bytes] : after)
        if (!before.count(name)) d += " new " + name + ";";
    return d;
}

inline std::string Join(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return "[" + s + "]";
}

}  // namespace app_test
