// Runs the tintrix program as a child process the test controls: its own folder, umask, address
// space limit and environment, a deadline after which it is killed, its standard streams captured
// through pipes, and the peak resident memory the kernel accounted to it.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/app_fixture.h"

extern char** environ;

namespace app_test {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct ChildOptions {
    std::string folder;              // where the child starts; empty: the parent's folder
    std::string input;               // standard input
    mode_t umask = 022;
    rlim_t addressSpace = 0;         // RLIMIT_AS in bytes; 0 leaves it as inherited
    double deadlineSeconds = 120.0;  // killed with SIGKILL when it runs longer
    std::vector<std::string> environment;  // NAME=VALUE added to (or replacing in) the parent's
};

struct ChildResult {
    int status = -1;     // exit status; -1 when it did not exit
    int signal = 0;      // the signal that ended it, 0 when it exited
    bool timedOut = false;
    long maxRssKb = 0;   // peak resident set size
    std::string out, err;
    std::string command;  // for messages

    std::vector<std::string> ErrLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // Everything a failure message needs to show what happened.
    std::string Describe() const {
        std::ostringstream s;
        s << "command: " << command << "\n  ";
        if (timedOut) s << "killed at the deadline";
        else if (signal) s << "killed by signal " << signal << " (" << strsignal(signal) << ")";
        else s << "exit status " << status;
        s << ", max RSS " << maxRssKb / 1024 << " MB\n  stderr: " << (err.empty() ? "<empty>" : err);
        if (!out.empty()) s << "\n  stdout: " << out.substr(0, 400);
        return s.str();
    }
};

// A started child. Wait() collects it; a Child destroyed unwaited is killed and collected.
class Child {
public:
    Child(const std::vector<std::string>& argv, const ChildOptions& options) : options_(options) {
        for (const std::string& a : argv) command_ += (command_.empty() ? "" : " ") + Quote(a);
        Start(argv);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        CloseAll();
    }

    pid_t Pid() const { return pid_; }
    bool Started() const { return pid_ > 0; }

    // True once the child has ended (it is then a zombie until Wait()).
    bool HasEnded() const {
        siginfo_t info{};
        return pid_ > 0 && ::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    }

    // Reads what the child writes until it ends or its deadline passes (then it is killed), and
    // collects it.
    ChildResult Wait() {
        ChildResult r;
        r.command = command_;
        if (pid_ <= 0) {
            r.err = "<the program could not be started>";
            return r;
        }
        bool ended = false;
        for (;;) {
            std::vector<pollfd> fds;
            if (outFd_ >= 0) fds.push_back({outFd_, POLLIN, 0});
            if (errFd_ >= 0) fds.push_back({errFd_, POLLIN, 0});
            if (pidFd_ >= 0 && !ended) fds.push_back({pidFd_, POLLIN, 0});
            // Done when the streams are closed and, where the kernel tells, the process has ended.
            if (outFd_ < 0 && errFd_ < 0 && (pidFd_ < 0 || ended)) break;
            const double left = deadline_ - Now();
            if (left <= 0.0) {
                ::kill(pid_, SIGKILL);
                r.timedOut = true;
                break;
            }
            int n = ::poll(fds.data(), fds.size(), static_cast<int>(left * 1000.0) + 1);
            if (n < 0 && errno != EINTR) break;
            for (const pollfd& p : fds) {
                if (!p.revents) continue;
                if (p.fd == pidFd_) {
                    ended = true;
                    continue;
                }
                char buf[65536];
                ssize_t got = ::read(p.fd, buf, sizeof buf);
                if (got > 0) (p.fd == outFd_ ? out_ : err_).append(buf, static_cast<std::size_t>(got));
                else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                    ::close(p.fd);
                    (p.fd == outFd_ ? outFd_ : errFd_) = -1;
                }
            }
        }
        int st = 0;
        rusage usage{};
        while (::wait4(pid_, &st, 0, &usage) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        CloseAll();
        if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
        if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
        if (r.timedOut) r.signal = 0;
        r.maxRssKb = usage.ru_maxrss;
        r.out = std::move(out_);
        r.err = std::move(err_);
        return r;
    }

private:
    static double Now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void Start(const std::vector<std::string>& argv) {
        // Everything the child needs is made before fork(): after it, only system calls.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            bool replaced = false;
            for (const std::string& add : options_.environment)
                replaced |= entry.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0;
            if (!replaced) envStrings.push_back(entry);
        }
        for (const std::string& add : options_.environment) envStrings.push_back(add);
        std::vector<char*> env;
        for (std::string& e : envStrings) env.push_back(e.data());
        env.push_back(nullptr);

