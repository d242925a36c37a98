#pragma once
// The web server on a thread of its own, fed by a snapshot board. The refresh
// cycle publishes on the board and goes on; the server thread prepares the
// answers and serves every client, so neither the pass nor the window's
// thread ever waits for a client. Needs a Q(Gui)Application.

#include "viewer/web/connection_guard.h"
#include "viewer/web/snapshot_board.h"

#include <QHostAddress>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace kvt::viewer::web {

class MonitorServer;

//! Outcome of WebService::Start.
struct WebStart {
    bool ok = false;
    quint16 port = 0;  //!< port listened on
    QString error;     //!< why listening failed
};

class WebService {
public:
    //! Serves board's snapshots. clock: UTC now for /healthz (empty: the system's).
    explicit WebService(SnapshotBoard& board, ConnectionLimits limits = {},
                        std::function<double()> clock = {});
    //! Stops listening, closes every connection and ends the thread.
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    //! Starts the thread and listens on address:port (0: a free port). Waits
    //! for the answer (start-up only). Call once.
    WebStart Start(const QHostAddress& address, quint16 port);

    //! Runs fn on the server's thread with the server and waits for it (for
    //! tests and the bench; never from the refresh thread while it serves).
    void Inspect(const std::function<void(const MonitorServer&)>& fn) const;

private:
    SnapshotBoard& board_;
    ConnectionLimits limits_;
    std::function<double()> clock_;
    std::unique_ptr<QThread> thread_;
    MonitorServer* server_ = nullptr;  //!< lives on thread_, deleted there
    //! A refresh is posted and has not started: later publishes need no note of their own.
    std::shared_ptr<std::atomic<bool>> refreshPosted_ = std::make_shared<std::atomic<bool>>(false);
};

//! "http://ADDRESS:PORT/" for a listening address (IPv6 in brackets; the any
//! addresses shown as the loopback one a local browser can use).
QString WebUrl(const QHostAddress& address, quint16 port);

}  // namespace kvt::viewer::web
