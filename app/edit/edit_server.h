// The editor's HTTP server: the page and its calls, on the loopback interface only.
//
// Every request must carry the token: the first page load in the URL (?token=), which sets it as a
// cookie named for the port (HttpOnly, SameSite=Strict) that the page's later calls carry; a client of its own may
// send it in the X-Tintrix-Token header. A request without it, or whose Host is not this server's
// own address (127.0.0.1:PORT or localhost:PORT), or a POST whose Origin is present and not this
// server's, gets 403; a body over 1 MiB gets 413; a body that is not what the call takes gets 400,
// with the reason on one line.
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
