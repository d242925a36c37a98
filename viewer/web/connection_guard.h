#pragma once
// The listening socket of the web server, with limits that keep clients from
// costing the monitor memory or connections: how many connections are open,
// how much of a request is buffered, how long a request may take to arrive,
// how long an answer may wait for a client that does not read, and how much
// answer data may wait for all clients together. A connection over a limit is
// cut; nothing waits for it. Lives on the web thread.

#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <unordered_map>

class QTcpSocket;

namespace kvt::viewer::web {

struct ConnectionLimits {
    int maxConnections = 256;                      //!< open at once; more are closed at accept
    qint64 maxRequestBytes = 16 * 1024;            //!< buffered of a request not yet complete
    qint64 maxPendingBytes = 8 * 1024 * 1024;      //!< answer bytes waiting for one client
    qint64 maxPendingTotal = 96 * 1024 * 1024;     //!< answer bytes waiting for all clients
    std::chrono::milliseconds requestTime{10000};  //!< for a request to arrive, or idle keep-alive
    std::chrono::milliseconds stallTime{20000};    //!< an answer may wait without progress
    std::chrono::milliseconds sweep{500};          //!< how often the limits are checked
};

class GuardedTcpServer : public QTcpServer {
public:
    explicit GuardedTcpServer(ConnectionLimits limits, QObject* parent = nullptr);

    //! May an answer of `bytes` be queued for `socket`? False when that would
    //! pass the limit of the connection or of all of them; the caller then
    //! answers with a short refusal or closes the connection.
    bool MayQueue(QTcpSocket* socket, qint64 bytes) const;
    //! A request of `socket` was answered: its clock for the next request starts.
    void Answered(QTcpSocket* socket);

    int connections() const { return static_cast<int>(tracked_.size()); }
    qint64 pendingBytes() const;                    //!< answer bytes waiting in all connections
    long long refused() const { return refused_; }  //!< connections closed at accept
    long long cut() const { return cut_; }          //!< connections cut by a limit
    const ConnectionLimits& limits() const { return limits_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Tracked {
        QPointer<QTcpSocket> socket;
        Clock::time_point since;     //!< start of the request under way (or of idleness)
        Clock::time_point progress;  //!< last time answer bytes left
    };
    void Sweep();
    void Cut(QTcpSocket* socket);

    ConnectionLimits limits_;
    QTimer sweepTimer_;
    std::unordered_map<QTcpSocket*, Tracked> tracked_;
    long long refused_ = 0;
    long long cut_ = 0;
};

}  // namespace kvt::viewer::web
