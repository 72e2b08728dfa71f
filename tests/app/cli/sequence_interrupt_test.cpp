// A sequence stopped with SIGINT (Ctrl+C) says in one line which frames it finished and kept, and
// exits 130; the frames it names are there whole, and no other output or temporary is.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>

#include "tests/app/cli/run_checks.h"

namespace app_test {
namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

class SequenceInterruptTest : public ChildAppTest {};

// Tells when outputs take their names in a folder: each rename into it is one event.
class RenamesInto {
public:
    explicit RenamesInto(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RenamesInto() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Watching() const { return fd_ >= 0; }
    // Waits until `count` renames have been seen in all, or `child` ends, or the deadline passes.
    bool WaitFor(int count, const StartedProgram& child, double deadline) {
        while (seen_ < count && !child.HasEnded() && Now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            alignas(inotify_event) char buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                ++seen_;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return seen_ >= count;
    }

private:
    int fd_;
    int seen_ = 0;
};

TEST_F(SequenceInterruptTest, SigintNamesTheFramesKeptAndExits130) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(192, 192, 4, 0.0f, 1.0f)));
    const int frames = 2000;
    StartedProgram child(Command({"apply", "in.exr", "out_####.exr", "--frames", "1-" + std::to_string(frames), "--threads", "1",
                         "--set", "gamma=1.5", "--set", "hsl_on=1", "--set", "hsl_hue_off=30"}),
                Options());
    // Interrupted once two frames are there, so that the line has frames to name.
    const double deadline = Now() + 120.0;
    while (!child.HasEnded() && !fs::exists(PathOf("out_0002.exr")) && Now() < deadline) ::usleep(2000);
    if (child.HasEnded()) GTEST_SKIP() << "skipped: the run ended before it could be interrupted";
    ASSERT_TRUE(fs::exists(PathOf("out_0002.exr"))) << "no second frame within two minutes";
    ::kill(child.Pid(), SIGINT);
    const ProgramResult r = child.Wait();
    ASSERT_EQ(r.signal, 0) << r.Describe();
    EXPECT_EQ(r.status, 130) << r.Describe();
    std::smatch m;
    const std::regex line("tintrix: interrupted: ([0-9]+) of " + std::to_string(frames) +
                          " frames finished and kept \\(frames 1 to ([0-9]+)\\); no other frame was written\n");
    ASSERT_TRUE(std::regex_match(r.err, m, line)) << r.Describe();
    const int kept = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), kept);
    EXPECT_GE(kept, 2);
    std::vector<std::string> expected{"in.exr"};
    char name[32];
    for (int f = 1; f <= kept; ++f) {
        std::snprintf(name, sizeof name, "out_%04d.exr", f);
        expected.push_back(name);
        Image out;
        EXPECT_TRUE(ReadImage(PathOf(name), out)) << name << " is not whole";
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Join(Listing(dir_)), Join(expected)) << "exactly the frames it names, and no temporary";
}

// Small frames written several at once, so that renames follow each other closely, interrupted
// right after the Nth frame took its place (N varying): whatever the writers were doing at that
// moment, the line names exactly the frames that are on disk, each whole, and no temporary is left.
// The runs write to a memory filesystem where there is one: syncing costs nothing there, so the
// renames come as fast as frames are encoded and the signal most often lands among them.
TEST_F(SequenceInterruptTest, AtEveryMomentTheLineNamesExactlyTheFramesOnDisk) {
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(24, 16, 4, 0.0f, 1.0f)));
    std::optional<TempFolder> inMemory;
    if (::access("/dev/shm", W_OK | X_OK) == 0) inMemory.emplace("/dev/shm", "tintrix_sequence_interrupt");
    const fs::path trials = inMemory ? inMemory->Path() : dir_;
    constexpr int kTrials = 40;
    const int frames = 20000;
    const std::regex line("tintrix: interrupted: ([0-9]+) of " + std::to_string(frames) +
                          " frames finished and kept \\(frames? 1( to ([0-9]+))?\\); no other frame was written\n");
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const fs::path folder = trials / ("trial_" + std::to_string(trial));
        fs::create_directory(folder);
        fs::copy_file(PathOf("in.exr"), folder / "in.exr");
        RenamesInto renames(folder);
        ASSERT_TRUE(renames.Watching()) << "inotify is not available: " << std::strerror(errno);
        ProgramOptions o = Options();
        o.folder = folder.string();
        StartedProgram child(Command({"apply", "in.exr", "out_#####.exr", "--frames", "1-" + std::to_string(frames),
                             "--threads", "4", "--set", "gamma=1.5"}),
                    o);
        const int after = 1 + trial % 6;
        const bool renamed = renames.WaitFor(after, child, Now() + 60.0);
        if (!child.HasEnded()) ::kill(child.Pid(), SIGINT);
        const ProgramResult r = child.Wait();
        ASSERT_TRUE(renamed) << "no frame " << after << " within a minute: " << r.Describe();
        ASSERT_EQ(r.signal, 0) << r.Describe();
        ASSERT_EQ(r.status, 130) << r.Describe();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(r.err, m, line)) << r.Describe();
        const int kept = std::stoi(m[1]);
        EXPECT_EQ(m[3].matched ? std::stoi(m[3]) : 1, kept) << r.err;
        std::vector<std::string> expected{"in.exr"};
        char name[32];
        for (int f = 1; f <= kept; ++f) {
            std::snprintf(name, sizeof name, "out_%05d.exr", f);
            expected.push_back(name);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Join(Listing(folder)), Join(expected)) << "exactly the frames the line names, and no temporary";
        Image last;
        EXPECT_TRUE(ReadImage((folder / expected.back()).string(), last)) << "the last frame kept is whole";
        EXPECT_GE(kept, after) << "the line names fewer frames than were seen taking their places";
        if (HasFailure()) break;
        fs::remove_all(folder);
    }
}

}  // namespace
}  // namespace app_test