        std::string inTemplate = (fs::temp_directory_path() / "tintrix_child_stdin_XXXXXX").string();
        int inFd = ::mkstemp(inTemplate.data());
        if (inFd < 0) return;
        ::unlink(inTemplate.c_str());
        for (std::size_t done = 0; done < options_.input.size();) {
            ssize_t n = ::write(inFd, options_.input.data() + done, options_.input.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::lseek(inFd, 0, SEEK_SET);
        int outPipe[2], errPipe[2];
        if (::pipe2(outPipe, O_CLOEXEC) != 0) return;
        if (::pipe2(errPipe, O_CLOEXEC) != 0) return;
        struct rlimit limit{options_.addressSpace, options_.addressSpace};
        const char* folder = options_.folder.empty() ? nullptr : options_.folder.c_str();

        deadline_ = Now() + options_.deadlineSeconds;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(inFd, 0);
            ::dup2(outPipe[1], 1);
            ::dup2(errPipe[1], 2);
            if (folder && ::chdir(folder) != 0) ::_exit(126);
            ::umask(options_.umask);
            if (options_.addressSpace) ::setrlimit(RLIMIT_AS, &limit);
            // The test program may block or ignore signals; the child starts with the defaults.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGPIPE, SIG_DFL);
            ::execve(args[0], args.data(), env.data());
            ::_exit(127);
        }
        ::close(inFd);
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        outFd_ = outPipe[0];
        errFd_ = errPipe[0];
        if (pid_ < 0) {
            CloseAll();
            return;
        }
#ifdef SYS_pidfd_open
        pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
#endif
    }

    void CloseAll() {
        for (int* fd : {&outFd_, &errFd_, &pidFd_})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    ChildOptions options_;
    std::string command_;
    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1, pidFd_ = -1;
    double deadline_ = 0.0;
    std::string out_, err_;
};

inline ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    Child child(argv, options);
    return child.Wait();
}

inline std::string TintrixPath() { return std::string(TX_BUILD_DIR) + "/bin/tintrix"; }

// A failed command as the program must report it: it ended by itself with status 2 and wrote
// exactly one line on standard error, "tintrix: ..." containing `names` (the file concerned).
inline ::testing::AssertionResult FailsWithOneLine(const ChildResult& r, const std::string& names) {
    const std::vector<std::string> lines = r.ErrLines();
    if (r.timedOut || r.signal || r.status != 2 || lines.size() != 1 || r.err.back() != '\n' ||
        lines[0].rfind("tintrix: ", 0) != 0 || lines[0].find(names) == std::string::npos)
        return ::testing::AssertionFailure() << "expected exit status 2 and one line \"tintrix: ...\" naming '" << names
                                             << "'\n  " << r.Describe();
    return ::testing::AssertionSuccess();
}

// Tests that run tintrix through Child, in the fixture's folder.
class ChildAppTest : public AppTest {
protected:
    ChildOptions Options() const {
        ChildOptions o;
        o.folder = dir_.string();
        // Under the sanitizers, the leak checker's list of the suppressions it used would be
        // lines of standard error the program did not write.
        if (kSanitized) {
            const char* lsan = std::getenv("LSAN_OPTIONS");
            o.environment.push_back(std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") +
                                    "print_suppressions=0");
        }
        return o;
    }
    static std::vector<std::string> Command(const std::vector<std::string>& args) {
        std::vector<std::string> argv{TintrixPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    ChildResult Tintrix(const std::vector<std::string>& args) const { return RunChild(Command(args), Options()); }
    ChildResult Tintrix(const std::vector<std::string>& args, const ChildOptions& options) const {
        return RunChild(Command(args), options);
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
