#include "app/edit/bounded_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point t) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Whether `fd` is ready for `events` within the time; never once `halted` is readable.
bool WaitFor(int fd, short events, int milliseconds, int halted) {
    pollfd p[2] = {{fd, events, 0}, {halted, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(p, halted >= 0 ? 2 : 1, milliseconds);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && p[1].revents == 0 && p[0].revents != 0;
    }
}

std::string Address(const sockaddr_storage& a, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    return text;
}

// One request's reading and its answer's writing over a connection, from the bytes of it already
// read. Every read of the request waits only until the request's deadline; a write waits for the
// peer as the library's own does.
class RequestStream : public httplib::Stream {
public:
    RequestStream(ConnectionGate::Connection& c, Clock::time_point deadline, int writeMilliseconds, int halted)
        : c_(c), deadline_(deadline), writeMilliseconds_(writeMilliseconds), halted_(halted) {}
    // What the request left unread stays the connection's: the start of the client's next one.
    ~RequestStream() override { c_.unread.erase(0, taken_); }

    bool is_readable() const override {
        return taken_ < c_.unread.size() || WaitFor(c_.sock, POLLIN, MillisecondsUntil(deadline_), halted_);
    }
    bool is_writable() const override { return WaitFor(c_.sock, POLLOUT, writeMilliseconds_, -1); }

    ssize_t read(char* ptr, size_t size) override {
        if (taken_ == c_.unread.size()) {
            // Line reads come a byte at a time: the socket is read in larger pieces.
            if (Clock::now() >= deadline_ || !is_readable()) return -1;
            char buffer[4096];
            ssize_t n;
            do n = ::recv(c_.sock, buffer, sizeof buffer, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            c_.unread.assign(buffer, static_cast<size_t>(n));
            taken_ = 0;
        }
        const size_t n = std::min(size, c_.unread.size() - taken_);
        std::copy_n(c_.unread.data() + taken_, n, ptr);
        taken_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do n = ::send(c_.sock, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (getpeername(c_.sock, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = Address(a, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (getsockname(c_.sock, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = Address(a, port);
    }
    socket_t socket() const override { return c_.sock; }

private:
    ConnectionGate::Connection& c_;
    Clock::time_point deadline_;
    int writeMilliseconds_;
    int halted_;
    size_t taken_ = 0;
};

}  // namespace

BoundedServer::BoundedServer() {
    new_task_queue = [this] {
        const ConnectionGate::Limits limits{kRequestTime,
                                            std::chrono::milliseconds(keep_alive_timeout_sec_ * 1000),
                                            keep_alive_max_count_,
                                            kThreads,
                                            kThreadsKeptForTrusted,
                                            kWaitingHeads,
                                            kWaitingOthers};
        gate_ = new ConnectionGate(limits, [this](ConnectionGate::Connection& c) { return AnswerOne(c); },
                                   trusted_ ? trusted_ : [](std::string_view) { return false; });
        return gate_;  // the library's own from here, ended by its listening's end
    };
    if (::pipe2(halted_, O_CLOEXEC) != 0) halted_[0] = halted_[1] = -1;
}

BoundedServer::~BoundedServer() {
    for (int fd : halted_)
        if (fd >= 0) ::close(fd);
}

int BoundedServer::Listen(const char* host, int port) {
    const int got = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (got > 0) ::listen(svr_sock_, SOMAXCONN);
    return got;
}

void BoundedServer::Halt() {
    if (halted_[1] >= 0) {
        const char byte = 1;
        while (::write(halted_[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // What the library's stop does, but also before the listening has begun, when its stop would
    // do nothing and the listening that follows would go on.
    const socket_t listening = svr_sock_.exchange(INVALID_SOCKET);
    if (listening != INVALID_SOCKET) {
        ::shutdown(listening, SHUT_RDWR);
        ::close(listening);
    }
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
    gate_->Admit(sock);
    return true;
}

bool BoundedServer::AnswerOne(ConnectionGate::Connection& c) {
    const int writeTime = static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000);
    RequestStream stream(c, c.begun + kRequestTime, writeTime, halted_[0]);
    bool closed = false;
    const bool ok = process_request(stream, c.requestsLeft <= 1, closed, [](httplib::Request&) {});
    return ok && !closed && svr_sock_ != INVALID_SOCKET;
}
