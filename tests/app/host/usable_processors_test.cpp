// The default thread count: the affinity mask lowered to a cgroup CPU quota, from files given in
// memory as a container, a Slurm job or a plain machine would show them.
#include "app/host/usable_processors.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// The mount's root is "/", so a cgroup's path is simply added to the mount point:
// "/user.slice/job" is looked up in /sys/fs/cgroup/user.slice/job.
const char* kV2Mounts =
    "24 1 0:22 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";
// In v1 the controllers have mounts of their own, so the quota must be sought under the cpu mount,
// past the tmpfs and cpuset lines.
const char* kV1Mounts =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "35 32 0:32 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n";
// A container sees its own cgroup as the mount's root.
const char* kV2ContainerMounts = "901 900 0:22 /docker/abc /sys/fs/cgroup ro,relatime - cgroup2 cgroup2 rw\n";

// The result is the smaller of the affinity and the tightest quota, rounded up and never below 1.
// A quota of 250000 in a period of 100000 is 2.5, so 3; 20000 is 0.2, so 1. For step_0 the levels
// give no limit, 4 and 10, so 15 processors are lowered to 4.
TEST(UsableProcessors, AffinityLoweredToTheTightestQuota) {
    struct Case {
        const char* what;
        int affinity;
        std::map<std::string, std::string> files;
        int expected;
    } cases[] = {
        {"no cgroup files at all", 12, {}, 12},
        {"v2, no quota", 8,
         {{"/proc/self/mountinfo", kV2Mounts}, {"/proc/self/cgroup", "0::/user.slice/job\n"},
          {"/sys/fs/cgroup/user.slice/job/cpu.max", "max 100000\n"}},
         8},
        {"v2, a quota of 2.5 processors keeps 3 busy", 15,
         {{"/proc/self/mountinfo", kV2Mounts}, {"/proc/self/cgroup", "0::/user.slice/job\n"},
          {"/sys/fs/cgroup/user.slice/job/cpu.max", "250000 100000\n"}},
         3},
        {"v2, a parent's quota holds its child", 15,
         {{"/proc/self/mountinfo", kV2Mounts}, {"/proc/self/cgroup", "0::/slurm/job_7/step_0\n"},
          {"/sys/fs/cgroup/slurm/job_7/step_0/cpu.max", "max 100000\n"},
          {"/sys/fs/cgroup/slurm/job_7/cpu.max", "400000 100000\n"},
          {"/sys/fs/cgroup/slurm/cpu.max", "1000000 100000\n"}},
         4},
        {"v2, the affinity mask is tighter than the quota", 2,
         {{"/proc/self/mountinfo", kV2Mounts}, {"/proc/self/cgroup", "0::/job\n"}, {"/sys/fs/cgroup/job/cpu.max", "800000 100000\n"}},
         2},
        {"v2 in a container, its cgroup the mount's root", 16,
         {{"/proc/self/mountinfo", kV2ContainerMounts}, {"/proc/self/cgroup", "0::/docker/abc\n"},
          {"/sys/fs/cgroup/cpu.max", "150000 100000\n"}},
         2},
        {"v2, a quota below one processor still runs one thread", 4,
         {{"/proc/self/mountinfo", kV2Mounts}, {"/proc/self/cgroup", "0::/job\n"}, {"/sys/fs/cgroup/job/cpu.max", "20000 100000\n"}},
         1},
        {"v2, unreadable numbers are no limit", 6,
         {{"/proc/self/mountinfo", kV2Mounts}, {"/proc/self/cgroup", "0::/job\n"}, {"/sys/fs/cgroup/job/cpu.max", "lots\n"}},
         6},
        {"v1, a quota of 3 processors", 15,
         {{"/proc/self/mountinfo", kV1Mounts},
          {"/proc/self/cgroup", "4:cpuset:/\n3:cpu,cpuacct:/batch/job\n0::/\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/batch/job/cpu.cfs_quota_us", "300000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/batch/job/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1, a quota of -1 is none", 5,
         {{"/proc/self/mountinfo", kV1Mounts},
          {"/proc/self/cgroup", "3:cpu,cpuacct:/batch\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/batch/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/batch/cpu.cfs_period_us", "100000\n"}},
         5},
        {"an affinity count of 0 (unknown) is one processor", 0, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessorLimits limits;
        limits.affinity = c.affinity;
        // Stands in for the file system, so the machine running the test has no influence on the
        // result. A path not listed in the case reads as a missing file, which must count as no
        // limit. The case is captured by reference, which holds because `limits` ends with the
        // same loop pass.
        limits.readFile = [&c](const std::string& path) -> std::optional<std::string> {
            auto it = c.files.find(path);
            if (it == c.files.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(UsableProcessors(limits), c.expected);
    }
}

// Without arguments the real machine is asked, whose count the test cannot know, so only the lower
// bound of one is checked.
TEST(UsableProcessors, ThisProcessHasAtLeastOne) { EXPECT_GE(UsableProcessors(), 1); }

}  // namespace
