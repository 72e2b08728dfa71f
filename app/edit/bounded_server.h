// An HTTP server whose clients cannot hold it: each request must arrive in full (its headers and
// its body) within a fixed time from its first moment, or its connection is closed; and enough
// threads serve connections that clients hanging on a connection leave the rest answered.
//
// The library bounds each single read only, so a client sending a byte now and then would keep a
// thread for as long as it liked; a few such clients would take every thread.
#pragma once
#include <httplib.h>
#include <chrono>

class BoundedServer : public httplib::Server {
public:
    static constexpr std::chrono::milliseconds kRequestTime{5000};
    static constexpr int kThreads = 64;

    BoundedServer();
    ~BoundedServer() override;

    // Binds `host` at `port` (0: any free port) as bind_to_port and bind_to_any_port do; returns the
    // port, or -1. Connections wait in a queue as long as the system allows, not the library's
    // five, so that clients arriving together are not made to try again a second later.
    int Listen(const char* host, int port);

    // Stops listening and ends every request still arriving at once, so that the server's end
    // waits only for the requests being answered.
    void Halt();

private:
    bool process_and_close_socket(socket_t sock) override;

    int halted_[2] = {-1, -1};  // a pipe: its read end turns readable at Halt
};
