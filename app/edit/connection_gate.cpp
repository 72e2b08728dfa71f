/*
 * Holds connections on one watching thread until a request's head is complete, and only then hands
 * them to a fixed set of workers. A connection goes from Admit through Return into arriving_,
 * where Watch picks it up; Ready queues it as trusted or not, and Work answers it and either
 * returns it to the watcher or closes it. Its unique_ptr moves along, so one thread at a time owns
 * it. mutex_ guards the queues, the stop flag and othersAnswering_, and is not held while a
 * request is answered. shutdown joins the threads before it empties the queues.
 */
#include "app/edit/connection_gate.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace {

// A head longer than this goes to be answered as it is: the library refuses it.
constexpr std::size_t kMaxHead = 64 << 10;

// Rounded up, so that 0.4 ms left becomes 1 rather than 0, which would make poll return at once
// over and over until the deadline.
int MillisecondsUntil(ConnectionGate::Clock::time_point t) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - ConnectionGate::Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

}  // namespace

// Returns the offset just past the empty line. In "GET / HTTP/1.1\r\n\r\n" the first line ends at
// 15, the next starts at 16 and holds only \r, so the result is 18.
std::size_t RequestHeadEnd(std::string_view bytes) {
    // The head ends at its first empty line, "\r\n" or a bare "\n" as the library takes lines.
    std::size_t line = 0;
    for (std::size_t nl; (nl = bytes.find('\n', line)) != std::string_view::npos; line = nl + 1)
        if (nl == line || (nl == line + 1 && bytes[line] == '\r')) return nl + 1;
    return std::string_view::npos;
}

ConnectionGate::ConnectionGate(const Limits& limits, Answer answer, Trusted trusted)
    : limits_(limits), answer_(std::move(answer)), trusted_(std::move(trusted)) {
    // Made before the threads that use it. It does not block: a full pipe already holds a wake-up,
    // so a failed write loses nothing, and the watcher's drain loop can stop when the pipe is
    // empty.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    watcher_ = std::thread([this] { Watch(); });
    for (int i = 0; i < limits_.threads; ++i) workers_.emplace_back([this] { Work(); });
}

// The pipe is closed last, after shutdown has joined the threads that poll it and write to it.
ConnectionGate::~ConnectionGate() {
    shutdown();
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

// Leaves the pointer null, which the watcher relies on when it erases closed connections from its
// list.
void ConnectionGate::Close(std::unique_ptr<Connection>& c) {
    if (!c) return;
    ::shutdown(c->sock, SHUT_RDWR);
    ::close(c->sock);
    c.reset();
}

void ConnectionGate::Wake() {
    const char byte = 1;
    while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

void ConnectionGate::Admit(int sock) {
    auto c = std::make_unique<Connection>();
    c->sock = sock;
    c->idleUntil = Clock::now() + limits_.idleTime;
    c->requestsLeft = limits_.requestsPerConnection;
    Return(std::move(c));
}

void ConnectionGate::Return(std::unique_ptr<Connection> c) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_) {
            // Restarted at each return, so a connection kept alive for another request is not
            // taken for the oldest because of its earlier ones.
            c->waitingSince = Clock::now();
            arriving_.push_back(std::move(c));
        }
    }
    Close(c);  // only when stopping: else it is the watching thread's
    Wake();
}

void ConnectionGate::Ready(std::unique_ptr<Connection> c) {
    const std::size_t end = RequestHeadEnd(c->unread);
    // trusted_ is called before the lock is taken, so it does not hold up the other threads. A
    // head that went over the size limit without ending has no end to check and counts as not
    // trusted.
    const bool trusted = end != std::string::npos && trusted_(std::string_view(c->unread).substr(0, end));
    std::unique_ptr<Connection> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            dropped = std::move(c);
        } else if (trusted) {
            trustedReady_.push_back(std::move(c));
        } else {
            othersReady_.push_back(std::move(c));
            // When the queue is over its limit, the request that has waited longest is dropped and
            // the newcomer stays. Trusted requests have no such limit.
            if (othersReady_.size() > limits_.waitingOthers) {
                dropped = std::move(othersReady_.front());
                othersReady_.pop_front();
            }
        }
    }
    Close(dropped);
    work_.notify_one();
}

