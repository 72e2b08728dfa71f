// `tintrix bake` told to stop while its scratch folder (the LUT that OpenColorIO reads back) is
// there: the folder goes with it, no LUT or temporary is left, and the program ends by the signal
// as other interrupted verbs do.
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "tests/app/cli/run_checks.h"

namespace app_test {
namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

class BakeInterruptTest : public ChildAppTest {};

// The scratch folder bake made under `parent`, or "" while there is none.
fs::path ScratchIn(const fs::path& parent) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(parent, ec))
        if (e.path().filename().string().rfind("tintrix-bake-", 0) == 0) return e.path();
    return {};
}

TEST_F(BakeInterruptTest, AStopRemovesTheScratchFolder) {
    struct Case {
        int signal;
        bool lutWritten;  // stopped once the LUT is in the folder, not as soon as the folder is made
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGINT, true}, {SIGTERM, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.lutWritten ? ", the LUT written" : ", the folder made"));
        const fs::path scratch = dir_ / "scratch";
        fs::remove_all(scratch);
        fs::create_directory(scratch);
        ProgramOptions o = Options();
        o.environment.push_back("TMPDIR=" + scratch.string());
        // The largest lattice: its file takes long enough to write and read back to be caught.
        StartedProgram child(Command({"bake", "grade.cube", "--size", "129"}), o);
        const double deadline = Now() + 120.0;
        fs::path folder;
        auto ready = [&] {
            if (folder.empty()) folder = ScratchIn(scratch);
            return !folder.empty() && (!c.lutWritten || fs::exists(folder / "lut.cube"));
        };
        while (!child.HasEnded() && !ready() && Now() < deadline) ::usleep(1000);
        const bool caught = !child.HasEnded() && ready();
        if (caught) ::kill(child.Pid(), c.signal);
        const ProgramResult r = child.Wait();
        ASSERT_TRUE(caught) << "the bake was not caught with its scratch folder there: " << r.Describe();
        EXPECT_EQ(r.signal, c.signal) << r.Describe();
        EXPECT_EQ(r.err, "") << r.Describe();
        EXPECT_EQ(Join(Listing(scratch)), "[]") << "the scratch folder is gone";
        EXPECT_EQ(Join(Listing(dir_)), "[scratch]") << "no LUT and no temporary";
    }
}

}  // namespace
}  // namespace app_test
