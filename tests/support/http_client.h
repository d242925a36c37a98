// A plain HTTP/1.1 client over a blocking POSIX socket, for tests and benchmarks of the
// monitor's web server: whole requests as bytes, so that malformed and hostile ones can be sent
// as well as ordinary ones. Loopback only.
#pragma once

#include <chrono>
#include <map>
#include <string>

namespace kvt::testing {

struct HttpReply {
    bool ok = false;                             //!< a whole answer was read
    int status = 0;                              //!< status code
    std::map<std::string, std::string> headers;  //!< lower-case names
    std::string body;
    bool closed = false;  //!< the server closed the connection (with or without an answer)
    std::string error;    //!< what went wrong (no answer)
};

//! One connection to 127.0.0.1:port. Movable, not copyable; closes at destruction.
class HttpConnection {
public:
    explicit HttpConnection(int port, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~HttpConnection();
    HttpConnection(HttpConnection&& other) noexcept;
    HttpConnection& operator=(HttpConnection&&) = delete;

    bool connected() const { return fd_ >= 0; }
    //! Sends bytes as they are; false when the connection is gone.
    bool Send(const std::string& bytes);
    //! Reads one answer (Content-Length bodies; HEAD: headers only).
    HttpReply Read(bool head = false);
    //! True when the server has closed the connection within `wait`.
    bool ClosedWithin(std::chrono::milliseconds wait);
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::chrono::milliseconds timeout_;
    std::string buffered_;
};

//! GET (or HEAD) of path on a fresh connection.
HttpReply HttpGet(int port, const std::string& path, const std::string& method = "GET",
                  const std::string& extraHeaders = "");

}  // namespace kvt::testing
