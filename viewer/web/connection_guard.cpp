#include "viewer/web/connection_guard.h"

#include <QTcpSocket>

#include <unistd.h>

#include <vector>

namespace kvt::viewer::web {

GuardedTcpServer::GuardedTcpServer(ConnectionLimits limits, QObject* parent)
    : QTcpServer(parent), limits_(limits) {
    sweepTimer_.setInterval(limits_.sweep);
    connect(&sweepTimer_, &QTimer::timeout, this, [this] { Sweep(); });
    sweepTimer_.start();
}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
    // Entries of sockets already gone do not count.
    std::erase_if(tracked_, [](const auto& entry) { return entry.second.socket.isNull(); });
    if (connections() >= limits_.maxConnections) {
        ::close(static_cast<int>(descriptor));
        ++refused_;
        return;
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(static_cast<int>(descriptor));
        ++refused_;
        return;
    }
    // A request that does not fit stops being read; it never completes and is
    // cut when its time is up. So a huge request costs this much and no more.
    socket->setReadBufferSize(limits_.maxRequestBytes);
    const Clock::time_point now = Clock::now();
    tracked_[socket] = Tracked{socket, now, now};
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        auto it = tracked_.find(socket);
        if (it != tracked_.end()) it->second.progress = Clock::now();
    });
    addPendingConnection(socket);
}

bool GuardedTcpServer::MayQueue(QTcpSocket* socket, qint64 bytes) const {
    if (socket->bytesToWrite() + bytes > limits_.maxPendingBytes) return false;
    return pendingBytes() + bytes <= limits_.maxPendingTotal;
}

void GuardedTcpServer::Answered(QTcpSocket* socket) {
    auto it = tracked_.find(socket);
    if (it == tracked_.end()) return;
    const Clock::time_point now = Clock::now();
    it->second.since = now;
    // An answer that was waiting before this one keeps its own clock.
    if (socket->bytesToWrite() == 0) it->second.progress = now;
}

qint64 GuardedTcpServer::pendingBytes() const {
    qint64 total = 0;
    for (const auto& [key, t] : tracked_)
        if (t.socket) total += t.socket->bytesToWrite();
    return total;
}

void GuardedTcpServer::Cut(QTcpSocket* socket) {
    ++cut_;
    socket->abort();
    socket->deleteLater();
}

void GuardedTcpServer::Sweep() {
    const Clock::time_point now = Clock::now();
    std::vector<QTcpSocket*> cut;
    for (auto it = tracked_.begin(); it != tracked_.end();) {
        QTcpSocket* socket = it->second.socket.data();
        if (socket == nullptr) {
            it = tracked_.erase(it);
            continue;
        }
        const bool writing = socket->bytesToWrite() > 0;
        // A client that does not read what it asked for, a request that
        // trickles in (or never completes), or a connection left idle.
        if ((writing && now - it->second.progress > limits_.stallTime) ||
            (!writing && now - it->second.since > limits_.requestTime)) {
            cut.push_back(socket);
            it = tracked_.erase(it);
            continue;
        }
        ++it;
    }
    for (QTcpSocket* socket : cut) Cut(socket);
}

}  // namespace kvt::viewer::web
