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
#include "app/cli/counted.h"
#include "app/host/numbers.h"
#include "app/host/input_error.h"
#include "app/cli/colour_options.h"
#include "app/edit/edit_server.h"
#include "app/edit/edit_session.h"
#include "app/edit/edit_token.h"
#include "app/edit/editor_loop.h"
#include "platform/core/install_layout.h"
#include "app/host/scenes/scene_io.h"
#include "app/cli/verb_options.h"
#include "app/cli/verbs.h"

namespace {

struct EditArguments {
    std::vector<std::string> args;  // SCENE, or nothing
    std::vector<std::string> sets, maps;
    std::string image = OwnInstallLayout().shareFolder + "/" + kExampleChartName, port, time;
    ColourOptions colour;
};

EditOptions ToEditOptions(const EditArguments& a, int& port) {
    TakeArguments("edit", a.args, 0, 1, "");
    EditOptions o;
    if (!a.args.empty()) o.scenePath = a.args[0];
    o.imagePath = a.image;
    if (!a.time.empty()) o.time = ParseTime(a.time, "--time");
    if (!a.port.empty() && (!ParseInt(a.port, port) || port < 0 || port > 65535))
        throw InputError("--port " + a.port + ": expected a port from 0 (any free one) to 65535");
    o.sets = a.sets;
    o.maps = a.maps;
    if (!a.colour.Converts()) {
        if (!a.colour.from.empty()) throw InputError("--from " + a.colour.from + ": needs --working SPACE, the space the map grades in");
        if (!a.colour.display.empty() || !a.colour.view.empty() || !a.colour.look.empty())
            throw InputError((!a.colour.display.empty() ? "--display " + a.colour.display
                              : !a.colour.view.empty()  ? "--view " + a.colour.view
                                                 : "--look " + a.colour.look) +
                           ": needs --working SPACE; without it the picture is shown as its values are");
    }
    if (a.colour.Converts() || !a.colour.config.empty()) {
        o.colourConfig = a.colour.LoadConfig();
    } else {
        // The page offers the config's spaces to choose from; an editor asked for none runs on
        // without them when the config cannot be read.
        try {
            o.colourConfig = a.colour.LoadConfig();
        } catch (const InputError& e) {
            o.colourProblem = e.what();
        }
    }
    o.fromSpace = a.colour.from;
    o.workingSpace = a.colour.working;
    o.display = a.colour.display;
    o.view = a.colour.view;
    o.look = a.colour.look;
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

// The options of `tintrix edit`, in the order its help lists them; `at` orders its usage line.
constexpr OptionRow kEditOptions[] = {
    {"--set", "NAME=VALUE", Takes::List, nullptr, Into<&EditArguments::sets>(), {.at = 3}},
    {"--map", "NAME=SPEC", Takes::List, nullptr, Into<&EditArguments::maps>(), {.at = 4}},
    {"--image", "IMG", Takes::Value, "the preview's picture, read only", Into<&EditArguments::image>(), {.at = 1}},
    {"--port", "N", Takes::Value, "the port (default 0: any free port)", Into<&EditArguments::port>(), {.at = 2}},
    {"--set, --map", "", Takes::HelpOnly, "as for eval, applied when the map is opened"},
    {"--time", "T", Takes::Value, "the time slider's frame at first (160 ticks a frame)", Into<&EditArguments::time>(),
     {.at = 5, .breakAfter = true}},
    {"--working", "SPACE", Takes::Value,
     "the map grades in SPACE: the picture is converted into it from --from SPACE\n"
     "(default: the space IMG names), and both previews are shown through the\n"
     "colour config's --display and --view (default: its own), through --look L\n"
     "when given, so that a linear EXR looks right on screen; --config FILE as for\n"
     "apply. The page has pickers for the five, listing the config's spaces,\n"
     "displays, views and looks", {},
     {.at = 6, .text = "[--working SPACE [--from SPACE] [--display D] [--view V] [--look L]]", .breakAfter = true}},
    {"--config", "FILE", Takes::Value, nullptr, {}, {.at = 7}},
};

VerbRun DeclareEdit(CLI::App& app) {
    auto a = std::make_shared<EditArguments>();
    AddArguments(app, "SCENE", a->args);
    DeclareRows(app, kEditOptions, {*a});
    a->colour.Declare(app, {.to = false});
    return [a](const GlobalOptions& global) { return RunEdit(*a, global); };
}

}  // namespace

const Verb kEditVerb = {"edit", "edit a map's rollouts in a browser, with a live preview",
    "usage: tintrix edit [SCENE]", 20,
    "Opens the map of SCENE (a new map if the file does not exist yet; it is made by the first save)\n"
    "and serves its rollouts as a page on 127.0.0.1 only. The first line of standard output is the\n"
    "page's address, with a token that every request must carry. The page shows IMG (default: the\n"
    "example chart) through the map beside the rollouts, and the material editor's sample. Save writes\n"
    "SCENE, and no other file; Quit, SIGINT or SIGTERM end the program with status 0.\n",
    kEditOptions, 21, DeclareEdit};
