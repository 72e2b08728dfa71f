// `tintrix apply` killed or interrupted while it writes a large output over a good old one: the
// old file survives byte for byte, and no temporary is left behind for good.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include "tests/app/cli/run_checks.h"

namespace app_test {
namespace {

using Args = std::vector<std::string>;

constexpr int kSide = 4096;  // a float RGBA input of 256 MiB, whose output takes as much

// Bytes the process has passed to write() and its kin so far; -1 when /proc cannot tell.
long long WrittenBytes(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pid));
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return -1;
    buf[n] = '\0';
    const char* w = std::strstr(buf, "wchar:");
    return w ? std::strtoll(w + 6, nullptr, 10) : -1;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// One attempt: the child is sent `sig` once it has written `threshold` bytes.
struct Attempt {
    bool sent = false;             // the signal went out before the child ended
    long long writtenAtSignal = 0;
    long long writtenMost = 0;     // the most /proc showed while it ran
    bool pollTimedOut = false;
    ProgramResult result;
};

class InterruptTest : public ChildAppTest {
protected:
    static void SetUpTestSuite() {
        inputFolder_.emplace("tintrix_app_large_input");
        const fs::path path = inputFolder_->Path() / "in.exr";
        // Written once for every test of the suite: uncompressed, so its size is known.
        OIIO::ImageSpec layout(kSide, kSide, 4, OIIO::TypeDesc::FLOAT);
        layout.attribute("compression", "none");
        std::vector<float> row(static_cast<std::size_t>(kSide) * 4);
        auto out = OIIO::ImageOutput::create(path.string());
        bool ok = out && out->open(path.string(), layout);
        std::uint32_t state = 99;
        for (int y = 0; ok && y < kSide; ++y) {
            for (float& v : row) {
                state = state * 1664525u + 1013904223u;
                v = static_cast<float>(state >> 8) / 16777216.0f;
            }
            ok = out->write_scanline(y, 0, OIIO::TypeDesc::FLOAT, row.data());
        }
        ok = ok && out->close();
        if (!ok) fs::remove(path);
    }
    static void TearDownTestSuite() { inputFolder_.reset(); }

    void SetUp() override {
        ChildAppTest::SetUp();
        const fs::path big = inputFolder_->Path() / "in.exr";
        ASSERT_TRUE(fs::exists(big)) << "the large input could not be written";
        inputSize_ = static_cast<long long>(fs::file_size(big));
        ASSERT_GT(inputSize_, 4LL * kSide * kSide * 4) << "the input is uncompressed";
        std::error_code ec;
        fs::create_hard_link(big, PathOf("in.exr"), ec);
        if (ec) fs::copy_file(big, PathOf("in.exr"));
        Image old = VariedImage(16, 8, 4, 0.0f, 1.0f, 41);
        ASSERT_TRUE(WriteImage(PathOf("old.exr"), old));
        old_ = ReadFile(PathOf("old.exr"));
        fs::remove(PathOf("old.exr"));
    }

    // The folder as a run finds it: the input, and OUT.exr a good old file.
    void Prepare() {
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename() != "in.exr") fs::remove_all(e.path());
        WriteFile(PathOf("OUT.exr"), old_);
    }

    // Starts the apply and sends `sig` as soon as it has written `threshold` bytes.
    Attempt Interrupt(int sig, long long threshold) {
        Attempt a;
        ProgramOptions o = Options();
        o.deadlineSeconds = 300.0;
        StartedProgram child(Command(kArgs), o);
        const double deadline = Now() + 300.0;
        while (!child.HasEnded()) {
            const long long written = WrittenBytes(child.Pid());
            a.writtenMost = std::max(a.writtenMost, written);
            if (written >= threshold) {
                ::kill(child.Pid(), sig);
                a.sent = true;
                a.writtenAtSignal = written;
                break;
            }
            if (Now() > deadline) {
                a.pollTimedOut = true;
                break;
            }
            ::sched_yield();
        }
        a.result = child.Wait();
        return a;
    }

