/*
 * Runs a child program for a test and collects its output, exit status or signal, and peak memory.
 * Constructing a StartedProgram forks at once and leaves the parent with the read ends of two
 * pipes and, where the kernel offers it, a descriptor that reports the child's end. Pump is the
 * one place that reads them; ReadLine and Wait both call it until they have what they need or time
 * runs out. Wait also reaps the child, after which pid_ is -1 and there is nothing left to signal.
 * RunProgram does the whole sequence in one call.
 */
#include "tests/support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

extern "C" char** environ;

namespace test_support {

namespace {

// A steady clock, so that setting the system time does not move a deadline.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Empty lines are kept, but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The file a shell would run for `name`: itself when it names a path, else the first executable
// of that name on PATH; `name` unchanged when there is none, for execve to refuse.
std::string Executable(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    // The bound includes dirs.size() so that an empty last entry is still seen. With "/bin:" the
    // second round starts at 5, the size of the string, and the empty entry there stands for the
    // current folder.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

// The '=' must come right after the name: "PATH" matches "PATH=/bin" but not "PATHEXT=x".
bool SameName(const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry[name.size()] == '=' && entry.compare(0, name.size(), name) == 0;
}

}  // namespace

std::vector<std::string> ProgramResult::Lines() const { return SplitLines(out); }
std::vector<std::string> ProgramResult::ErrLines() const { return SplitLines(err); }

std::string ProgramResult::Describe() const {
    std::ostringstream s;
    s << "command: " << command << "\n  ";
    // The deadline is tested first because Wait clears the signal in that case.
    if (timedOut) s << "killed at the deadline";
    else if (signal) s << "killed by signal " << signal << " (" << strsignal(signal) << ")";
    else s << "exit status " << status;
    s << ", max RSS " << maxRssKb / 1024 << " MB\n  stderr: " << (err.empty() ? "<empty>" : err);
    if (!out.empty()) s << "\n  stdout: " << out.substr(0, 400);
    return s.str();
}

StartedProgram::StartedProgram(const std::vector<std::string>& argv, const ProgramOptions& options)
    : options_(options) {
    for (const std::string& a : argv) command_ += (command_.empty() ? "" : " ") + ShellQuote(a);
    Start(argv);
}

// A child that nobody waited for is killed and then reaped through Wait, so neither a running
// program nor a zombie is left behind.
StartedProgram::~StartedProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    CloseAll();
}

bool StartedProgram::HasEnded() const {
    siginfo_t info{};
    // WNOWAIT leaves the child to be reaped, so Wait can still fetch its status. With WNOHANG the
    // call also succeeds when nothing has ended, and then the zeroed si_pid tells the difference.
    return pid_ > 0 && ::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

void StartedProgram::Signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
}

// Does one poll and at most one read per stream. False means there is nothing left to wait for,
// time is up or poll failed; true means the caller may look at the buffers and call again.
bool StartedProgram::Pump(double until, bool& ended) {
    std::vector<pollfd> fds;
    if (outFd_ >= 0) fds.push_back({outFd_, POLLIN, 0});
    if (errFd_ >= 0) fds.push_back({errFd_, POLLIN, 0});
    // Left out once the end is known: the descriptor stays readable from then on, and poll would
    // return at once each time.
    if (pidFd_ >= 0 && !ended) fds.push_back({pidFd_, POLLIN, 0});
    if (fds.empty()) return false;
    const double left = until - Now();
    if (left <= 0.0) return false;
    // The added millisecond rounds up. With 0.4 ms left the cast gives 0, and a timeout of 0 would
    // make the callers spin until the deadline.
    const int n = ::poll(fds.data(), fds.size(), static_cast<int>(left * 1000.0) + 1);
    if (n < 0) return errno == EINTR;
    for (const pollfd& p : fds) {
        if (!p.revents) continue;
        if (p.fd == pidFd_) {
            ended = true;
            continue;
        }
        char buf[65536];
        // A closed pipe also sets revents, so the end of a stream arrives here as a read of 0
        // bytes. The descriptor is then closed and set to -1, which is how the callers learn of
        // it.
        const ssize_t got = ::read(p.fd, buf, sizeof buf);
        if (got > 0) (p.fd == outFd_ ? out_ : err_).append(buf, static_cast<std::size_t>(got));
        else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            ::close(p.fd);
            (p.fd == outFd_ ? outFd_ : errFd_) = -1;
        }
    }
    return true;
}

// Moves lineStart_ forward but leaves the text in out_, so Wait still returns the whole output.
// Text without a final newline is not returned as a line.
std::optional<std::string> StartedProgram::ReadLine(double boundSeconds) {
    const double until = Now() + boundSeconds;
    for (;;) {
        const std::size_t end = out_.find('\n', lineStart_);
        if (end != std::string::npos) {
            std::string line = out_.substr(lineStart_, end - lineStart_);
            lineStart_ = end + 1;
            return line;
        }
        if (outFd_ < 0 || Now() >= until) return std::nullopt;
        bool ignoreEnd = true;  // a line may still be in the pipe after the end
        if (!Pump(until, ignoreEnd)) return std::nullopt;
    }
}

