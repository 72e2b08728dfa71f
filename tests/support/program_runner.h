// Runs a program as a child process for the tests and benchmarks: its arguments as given (no
// shell between), its own folder, umask, address space limit and environment, a deadline after
// which it is killed, its standard input from a string and its standard streams captured through
// pipes, its exit status or the signal that ended it, and the peak resident memory the kernel
// accounted to it. A StartedProgram is the same child held while it runs, for a server whose
// first line says where it listens.
#pragma once
#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ProgramOptions {
    std::string folder;              // where the child starts; empty: the parent's folder
    std::string input;               // standard input
    std::optional<mode_t> umask;     // none: as inherited
    rlim_t addressSpace = 0;         // RLIMIT_AS in bytes; 0 leaves it as inherited
    double deadlineSeconds = 120.0;  // killed with SIGKILL when it runs longer
    std::vector<std::string> environment;  // NAME=VALUE added to (or replacing in) the parent's
    std::vector<std::string> unset;        // NAMEs taken out of the parent's
};

struct ProgramResult {
    int status = -1;     // exit status; -1 when it did not exit
    int signal = 0;      // the signal that ended it, 0 when it exited
    bool timedOut = false;
    long maxRssKb = 0;   // peak resident set size
    std::string out, err;
    std::string command;  // for messages

    std::vector<std::string> Lines() const;     // of standard output
    std::vector<std::string> ErrLines() const;  // of standard error
    // Everything a failure message needs to show what happened.
    std::string Describe() const;
};

// A started child. Wait() collects it; one destroyed unwaited is killed and collected.
class StartedProgram {
public:
    // argv[0] without a slash is looked up on PATH, as a shell would.
    StartedProgram(const std::vector<std::string>& argv, const ProgramOptions& options);
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    ~StartedProgram();

    pid_t Pid() const { return pid_; }
    bool Started() const { return pid_ > 0; }
    const std::string& Command() const { return command_; }

    // True once the child has ended (it is then a zombie until Wait()).
    bool HasEnded() const;

    // The next line of its standard output without the newline, read as it comes; nothing when the
    // output closes first or `boundSeconds` pass without the line (the child is left running).
    std::optional<std::string> ReadLine(double boundSeconds);

    void Signal(int sig) const;

    // Reads what the child writes until it ends or its deadline passes (then it is killed), and
    // collects it. `out` holds all of standard output, lines read before included.
    ProgramResult Wait();
    // The same with the deadline moved to `boundSeconds` from now.
    ProgramResult WaitFor(double boundSeconds);

private:
    void Start(const std::vector<std::string>& argv);
    // Reads what is ready on the pipes, waiting at most until `until` (a steady-clock second) or
    // for the pidfd; false when there is nothing left to wait for.
    bool Pump(double until, bool& ended);
    void CloseAll();

    ProgramOptions options_;
    std::string command_;
    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1, pidFd_ = -1;
    double deadline_ = 0.0;
    std::string out_, err_;
    std::size_t lineStart_ = 0;  // where ReadLine's next line starts in out_
};

ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// Where a shell would find the program `name` on PATH; empty when it is not there.
std::string FindProgram(const std::string& name);

// A word the shell reads back as `s`, for the few tests whose subject is a shell line.
std::string ShellQuote(const std::string& s);

// The program of this build.
std::string TintrixPath();

}  // namespace test_support