    // Tries with a lower threshold each time the child outran the polling; false (with the
    // reason in `why`) when it never could be caught in the middle of its write.
    bool InterruptWhileWriting(int sig, Attempt& caught, std::string& why) {
        long long threshold = inputSize_ / 4;
        for (int attempt = 0; attempt < 6; ++attempt, threshold /= 2) {
            Prepare();
            Attempt a = Interrupt(sig, threshold);
            if (a.pollTimedOut) {
                why = "the program was still running after 300 s: " + a.result.Describe();
                return false;
            }
            const bool stopped = a.result.signal == sig || (a.result.status != 0 && a.result.status != -1);
            if (a.sent && stopped && a.writtenAtSignal < inputSize_ * 9 / 10) {
                caught = a;
                return true;
            }
            why += "attempt " + std::to_string(attempt + 1) + ": threshold " + std::to_string(threshold) +
                   " bytes, most seen " + std::to_string(a.writtenMost) +
                   (a.sent ? ", signalled at " + std::to_string(a.writtenAtSignal) : ", never signalled") + ", " +
                   a.result.Describe() + "\n";
        }
        return false;
    }

    static inline std::optional<TempFolder> inputFolder_;
    static inline const Args kArgs = {"apply", "in.exr", "OUT.exr", "--quiet", "--set", "gamma=1.2"};
    long long inputSize_ = 0;
    std::string old_;
};

TEST_F(InterruptTest, AKilledWriteLeavesTheOldFileAndTheNextRunCleansUp) {
    Attempt a;
    std::string why;
    if (!InterruptWhileWriting(SIGKILL, a, why)) {
        ASSERT_EQ(why.find("still running"), std::string::npos) << why;
        GTEST_SKIP() << "skipped: the program could never be caught in the middle of its write (this machine "
                        "writes faster than /proc/PID/io can be polled):\n"
                     << why;
    }
    EXPECT_EQ(a.result.signal, SIGKILL) << a.result.Describe();
    EXPECT_TRUE(ReadFile(PathOf("OUT.exr")) == old_)
        << "killed after writing " << a.writtenAtSignal << " of about " << inputSize_ << " bytes, OUT.exr is not the old file";

    ProgramResult again = Tintrix(kArgs);
    ASSERT_EQ(again.status, 0) << again.Describe();
    EXPECT_EQ(Join(Listing(dir_)), Join({"OUT.exr", "in.exr"})) << "no temporary of the killed run is left";
    auto written = OIIO::ImageInput::open(PathOf("OUT.exr"));
    ASSERT_TRUE(written) << OIIO::geterror();
    EXPECT_EQ(written->spec().width, kSide);
    EXPECT_EQ(written->spec().height, kSide);
}

TEST_F(InterruptTest, AnInterruptedWriteLeavesTheOldFileAndNoTemporary) {
    Attempt a;
    std::string why;
    if (!InterruptWhileWriting(SIGINT, a, why)) {
        ASSERT_EQ(why.find("still running"), std::string::npos) << why;
        GTEST_SKIP() << "skipped: the program could never be caught in the middle of its write (this machine "
                        "writes faster than /proc/PID/io can be polled):\n"
                     << why;
    }
    // It stops: by the signal, or with the one line of a failure.
    if (a.result.signal == 0)
        EXPECT_TRUE(a.result.status == 130 || FailsWithOneLine(a.result, "")) << a.result.Describe();
    else
        EXPECT_EQ(a.result.signal, SIGINT) << a.result.Describe();
    EXPECT_TRUE(ReadFile(PathOf("OUT.exr")) == old_)
        << "interrupted after writing " << a.writtenAtSignal << " of about " << inputSize_
        << " bytes, OUT.exr is not the old file";
    EXPECT_EQ(Join(Listing(dir_)), Join({"OUT.exr", "in.exr"})) << "no temporary is left";
}

}  // namespace
}  // namespace app_test
