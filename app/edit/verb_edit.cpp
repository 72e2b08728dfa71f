// tintrix edit: the map's rollouts in a browser, with a live preview, served on the loopback
// interface until the page quits or the program gets SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <memory>
#include <thread>
#include "cli.h"
#include "colour_options.h"
#include "edit_server.h"
#include "edit_session.h"
#include "edit_token.h"
#include "editor_loop.h"
#include "scene_io.h"
#include "verb_options.h"
#include "verbs.h"

namespace {

struct EditArguments {
    std::vector<std::string> args;  // SCENE, or nothing
    std::vector<std::string> sets, maps;
    std::string image = TX_EXAMPLE_CHART, port, time;
    ColourOptions colour;
    std::string display, view;
};

EditOptions ToEditOptions(const EditArguments& a, int& port) {
    TakeArguments("edit", a.args, 0, 1, "");
    EditOptions o;
    if (!a.args.empty()) o.scenePath = a.args[0];
    o.imagePath = a.image;
    if (!a.time.empty()) o.time = ParseTime(a.time);
    if (!a.port.empty() && (!ParseInt(a.port, port) || port < 0 || port > 65535))
        throw CliError("--port " + a.port + ": expected a port from 0 (any free one) to 65535");
    o.sets = a.sets;
    o.maps = a.maps;
    if (!a.colour.Converts()) {
        if (!a.colour.from.empty()) throw CliError("--from " + a.colour.from + ": needs --working SPACE, the space the map grades in");
        if (!a.display.empty() || !a.view.empty())
            throw CliError((a.display.empty() ? "--view " + a.view : "--display " + a.display) +
                           ": needs --working SPACE; without it the picture is shown as its values are");
    }
    if (a.colour.Converts() || !a.colour.config.empty()) {
        o.colourConfig = a.colour.LoadConfig();
    } else {
        // The page offers the config's spaces to choose from; an editor asked for none runs on
        // without them when the config cannot be read.
        try {
            o.colourConfig = a.colour.LoadConfig();
        } catch (const CliError& e) {
            o.colourProblem = e.what();
        }
    }
    o.fromSpace = a.colour.from;
    o.workingSpace = a.colour.working;
    o.display = a.display;
    o.view = a.view;
    return o;
}

// SIGINT and SIGTERM are taken by one thread, which stops the server, so that the program ends as
// after Quit: requests finished, files whole, status 0. What the loop thread is doing may not end
// (a file whose open never returns, say): the program then ends a second later all the same, with
// one line and status 2, since the session could not be closed. The signals are blocked before any
// thread starts, so that every thread inherits the mask, and taken from the start, while the
// session is still being opened.
class StopOnSignal {
public:
    static constexpr std::chrono::milliseconds kGrace{1000};

    StopOnSignal() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        waiter_ = std::thread([this] { Wait(); });
    }
    ~StopOnSignal() {
        {
            std::lock_guard<std::mutex> lock(m_);
            finished_ = true;
        }
        cv_.notify_all();
        Stop();
        waiter_.join();
    }

    // The server to stop; none once it has gone. False when a stop came already.
    bool Serve(EditServer* server) {
        std::lock_guard<std::mutex> lock(m_);
        server_ = server;
        return !stopping_;
    }
    // Stops as a signal would (the page's Quit). Safe from any thread, and more than once.
    void Stop() { pthread_kill(waiter_.native_handle(), SIGTERM); }
    bool Stopping() {
        std::lock_guard<std::mutex> lock(m_);
        return stopping_;
    }

private:
    void Wait() {
        int sig = 0;
        sigwait(&signals_, &sig);
        std::unique_lock<std::mutex> lock(m_);
        stopping_ = true;
        if (server_) server_->Stop();
        if (cv_.wait_for(lock, kGrace, [this] { return finished_; })) return;
        std::fputs("tintrix: edit: stopped while a task of the editor did not end; changes not saved are lost\n",
                   stderr);
        std::fflush(stderr);
        _exit(2);
    }

    sigset_t signals_;
    std::mutex m_;
    std::condition_variable cv_;
    EditServer* server_ = nullptr;
    bool stopping_ = false, finished_ = false;
    std::thread waiter_;
};

int RunEdit(const EditArguments& arguments, const GlobalOptions& global) {
    int port = 0;
    EditOptions options = ToEditOptions(arguments, port);
    StopOnSignal stop;

    PluginHost host(global.pluginDir);
    const std::string token = NewEditToken();
    EditorLoop loop;
    std::unique_ptr<EditSession> session;
    LoopOutcome opened = loop.Run([&] { session = std::make_unique<EditSession>(host, options); });
    if (opened.error) std::rethrow_exception(opened.error);
    struct CloseSession {
        EditorLoop& loop;
        std::unique_ptr<EditSession>& session;
        ~CloseSession() {
            // A task left waiting in a box (the page quit, or a signal came) still uses the session.
            loop.DismissBoxes();
            loop.Run([&] { session.reset(); });
        }
    } closeSession{loop, session};
    if (stop.Stopping()) return 0;

    // Message boxes are put to the person in the page.
    MessageBoxAnswerProvider previous = SetMessageBoxAnswerProvider(
        [&loop](HWND, const char* text, const char* caption, UINT type) {
            return loop.Ask(WaitingBox{text ? text : "", caption ? caption : "", type});
        });
    struct Restore {
        MessageBoxAnswerProvider& p;
        ~Restore() { SetMessageBoxAnswerProvider(std::move(p)); }
    } restore{previous};

    EditServer server(loop, *session, token, [&stop] { stop.Stop(); });
    const int bound = server.Bind(port);
    struct Unserve {
        StopOnSignal& stop;
        ~Unserve() { stop.Serve(nullptr); }
    } unserve{stop};
    if (!stop.Serve(&server)) return 0;

    std::printf("tintrix edit: http://127.0.0.1:%d/?token=%s\n", bound, token.c_str());
    std::fflush(stdout);
    server.Serve();
    return 0;
}

}  // namespace

VerbRun DeclareEdit(CLI::App& app) {
    auto a = std::make_shared<EditArguments>();
    AddArguments(app, "SCENE", a->args);
    AddList(app, "--set", a->sets);
    AddList(app, "--map", a->maps);
    AddValue(app, "--image", a->image);
    AddValue(app, "--port", a->port);
    AddValue(app, "--time", a->time);
    a->colour.Declare(app, true, false);
    AddValue(app, "--display", a->display);
    AddValue(app, "--view", a->view);
    return [a](const GlobalOptions& global) { return RunEdit(*a, global); };
}