ProgramResult StartedProgram::WaitFor(double boundSeconds) {
    deadline_ = Now() + boundSeconds;
    return Wait();
}

ProgramResult StartedProgram::Wait() {
    ProgramResult r;
    r.command = command_;
    if (pid_ <= 0) {
        r.err = "<the program could not be started>";
        return r;
    }
    bool ended = false;
    // Output can remain in the pipes after the child has ended, so its end alone does not stop the
    // loop. A descendant that inherited a pipe keeps it open and can hold the loop until the
    // deadline.
    for (;;) {
        // Done when the streams are closed and, where the kernel tells, the process has ended.
        if (outFd_ < 0 && errFd_ < 0 && (pidFd_ < 0 || ended)) break;
        if (Now() >= deadline_) {
            ::kill(pid_, SIGKILL);
            r.timedOut = true;
            break;
        }
        Pump(deadline_, ended);
    }
    int st = 0;
    rusage usage{};
    // Repeats only when a signal interrupted the call.
    while (::wait4(pid_, &st, 0, &usage) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    CloseAll();
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    // The SIGKILL sent at the deadline is reported as a timeout, not as a crash of the program.
    if (r.timedOut) r.signal = 0;
    r.maxRssKb = usage.ru_maxrss;
    r.out = std::move(out_);
    r.err = std::move(err_);
    out_.clear();
    err_.clear();
    lineStart_ = 0;
    return r;
}

void StartedProgram::Start(const std::vector<std::string>& argv) {
    if (argv.empty()) return;
    // Everything the child needs is made before fork(): after it, only system calls.
    const std::string file = Executable(argv[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool dropped = false;
        // An entry "A=1" to be added removes an inherited "A=...", so the child does not see the
        // name twice.
        for (const std::string& add : options_.environment) dropped |= SameName(entry, add.substr(0, add.find('=')));
        for (const std::string& name : options_.unset) dropped |= SameName(entry, name);
        if (!dropped) envStrings.push_back(entry);
    }
    for (const std::string& add : options_.environment) envStrings.push_back(add);
    std::vector<char*> env;
    // The pointers are taken only after the vector is complete, since growing it could move the
    // strings.
    for (std::string& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);

    // Input comes from a temporary file and not a pipe, so its size cannot block the parent
    // against a child that is not reading. The name is unlinked at once, and the file is rewound
    // after writing because the child shares its offset.
    std::string inTemplate = (std::filesystem::temp_directory_path() / "tintrix_child_stdin_XXXXXX").string();
    const int inFd = ::mkostemp(inTemplate.data(), O_CLOEXEC);
    if (inFd < 0) return;
    ::unlink(inTemplate.c_str());
    for (std::size_t done = 0; done < options_.input.size();) {
        const ssize_t n = ::write(inFd, options_.input.data() + done, options_.input.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::lseek(inFd, 0, SEEK_SET);
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the spare pipe ends out of the program; the copies dup2 makes on 1 and 2
    // do not carry the flag.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        ::close(inFd);
        return;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(inFd);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return;
    }
    struct rlimit limit{options_.addressSpace, options_.addressSpace};
    const char* folder = options_.folder.empty() ? nullptr : options_.folder.c_str();
    const bool setMask = options_.umask.has_value();
    const mode_t mask = options_.umask.value_or(0);

    deadline_ = Now() + options_.deadlineSeconds;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(inFd, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        // In the child, _exit skips the parent's exit handlers and buffered output. Status 126
        // means the folder could not be entered, 127 that execve failed.
        if (folder && ::chdir(folder) != 0) ::_exit(126);
        if (setMask) ::umask(mask);
        if (options_.addressSpace) ::setrlimit(RLIMIT_AS, &limit);
        // The test program may block or ignore signals; the child starts with the defaults.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(file.c_str(), args.data(), env.data());
        ::_exit(127);
    }
    ::close(inFd);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent has closed its write ends by now; while it held them, the pipes would never
    // report their end.
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    if (pid_ < 0) {
        CloseAll();
        return;
    }
#ifdef SYS_pidfd_open
    // The result is -1 where the kernel refuses the call, and Wait then goes by the streams alone.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
#endif
}

void StartedProgram::CloseAll() {
    // Setting each descriptor to -1 lets this run again, as it does in the destructor after Wait.
    for (int* fd : {&outFd_, &errFd_, &pidFd_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
    StartedProgram program(argv, options);
    return program.Wait();
}

std::string FindProgram(const std::string& name) {
    const std::string found = Executable(name);
    // A name that was not found comes back without a slash. The access check is for names given as
    // paths, which Executable returns unexamined.
    return found.find('/') != std::string::npos && ::access(found.c_str(), X_OK) == 0 ? found : std::string();
}

std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    // A quote inside single quotes has to close them, add an escaped quote and reopen them: it's
    // becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string TintrixPath() { return std::string(TX_BUILD_DIR) + "/bin/tintrix"; }

}  // namespace test_support
