/*
 * Implements a small HTTP/1.1 client on a loopback TCP socket. The constructor either connects or
 * leaves fd_ at -1, which connected() reports. Send loops until every byte is written. Read parses
 * one response out of buffered_, which keeps any bytes received beyond that response, so later
 * answers on the same connection can be read in turn. Every wait is a poll bounded by the timeout,
 * and HttpGet opens a fresh connection for each request.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kvt::testing {
namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

HttpConnection::HttpConnection(int port, std::chrono::milliseconds timeout) : timeout_(timeout) {
    // SOCK_CLOEXEC keeps the socket from being inherited across exec.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused or failed connect closes the socket and resets fd_, so the result is an
    // unconnected object rather than an exception.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

HttpConnection::~HttpConnection() {
    if (fd_ >= 0) ::close(fd_);
}

HttpConnection::HttpConnection(HttpConnection&& other) noexcept
    : fd_(other.fd_), timeout_(other.timeout_), buffered_(std::move(other.buffered_)) {
    // The moved-from object gets -1 so its destructor does not close the descriptor now owned by
    // this one.
    other.fd_ = -1;
}

bool HttpConnection::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        pollfd p{fd_, POLLOUT, 0};
        // Each write waits up to timeout_ for the socket to become writable; MSG_NOSIGNAL turns a
        // peer close into a failed send instead of SIGPIPE.
        if (::poll(&p, 1, static_cast<int>(timeout_.count())) <= 0) return false;
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

bool HttpConnection::ClosedWithin(std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    char buffer[65536];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd_, POLLIN, 0};
        // Polls in 50 ms steps and discards any data it reads. Only end of stream or an error
        // other than EAGAIN or EINTR counts as closed.
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    return false;
}

HttpReply HttpConnection::Read(bool head) {
    HttpReply reply;
    // One deadline covers the whole response, head and body. more() polls for the time that is
    // left and appends whatever arrives to buffered_.
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    auto more = [&]() -> bool {
        char buffer[65536];
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            reply.error = "timed out";
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            reply.error = "timed out";
            return false;
        }
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            reply.closed = true;
            reply.error = "closed";
            return false;
        }
        buffered_.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    std::size_t end;
    while ((end = buffered_.find("\r\n\r\n")) == std::string::npos)
        if (!more()) return reply;
    const std::string head_ = buffered_.substr(0, end);
    buffered_.erase(0, end + 4);
    std::size_t line = head_.find("\r\n");
    const std::string status = head_.substr(0, line);
    // The status line needs at least the 12 characters of "HTTP/1.1 200"; the code is read from
    // offset 9, e.g. "HTTP/1.1 404 Not Found" gives 404.
    if (status.size() < 12 || status.compare(0, 5, "HTTP/") != 0) {
        reply.error = "bad status line: " + status;
        return reply;
    }
    reply.status = std::atoi(status.c_str() + 9);
    // Walks the lines after the status line and skips any without a colon. Names are lower-cased,
    // leading spaces are dropped from values, and a repeated name keeps its last value.
    while (line != std::string::npos) {
        const std::size_t from = line + 2;
        line = head_.find("\r\n", from);
        const std::string h = head_.substr(from, line == std::string::npos ? line : line - from);
        const std::size_t colon = h.find(':');
        if (colon == std::string::npos) continue;
        std::size_t value = colon + 1;
        while (value < h.size() && h[value] == ' ') ++value;
        reply.headers[Lower(h.substr(0, colon))] = h.substr(value);
    }
    std::size_t length = 0;
    const auto cl = reply.headers.find("content-length");
    // HEAD requests, 304 replies and replies without Content-Length read no body, so bytes that
    // follow stay in buffered_. If the body is cut short, the reply keeps its status and headers
    // but ok stays false.
    if (!head && reply.status != 304 && cl != reply.headers.end())
        length = static_cast<std::size_t>(std::strtoull(cl->second.c_str(), nullptr, 10));
    while (buffered_.size() < length)
        if (!more()) return reply;
    reply.body = buffered_.substr(0, length);
    buffered_.erase(0, length);
    reply.ok = true;
    reply.error.clear();
    return reply;
}

HttpReply HttpGet(int port, const std::string& path, const std::string& method,
                  const std::string& extraHeaders) {
    HttpConnection c(port);
    HttpReply reply;
    if (!c.connected()) {
        reply.error = "cannot connect";
        return reply;
    }
    // The final CRLF ends the header block, so extraHeaders must be empty or end each of its lines
    // with CRLF.
    if (!c.Send(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n")) {
        reply.error = "cannot send";
        return reply;
    }
    return c.Read(method == "HEAD");
}

}  // namespace kvt::testing
