// The default thread count of apply and perf follows the processors the program may run on
// (taskset's affinity mask here), as their summaries report it; --threads still overrides.
#include <sched.h>
#include <regex>

#include "tests/app/cli/app_fixture.h"

namespace app_test {
namespace {

class ThreadCountTest : public AppTest {
protected:
    // The first `n` processors this test may run on, as taskset -c takes them; empty when it has fewer.
    static std::string FirstProcessors(int n) {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) return "";
        std::string list;
        for (int cpu = 0, found = 0; cpu < CPU_SETSIZE && found < n; ++cpu)
            if (CPU_ISSET(cpu, &set)) list += (found++ ? "," : "") + std::to_string(cpu);
        return std::count(list.begin(), list.end(), ',') + 1 == n ? list : "";
    }
};

TEST_F(ThreadCountTest, ApplyAndPerfRunOnTheProcessorsTheyMayUse) {
    if (test_support::FindProgram("taskset").empty()) GTEST_SKIP() << "skipped: taskset (util-linux) is not installed";
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(32, 24, 4, 0.0f, 1.0f)));
    struct Case {
        int processors;
        std::vector<std::string> threads;  // --threads, or nothing
        std::string reported;
    } cases[] = {
        {1, {}, "1 thread"},
        {2, {}, "2 threads"},
        {1, {"--threads", "3"}, "3 threads"},
    };
    for (const Case& c : cases) {
        const std::string cpus = FirstProcessors(c.processors);
        if (cpus.empty()) {
            std::printf("skipped the case of %d processors: this test may run on fewer\n", c.processors);
            continue;
        }
        for (const std::string verb : {"apply", "perf"}) {
            SCOPED_TRACE(verb + " under taskset -c " + cpus + ", expecting " + c.reported);
            std::string command = "taskset -c " + cpus + " " + Program() + " " + verb + " in.exr";
            command += verb == "apply" ? " out.exr" : " --repeat 1";
            for (const std::string& t : c.threads) command += " " + t;
            RunResult r = RunCommand(command);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string summary = verb == "apply" ? r.out : r.Lines().back();
            EXPECT_TRUE(std::regex_search(summary, std::regex(", " + c.reported + "[,)]|, " + c.reported + "$")))
                << summary;
        }
    }
}

}  // namespace
}  // namespace app_test
