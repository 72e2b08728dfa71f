#include "bounded_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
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

// One request's reading and its answer's writing over a connection. Every read of the request
// waits only until the request's deadline; a write waits for the peer as the library's own does.
class RequestStream : public httplib::Stream {
public:
    RequestStream(int sock, int writeMilliseconds, int halted)
        : sock_(sock), writeMilliseconds_(writeMilliseconds), halted_(halted) {}

    // The next request must have arrived by `deadline`.
    void Expect(Clock::time_point deadline) { deadline_ = deadline; }

    bool is_readable() const override {
        return begin_ < end_ || WaitFor(sock_, POLLIN, MillisecondsUntil(deadline_), halted_);
    }
    bool is_writable() const override { return WaitFor(sock_, POLLOUT, writeMilliseconds_, -1); }

    ssize_t read(char* ptr, size_t size) override {
        if (begin_ == end_) {
            // Line reads come a byte at a time: the socket is read in larger pieces.
            if (Clock::now() >= deadline_ || !is_readable()) return -1;
            ssize_t n;
            do n = ::recv(sock_, buffer_, sizeof buffer_, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            begin_ = 0;
            end_ = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, end_ - begin_);
        std::copy(buffer_ + begin_, buffer_ + begin_ + n, ptr);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = Address(a, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = Address(a, port);
    }
    socket_t socket() const override { return sock_; }

    // Bytes already read beyond the last request: the start of the client's next one.
    bool HasMore() const { return begin_ < end_; }

private:
    int sock_;
    int writeMilliseconds_;
    int halted_;
    Clock::time_point deadline_;
    char buffer_[4096];
    size_t begin_ = 0, end_ = 0;
};

}  // namespace

BoundedServer::BoundedServer() {
    new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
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
    const int keepAlive = static_cast<int>(keep_alive_timeout_sec_ * 1000);
    const int writeTime = static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000);
    bool ok = false;
    // As the library does: up to so many requests on one connection, each begun within the
    // keep-alive time of the last answer (or of the connection), while the server runs.
    RequestStream stream(sock, writeTime, halted_[0]);
    for (size_t count = keep_alive_max_count_; count > 0 && svr_sock_ != INVALID_SOCKET; --count) {
        if (!stream.HasMore() && !WaitFor(sock, POLLIN, keepAlive, halted_[0])) break;
        stream.Expect(Clock::now() + kRequestTime);
        bool closed = false;
        ok = process_request(stream, count == 1, closed, [](httplib::Request&) {});
        if (!ok || closed) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}
