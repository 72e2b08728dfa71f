// Where a server's connections wait for their requests to arrive. One thread reads the start of
// every connection's next request (its line and headers) as it comes; only a connection whose
// request head is there in full goes to a thread that answers it, and it comes back here to wait
// for its next request. Clients that send their heads slowly, or not at all, so hold no answering
// thread, however many they are.
//
// Heads that show the client's right to be served (the editor's token) are answered first, and
// some threads are kept for them alone: a flood of complete requests from others cannot make them
// wait either.
#pragma once
#include <httplib.h>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ConnectionGate : public httplib::TaskQueue {
public:
    using Clock = std::chrono::steady_clock;

    struct Connection {
        int sock = -1;
        std::string unread;            // bytes received and not yet taken by a request
        Clock::time_point begun;       // when the request now arriving sent its first byte
        Clock::time_point idleUntil;   // until when the next request may take to begin
        Clock::time_point waitingSince;  // when it last came to wait for a request
        std::size_t requestsLeft = 0;  // how many more it may make
        bool begunArriving = false;
    };

    struct Limits {
        std::chrono::milliseconds requestTime;  // a head must be in by then from its first byte
        std::chrono::milliseconds idleTime;     // the next request must begin by then
        std::size_t requestsPerConnection;
        int threads;                            // answering requests
        int threadsKeptForTrusted;              // of them, never taken by other requests
        std::size_t waitingHeads;               // connections whose head has not arrived, at most
        std::size_t waitingOthers;              // complete untrusted requests queued, at most
    };

    // Answers the request whose head is at the start of `c.unread`; whether the connection may
    // carry another.
    using Answer = std::function<bool(Connection& c)>;
    // Whether a complete request head shows the client's right to be served first.
    using Trusted = std::function<bool(std::string_view head)>;

    ConnectionGate(const Limits& limits, Answer answer, Trusted trusted);
    ~ConnectionGate() override;
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    // A connection just accepted. When as many are already waiting for their heads, the one that
    // has waited longest is closed to make room: a client sending its request at once is always
    // taken in.
    void Admit(int sock);

    // The library's accept loop hands each connection over by a task that calls Admit: run at
    // once, on that loop's thread.
    void enqueue(std::function<void()> fn) override { fn(); }
    // Closes every connection waiting for its head or for a thread; returns once the requests
    // being answered are.
    void shutdown() override;

private:
    void Watch();
    void Work();
    void Ready(std::unique_ptr<Connection> c);
    void Return(std::unique_ptr<Connection> c);
    void Wake();
    static void Close(std::unique_ptr<Connection>& c);

    Limits limits_;
    Answer answer_;
    Trusted trusted_;
    int wake_[2] = {-1, -1};

    std::mutex mutex_;
    std::condition_variable work_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Connection>> arriving_;  // handed to the watching thread
    std::deque<std::unique_ptr<Connection>> trustedReady_, othersReady_;
    int othersAnswering_ = 0;

    std::thread watcher_;
    std::vector<std::thread> workers_;
};

// Where the head of the request at the start of `bytes` ends (just past its empty line), or npos
// when it has not arrived in full.
std::size_t RequestHeadEnd(std::string_view bytes);
