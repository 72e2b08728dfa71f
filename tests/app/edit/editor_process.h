// tintrix edit as a child process for the tests: started in a folder of its own, its address read
// from its first line, stopped by a signal, its exit status and standard error collected.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

extern "C" char** environ;

namespace edit_test {

namespace fs = std::filesystem;

inline std::string TintrixPath() { return std::string(TX_BUILD_DIR) + "/bin/tintrix"; }

class EditorProcess {
public:
    // `environment`: NAME=VALUE entries the program gets beside (or instead of) this process's own,
    // which stays as it is for the tests that follow.
    EditorProcess(const std::vector<std::string>& args, const fs::path& folder,
                  const std::vector<std::string>& environment = {}) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        std::vector<std::string> argv{TintrixPath(), "edit"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& add : environment)
                replaced |= entry.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0;
            if (!replaced) envStrings.push_back(entry);
        }
        envStrings.insert(envStrings.end(), environment.begin(), environment.end());
        std::vector<char*> cenv;
        for (std::string& e : envStrings) cenv.push_back(e.data());
        cenv.push_back(nullptr);
        const std::string dir = folder.string();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (chdir(dir.c_str()) != 0) _exit(127);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(cargv[0], cargv.data(), cenv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~EditorProcess() {
        if (pid_ > 0 && status_ == kRunning) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }

    // The first line of standard output, or "" when the program ended (or stayed silent for a
    // minute, far beyond any start) without one.
    std::string FirstLine() {
        std::string line;
        char c;
        while (line.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0) return "";
            if (read(out_, &c, 1) != 1) return "";
            line += c;
        }
        line.pop_back();
        first_ = line;
        std::smatch m;
        static const std::regex address(R"(^tintrix edit: http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)$)");
        if (std::regex_match(first_, m, address)) {
            port = std::stoi(m[1]);
            token = m[2];
        }
        return first_;
    }

    void Signal(int sig) { kill(pid_, sig); }

    // Waits for the end; the exit status, or 128 + the signal that ended it.
    int Wait(int boundMilliseconds = 120000) {
        if (status_ != kRunning) return status_;
        // A program that never ends is killed after two minutes (or the bound given), so that a
        // broken test fails rather than hangs.
        char buf[4096];
        for (;;) {
            pollfd p{err_, POLLIN, 0};
            if (poll(&p, 1, boundMilliseconds) <= 0) {
                kill(pid_, SIGKILL);
                ADD_FAILURE() << "tintrix edit did not end";
                break;
            }
            const ssize_t n = read(err_, buf, sizeof buf);
            if (n <= 0) break;
            err.append(buf, static_cast<std::size_t>(n));
        }
        int st = 0;
        while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
        }
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
    }

    int port = 0;
    std::string token;
    std::string err;

private:
    static constexpr int kRunning = -1;
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    int status_ = kRunning;
    std::string first_;
};

}  // namespace edit_test
