/*
 * Runs sbatch as a child process, feeds it the script through one pipe and collects its output and
 * its complaints through two others. SubmitBatchScript finds the program with FindOnPath, forks,
 * moves the data in a poll loop, reaps the child, and only then judges the result from both the
 * exit status and the id ParseJobId finds. Any outcome but a clean exit with an id becomes an
 * InputError. SIGPIPE is ignored for the whole process while the loop runs, and its former
 * handling is put back afterwards.
 */
#include "app/cluster/sbatch_submit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "app/host/input_error.h"
#include "app/host/numbers.h"

extern char** environ;

namespace {

// A pipe's two ends, closed on exec so that only the child's standard streams stay open in it.
struct Pipe {
    // -1 marks an end that is closed, so Close can be called again without touching a descriptor
    // number that has since been reused.
    int fd[2] = {-1, -1};
    Pipe() {
        if (pipe2(fd, O_CLOEXEC) != 0) throw InputError(std::string("sbatch: cannot make a pipe: ") + std::strerror(errno));
    }
    ~Pipe() {
        Close(0);
        Close(1);
    }
    void Close(int end) {
        if (fd[end] >= 0) close(fd[end]);
        fd[end] = -1;
    }
};

// Flattens the program's output to fit an error message: line breaks become spaces and trailing
// ones are cut.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // An empty entry in PATH means the current directory, hence the "." below.
    for (const std::string& dir : Split(path ? path : "/usr/local/bin:/usr/bin:/bin", ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

std::string ParseJobId(const std::string& answer) {
    // "1234;east" followed by a line break gives 1234. Anything other than 1 to 18 digits gives an
    // empty string.
    std::string id = answer.substr(0, answer.find_first_of(";\n"));
    if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos) return "";
    return id;
}

std::string SubmitBatchScript(const std::string& script) {
    const std::string sbatch = FindOnPath("sbatch");
    if (sbatch.empty()) throw InputError("sbatch: not found on PATH; is Slurm's client installed here?");
    Pipe in, out, err;
    // Built before the fork because the vector allocates, which the child must not do. Its
    // pointers lead into `sbatch`, which has to outlive the execve call.
    std::vector<char*> argv{const_cast<char*>(sbatch.c_str()), const_cast<char*>("--parsable"), nullptr};
    const pid_t child = fork();
    if (child < 0) throw InputError(std::string("sbatch: cannot start it: ") + std::strerror(errno));
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (dup2(in.fd[0], 0) < 0 || dup2(out.fd[1], 1) < 0 || dup2(err.fd[1], 2) < 0) _exit(127);
        // An ignored signal stays ignored across exec, so sbatch is given the default handling
        // explicitly.
        signal(SIGPIPE, SIG_DFL);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    // The parent must drop its copies of the child's ends: an open write end would keep the reads
    // below from ever seeing end of file, and an open read end would keep writes from failing once
    // sbatch has gone.
    in.Close(0);
    out.Close(1);
    err.Close(1);

    // The script goes in while the answers come out, so that neither side waits on a full pipe;
    // a sbatch that stops reading early makes the write fail with EPIPE instead of a signal.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    std::string answer, complaint;
    std::size_t sent = 0;
    if (script.empty()) in.Close(1);
    // Ends when both output pipes have reached end of file, even if part of the script was never
    // taken.
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        pollfd fds[3];
        int n = 0;
        if (in.fd[1] >= 0) fds[n++] = {in.fd[1], POLLOUT, 0};
        if (out.fd[0] >= 0) fds[n++] = {out.fd[0], POLLIN, 0};
        if (err.fd[0] >= 0) fds[n++] = {err.fd[0], POLLIN, 0};
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in.fd[1]) {
                ssize_t w = write(in.fd[1], script.data() + sent, script.size() - sent);
                // A write may take only part of the script, so `sent` keeps the place. Closing the
                // pipe after the last byte is what tells sbatch that the script is complete.
                if (w > 0) sent += static_cast<std::size_t>(w);
                if (w < 0 && errno != EINTR && errno != EAGAIN) in.Close(1);
                if (sent == script.size()) in.Close(1);
            } else {
                char buf[4096];
                ssize_t r = read(fds[i].fd, buf, sizeof buf);
                if (r > 0) (fds[i].fd == out.fd[0] ? answer : complaint).append(buf, static_cast<std::size_t>(r));
                else if (r == 0 || (errno != EINTR && errno != EAGAIN)) (fds[i].fd == out.fd[0] ? out : err).Close(0);
            }
        }
    }
    // Needed when the loop ended with script left over: a child still reading would otherwise wait
    // for more while waitpid waits for it.
    in.Close(1);
    sigaction(SIGPIPE, &old, nullptr);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    const std::string id = ParseJobId(answer);
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ok && !id.empty()) return id;
    std::string said = OneLine(complaint.empty() ? answer : complaint);
    if (said.size() > 400) said = said.substr(0, 400) + "...";
    // An id along with a failed exit means the job was made and then went wrong, so this comes
    // before the plain failures. A death by signal is shown the way shells do: signal 9 as 137.
    if (!id.empty())
        throw InputError("job " + id + " ended in failure (sbatch exit status " +
                       std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
                       "); its tasks' logs say why" + (said.empty() ? "" : ": " + said));
    if (!WIFEXITED(status)) throw InputError("sbatch: killed by signal " + std::to_string(WTERMSIG(status)));
    // The child leaves with 127 and prints nothing when dup2 or execve fails; the empty output
    // tells that from a 127 sbatch explains itself. WEXITSTATUS can be used from here on because
    // the line above dealt with signals.
    if (WEXITSTATUS(status) == 127 && said.empty()) throw InputError(sbatch + ": cannot be run");
    if (ok) throw InputError("sbatch: answered '" + said + "' instead of a job id");
    throw InputError("sbatch: " + (said.empty() ? "failed with exit status " + std::to_string(WEXITSTATUS(status)) : said));
}
