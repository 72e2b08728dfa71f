// tintrix edit: the map's rollouts in a browser, with a live preview, served on the loopback
// interface until the page quits or the program gets SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include "cli.h"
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
};

EditOptions ToEditOptions(const EditArguments& a, int& port) {
    TakeArguments("edit", a.args, 0, 1, "");
    EditOptions o;
    if (!a.args.empty()) o.scenePath = a.args[0];
    o.imagePath = a.image;
    if (!a.time.empty()) o.time = ParseTime(a.time);
    if (!a.port.empty() && (!ParseInt(a.port, port) || port < 0 || port > 65535))
        throw InputError("--port " + a.port + ": expected a port from 0 (any free one) to 65535");
    o.sets = a.sets;
    o.maps = a.maps;
    return o;
}

int RunEdit(const EditArguments& arguments, const GlobalOptions& global) {
    int port = 0;
    EditOptions options = ToEditOptions(arguments, port);

    // SIGINT and SIGTERM are taken by one thread, which stops the server, so that the program ends
    // as after Quit: requests finished, files whole, status 0. Blocked before any thread starts, so
    // that every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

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

    // Message boxes are put to the person in the page.
    MessageBoxAnswerProvider previous = SetMessageBoxAnswerProvider(
        [&loop](HWND, const char* text, const char* caption, UINT type) {
            return loop.Ask(WaitingBox{text ? text : "", caption ? caption : "", type});
        });
    struct Restore {
        MessageBoxAnswerProvider& p;
        ~Restore() { SetMessageBoxAnswerProvider(std::move(p)); }
    } restore{previous};

    std::atomic<bool> stopped{false};
    pthread_t waiterThread{};
    std::unique_ptr<EditServer> server;
    server = std::make_unique<EditServer>(loop, *session, token, [&] {
        if (!stopped.exchange(true)) pthread_kill(waiterThread, SIGTERM);
    });
    const int bound = server->Bind(port);
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        stopped = true;
        server->Stop();
    });
    waiterThread = waiter.native_handle();

    std::printf("tintrix edit: http://127.0.0.1:%d/?token=%s\n", bound, token.c_str());
    std::fflush(stdout);
    server->Serve();
    if (!stopped.exchange(true)) pthread_kill(waiterThread, SIGTERM);
    waiter.join();
    return 0;
}

// The options of `tintrix edit`, in the order its help lists them.
constexpr OptionRow kEditOptions[] = {
    {"--image", "IMG", Takes::Value, "the preview's picture, read only"},
    {"--port", "N", Takes::Value, "the port (default 0: any free port)"},
    {"--set, --map", "", Takes::HelpOnly, "as for eval, applied when the map is opened"},
    {"--time", "T", Takes::Value, "the time slider's frame at first (160 ticks a frame)"},
    {"--set", "NAME=VALUE", Takes::List, nullptr},
    {"--map", "NAME=SPEC", Takes::List, nullptr},
};

VerbRun DeclareEdit(CLI::App& app) {
    auto a = std::make_shared<EditArguments>();
    AddArguments(app, "SCENE", a->args);
    Bind(app, kEditOptions, "--set", a->sets);
    Bind(app, kEditOptions, "--map", a->maps);
    Bind(app, kEditOptions, "--image", a->image);
    Bind(app, kEditOptions, "--port", a->port);
    Bind(app, kEditOptions, "--time", a->time);
    return [a](const GlobalOptions& global) { return RunEdit(*a, global); };
}

}  // namespace

const Verb kEditVerb = {"edit", "edit a map's rollouts in a browser, with a live preview",
    "usage: tintrix edit [SCENE] [--image IMG] [--port N] [--set NAME=VALUE]... [--map NAME=SPEC]... [--time T]\n"
    "Opens the map of SCENE (a new map if the file does not exist yet; it is made by the first save)\n"
    "and serves its rollouts as a page on 127.0.0.1 only. The first line of standard output is the\n"
    "page's address, with a token that every request must carry. The page shows IMG (default: the\n"
    "example chart) through the map beside the rollouts, and the material editor's sample. Save writes\n"
    "SCENE, and no other file; Quit, SIGINT or SIGTERM end the program with status 0.\n",
    kEditOptions, 21,
    "",
    DeclareEdit};
