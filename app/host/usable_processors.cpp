#include "app/host/usable_processors.h"

#include <sched.h>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool HasOption(const std::string& options, const std::string& name) {
    std::istringstream in(options);
    for (std::string o; std::getline(in, o, ',');)
        if (o == name) return true;
    return false;
}

// A cgroup hierarchy as this process sees it: where it is mounted, the part of the hierarchy the
// mount shows, and the process's own cgroup in it.
struct Hierarchy {
    std::string mountPoint, mountRoot, cgroup;
    bool found = false;
};

// The mount of the v2 hierarchy (`v1Controller` empty) or of the v1 hierarchy holding that controller.
Hierarchy FindHierarchy(const ProcessorLimits& l, const std::string& v1Controller) {
    Hierarchy h;
    const std::optional<std::string> mounts = l.readFile("/proc/self/mountinfo");
    const std::optional<std::string> groups = l.readFile("/proc/self/cgroup");
    if (!mounts || !groups) return h;
    std::istringstream mountLines(*mounts);
    for (std::string line; std::getline(mountLines, line);) {
        // ID PARENT MAJ:MIN ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - FSTYPE SOURCE SUPER-OPTIONS
        const std::vector<std::string> w = Words(line);
        const auto dash = std::find(w.begin(), w.end(), "-");
        if (w.size() < 5 || dash == w.end() || w.end() - dash < 4) continue;
        const std::string& type = dash[1];
        const bool match = v1Controller.empty() ? type == "cgroup2" : type == "cgroup" && HasOption(dash[3], v1Controller);
        if (!match) continue;
        h.mountRoot = w[3];
        h.mountPoint = w[4];
        h.found = true;
        break;
    }
    if (!h.found) return h;
    h.found = false;
    std::istringstream groupLines(*groups);
    for (std::string line; std::getline(groupLines, line);) {
        // HIERARCHY-ID:CONTROLLERS:PATH, the v2 hierarchy with id 0 and no controllers.
        const std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const bool match = v1Controller.empty() ? line.compare(0, a, "0") == 0 && controllers.empty()
                                                : HasOption(controllers, v1Controller);
        if (!match) continue;
        h.cgroup = line.substr(b + 1);
        h.found = true;
        break;
    }
    return h;
}

// The folders from the process's cgroup up to the mount, each of which may set a quota; a
// cgroup outside what the mount shows has none of its folders here.
std::vector<std::string> FoldersUp(const Hierarchy& h) {
    std::string path = h.cgroup;
    if (h.mountRoot != "/") {
        if (path.compare(0, h.mountRoot.size(), h.mountRoot) != 0) return {h.mountPoint};
        path = path.substr(h.mountRoot.size());
    }
    std::vector<std::string> folders;
    while (!path.empty() && path != "/") {
        folders.push_back(h.mountPoint + path);
        path = path.substr(0, path.find_last_of('/'));
    }
    folders.push_back(h.mountPoint);
    return folders;
}

// ceil(quota / period) for a positive quota, else no limit (0).
int ProcessorsOfQuota(double quota, double period) {
    if (!(quota > 0.0) || !(period > 0.0)) return 0;
    return static_cast<int>(std::min(std::ceil(quota / period), 1.0e6));
}

double Number(const std::optional<std::string>& text) {
    if (!text) return -1.0;
    std::istringstream in(*text);
    double v = -1.0;
    return in >> v ? v : -1.0;
}

// The tightest quota on the way up: a parent's holds its children to it.
int QuotaV2(const ProcessorLimits& l) {
    const Hierarchy h = FindHierarchy(l, "");
    if (!h.found) return 0;
    int tightest = 0;
    for (const std::string& folder : FoldersUp(h)) {
        const std::optional<std::string> max = l.readFile(folder + "/cpu.max");  // "QUOTA PERIOD" or "max PERIOD"
        if (!max) continue;
        const std::vector<std::string> w = Words(*max);
        if (w.size() != 2 || w[0] == "max") continue;
        const int n = ProcessorsOfQuota(Number(w[0]), Number(w[1]));
        if (n > 0 && (tightest == 0 || n < tightest)) tightest = n;
    }
    return tightest;
}

int QuotaV1(const ProcessorLimits& l) {
    const Hierarchy h = FindHierarchy(l, "cpu");
    if (!h.found) return 0;
    int tightest = 0;
    for (const std::string& folder : FoldersUp(h)) {
        // A quota of -1 is none.
        const int n = ProcessorsOfQuota(Number(l.readFile(folder + "/cpu.cfs_quota_us")),
                                        Number(l.readFile(folder + "/cpu.cfs_period_us")));
        if (n > 0 && (tightest == 0 || n < tightest)) tightest = n;
    }
    return tightest;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int UsableProcessors(const ProcessorLimits& limits) {
    int n = std::max(1, limits.affinity);
    for (const int quota : {QuotaV2(limits), QuotaV1(limits)})
        if (quota > 0) n = std::min(n, quota);
    return std::max(1, n);
}

int UsableProcessors() {
    ProcessorLimits limits;
    cpu_set_t set;
    CPU_ZERO(&set);
    limits.affinity = sched_getaffinity(0, sizeof set, &set) == 0
                          ? CPU_COUNT(&set)
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    limits.readFile = ReadWholeFile;
    return UsableProcessors(limits);
}
