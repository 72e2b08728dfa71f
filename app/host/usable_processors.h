// How many processors this process may run on: the default thread count of every front end. A
// job under taskset, Slurm or a container is held to fewer cores than the machine has, by the
// affinity mask, by a cgroup's CPU quota, or both; threads beyond that only wait their turn.
#pragma once
#include <functional>
#include <optional>
#include <string>

// The processors of the affinity mask, lowered to a cgroup CPU quota where one is set (rounded
// up: a quota of 1.5 processors keeps two busy); at least 1.
int UsableProcessors();

// What the count is worked out from, so that it can be given from memory.
struct ProcessorLimits {
    int affinity = 1;  // processors in the affinity mask
    // A file's text, or nothing when it cannot be read: /proc/self/cgroup, /proc/self/mountinfo and
    // the cgroup files they lead to (cpu.max, cpu.cfs_quota_us, cpu.cfs_period_us).
    std::function<std::optional<std::string>(const std::string& path)> readFile;
};
int UsableProcessors(const ProcessorLimits& limits);
