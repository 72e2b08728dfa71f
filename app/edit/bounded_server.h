// An HTTP server whose clients cannot hold it: each request must arrive in full (its headers and
// its body) within a fixed time from its first moment, or its connection is closed; a connection
// takes a thread only once its request's headers are all there (see ConnectionGate), and the
// requests of the server's own clients go first, on threads kept for them.
//
// The library bounds each single read only, so a client sending a byte now and then would keep a
// thread for as long as it liked; and it gives each connection a thread as it comes, so that
// clients opening connections and sending nothing would keep the rest waiting behind them.
#pragma once
#include <httplib.h>
#include <chrono>
#include <functional>
#include <string_view>
#include "app/edit/connection_gate.h"

class BoundedServer : public httplib::Server {
public:
    static constexpr std::chrono::milliseconds kRequestTime{5000};
    static constexpr int kThreads = 64;
    static constexpr int kThreadsKeptForTrusted = 16;
    // Connections whose request's headers have not all come, at most (the oldest goes for a new
    // one), and complete requests of others than the server's own clients waiting for a thread.
    static constexpr std::size_t kWaitingHeads = 512;
    static constexpr std::size_t kWaitingOthers = 256;

    BoundedServer();
    ~BoundedServer() override;

    // Binds `host` at `port` (0: any free port) as bind_to_port and bind_to_any_port do; returns the
    // port, or -1. Connections wait in a queue as long as the system allows, not the library's
    // five, so that clients arriving together are not made to try again a second later.
    int Listen(const char* host, int port);

    // Which complete request heads (the request line and headers, as sent) come from the server's
    // own clients. Set before the listening begins.
    void TrustHeads(std::function<bool(std::string_view head)> trusted) { trusted_ = std::move(trusted); }

    // Stops listening and ends every request still arriving at once, so that the server's end
    // waits only for the requests being answered.
    void Halt();

private:
    bool process_and_close_socket(socket_t sock) override;
    // Answers the request whose head has come on `c`; whether the connection may carry another.
    bool AnswerOne(ConnectionGate::Connection& c);

    int halted_[2] = {-1, -1};  // a pipe: its read end turns readable at Halt
    std::function<bool(std::string_view)> trusted_;
    ConnectionGate* gate_ = nullptr;  // the library's task queue while it listens
};
