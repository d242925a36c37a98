#include "viewer/web/web_service.h"

#include "common/qt/queued_call.h"
#include "viewer/web/monitor_server.h"

#include <QMetaObject>
#include <QThread>

#include <future>

namespace kvt::viewer::web {
namespace {

// Runs fn on the thread of `on` and waits for it. The wait is a promise, which
// the thread checker sees (Qt's blocking connection waits on locks it cannot
// see); the call itself is handed over as every queued call is.
template <typename Fn>
void RunOnThreadOf(QObject* on, Fn fn) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    PostQueuedCall(on, [&] {
        fn();
        done.set_value();
    });
    finished.wait();
}

}  // namespace

WebService::WebService(SnapshotBoard& board, ConnectionLimits limits, std::function<double()> clock)
    : board_(board), limits_(limits), clock_(std::move(clock)) {}

WebService::~WebService() {
    // No note of a later pass may reach a server that is gone.
    board_.SetListener({});
    if (!thread_) return;
    if (server_ != nullptr) RunOnThreadOf(server_, [server = server_] { delete server; });
    thread_->quit();
    thread_->wait();
}

WebStart WebService::Start(const QHostAddress& address, quint16 port) {
    WebStart result;
    if (thread_) {
        result.error = QStringLiteral("the web server runs already");
        return result;
    }
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("kvtview web"));
    thread_->start();
    // The server and its sockets are made on their thread and live there.
    auto* anchor = new QObject;
    anchor->moveToThread(thread_.get());
    RunOnThreadOf(anchor, [&] {
        auto* server = new MonitorServer(board_, limits_, clock_);
        const quint16 listening = server->Listen(address, port);
        if (listening == 0) {
            result.error = server->errorString();
            delete server;
        } else {
            result.ok = true;
            result.port = listening;
            server_ = server;
            server->Refresh();  // a pass may have been published already
        }
    });
    anchor->deleteLater();
    if (server_ != nullptr) {
        MonitorServer* server = server_;
        board_.SetListener([server, posted = refreshPosted_] {
            if (posted->exchange(true)) return;  // the refresh under way will take this one
            PostQueuedCall(server, [server, posted] {
                posted->store(false);
                server->Refresh();
            });
        });
    }
    return result;
}

void WebService::Inspect(const std::function<void(const MonitorServer&)>& fn) const {
    if (server_ == nullptr) return;
    RunOnThreadOf(server_, [&] { fn(*server_); });
}

QString WebUrl(const QHostAddress& address, quint16 port) {
    QString host;
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4)
        host = QStringLiteral("127.0.0.1");
    else if (address == QHostAddress::AnyIPv6)
        host = QStringLiteral("[::1]");
    else if (address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + address.toString() + QLatin1Char(']');
    else
        host = address.toString();
    return QStringLiteral("http://%1:%2/").arg(host).arg(port);
}

}  // namespace kvt::viewer::web