void ConnectionGate::Watch() {
    // Belongs to this thread alone and needs no lock; other threads reach it only by way of
    // arriving_ and a wake-up.
    std::vector<std::unique_ptr<Connection>> waiting;
    std::vector<pollfd> polled;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            for (auto& c : arriving_) {
                if (waiting.size() >= limits_.waitingHeads) {
                    // Room for the newcomer: the one whose request has waited longest goes.
                    auto oldest = std::min_element(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) {
                        return a->waitingSince < b->waitingSince;
                    });
                    Close(*oldest);
                    waiting.erase(oldest);
                }
                waiting.push_back(std::move(c));
            }
            arriving_.clear();
        }
        // Bytes of the next request already read with the last one count as its arrival now.
        const Clock::time_point now = Clock::now();
        Clock::time_point next = now + std::chrono::seconds(60);
        for (auto& c : waiting) {
            if (!c->begunArriving && !c->unread.empty()) {
                c->begunArriving = true;
                c->begun = now;
            }
            if (c->begunArriving && (RequestHeadEnd(c->unread) != std::string::npos || c->unread.size() > kMaxHead)) {
                Ready(std::move(c));
                continue;
            }
            // The deadline counts from the request's first bytes and later ones do not move it:
            // with 5 seconds allowed, a head begun at second 10 is due at 15 however steadily it
            // trickles in. Before any byte has come, the idle time applies.
            const Clock::time_point due = c->begunArriving ? c->begun + limits_.requestTime : c->idleUntil;
            if (due <= now) Close(c);
            else next = std::min(next, due);
        }
        std::erase(waiting, nullptr);

        // Entry 0 is the wake pipe and entry i belongs to waiting[i - 1], so nothing may be added
        // to or erased from `waiting` until the results have been gone through.
        polled.assign(1, pollfd{wake_[0], POLLIN, 0});
        for (auto& c : waiting) polled.push_back(pollfd{c->sock, POLLIN, 0});
        const int n = ::poll(polled.data(), polled.size(), MillisecondsUntil(next));
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        if (polled[0].revents) {
            char drain[256];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        for (std::size_t i = 1; i < polled.size(); ++i) {
            if (!polled[i].revents) continue;
            auto& c = waiting[i - 1];
            char buffer[4096];
            ssize_t got;
            // Does not block, since one stalled socket would hold up the rest. Bytes beyond the
            // buffer are reported again by the next poll.
            do got = ::recv(c->sock, buffer, sizeof buffer, MSG_DONTWAIT);
            while (got < 0 && errno == EINTR);
            if (got > 0) c->unread.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) Close(c);
        }
        std::erase(waiting, nullptr);
    }
    for (auto& c : waiting) Close(c);
}

void ConnectionGate::Work() {
    for (;;) {
        std::unique_ptr<Connection> c;
        bool trusted = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // With 64 threads and 16 kept, at most 48 answer others at once. Trusted requests are
            // taken first and may use every thread.
            const int forOthers = limits_.threads - limits_.threadsKeptForTrusted;
            work_.wait(lock, [&] {
                return stopping_ || !trustedReady_.empty() || (!othersReady_.empty() && othersAnswering_ < forOthers);
            });
            if (stopping_) return;
            if (!trustedReady_.empty()) {
                c = std::move(trustedReady_.front());
                trustedReady_.pop_front();
                trusted = true;
            } else {
                c = std::move(othersReady_.front());
                othersReady_.pop_front();
                ++othersAnswering_;
            }
        }
        bool more = false;
        try {
            more = answer_(*c);
        } catch (...) {
            more = false;  // the library reports a handler's exception itself; anything else ends the connection
        }
        // The slot is given back before the notify, because a worker may be asleep with others'
        // requests queued and only the limit holding it.
        if (!trusted) {
            std::lock_guard<std::mutex> lock(mutex_);
            --othersAnswering_;
        }
        if (!trusted) work_.notify_one();
        // requestsLeft includes the request just answered, so at 1 the connection closes. `unread`
        // is left alone: it may already hold the start of the next request.
        if (more && c->requestsLeft > 1) {
            --c->requestsLeft;
            c->begunArriving = false;
            c->idleUntil = Clock::now() + limits_.idleTime;
            Return(std::move(c));
        } else {
            Close(c);
        }
    }
}

void ConnectionGate::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Lets a repeated call, such as the destructor's after an earlier shutdown, return without
        // doing the work twice.
        if (stopping_ && !watcher_.joinable()) return;
        // Set under the lock so that a worker cannot check the flag, miss the notify and then
        // sleep for good.
        stopping_ = true;
    }
    Wake();
    work_.notify_all();
    // Once the watcher is gone nothing more becomes ready. Workers finish the answer they are on,
    // and Return closes their connections because stopping_ is set.
    if (watcher_.joinable()) watcher_.join();
    for (auto& w : workers_)
        if (w.joinable()) w.join();
    workers_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto* queue : {&trustedReady_, &othersReady_})
        for (auto& c : *queue) Close(c);
    trustedReady_.clear();
    othersReady_.clear();
    for (auto& c : arriving_) Close(c);
    arriving_.clear();
}
