// The editor's HTTP server: the page and its calls, on the loopback interface only.
//
// Every request must carry the token in the X-Tintrix-Token header; only the first load of the
// page takes it from the URL (?token=), and the page's script sends it from then on (pictures too,
// fetched by script). No cookie is set or accepted: a browser sends cookies to every port of a
// host. The page's own script and style files need no token. A request without it, or whose Host
// is not this server's own address (127.0.0.1:PORT or localhost:PORT), or a POST whose Origin is
// present and not this server's, gets 403; more than one Host header gets 400; a body over 1 MiB,
// however it is framed, gets 413; a body that is not what the call takes gets 400, with the reason
// on one line. A request must arrive in full within a few seconds (see BoundedServer).
#pragma once
#include <functional>
#include <memory>
#include <string>

class EditorLoop;
class EditSession;

class EditServer {
public:
    static constexpr std::size_t kMaxBody = 1 << 20;

    // `quit` is called (from a server thread) when the page asks to quit; it should have Stop called.
    EditServer(EditorLoop& loop, EditSession& session, std::string token, std::function<void()> quit);
    ~EditServer();
    EditServer(const EditServer&) = delete;
    EditServer& operator=(const EditServer&) = delete;

    // Binds 127.0.0.1 at `port` (0: any free port) and returns the port. Throws InputError.
    int Bind(int port);
    // Serves until Stop; requests being answered are finished first.
    void Serve();
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
