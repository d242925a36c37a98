/*
 * Sends and receives the redraw notice between viewer processes over Unix stream sockets in one
 * directory. NotifyAllViewers lists the socket files whose names start with kNotificationMessage
 * plus "-", sends the message to each, and unlinks those that no process listens on.
 * NotificationListener runs a QLocalServer on a socket named after its own process and calls its
 * callback whenever a connection's collected bytes contain the message.
 */
#include "viewer/window/viewer_notification.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QByteArray>
#include <QLocalSocket>

#include "common/user_directories.h"

namespace kvt::viewer {
namespace {

// What became of one attempt to deliver the notice.
enum class Delivery { Delivered, Gone, Busy };

Delivery SendNotice(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating NUL. A longer path counts as Busy, so its
    // file is kept, not unlinked.
    if (path.size() >= sizeof address.sun_path) return Delivery::Busy;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // The socket is non-blocking, so a connect that cannot finish at once fails instead of
    // waiting; that failure counts as Busy.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Delivery::Busy;
    Delivery result = Delivery::Busy;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::size_t length = std::strlen(kNotificationMessage);
        // MSG_NOSIGNAL stops a peer that closes mid-send from raising SIGPIPE. A short or failed
        // send counts as Busy.
        if (::send(fd, kNotificationMessage, length, MSG_NOSIGNAL) ==
            static_cast<ssize_t>(length)) {
            result = Delivery::Delivered;
        }
    } else if (errno == ECONNREFUSED || errno == ENOENT) {
        // Only a refused connection or a missing file means nobody listens. Any other error keeps
        // the file.
        result = Delivery::Gone;  // the socket file outlived its viewer
    }
    ::close(fd);
    return result;
}

}  // namespace

std::string NotificationDirectory() { return PrivateRuntimeDirectory(); }

std::string NotificationSocketName(pid_t pid) {
    return std::string(kNotificationMessage) + "-" + std::to_string(pid);
}

int NotifyAllViewers(const std::string& directory) {
    if (directory.empty()) return 0;
    std::vector<std::string> sockets;
    if (DIR* listing = ::opendir(directory.c_str())) {
        const std::string prefix = std::string(kNotificationMessage) + "-";
        while (const dirent* entry = ::readdir(listing)) {
            // Names without the prefix, such as "." and "..", are skipped.
            if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
            const std::string path = directory + "/" + entry->d_name;
            struct stat info {};
            // lstat does not follow symlinks, so only real socket files are collected.
            if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
                sockets.push_back(path);
        }
        ::closedir(listing);
    }
    int reached = 0;
    for (const std::string& path : sockets) {
        switch (SendNotice(path)) {
            case Delivery::Delivered:
                ++reached;
                break;
            case Delivery::Gone:
                ::unlink(path.c_str());
                break;
            case Delivery::Busy:
                break;
        }
    }
    return reached;
}

NotificationListener::NotificationListener(std::function<void()> onNotification, QObject* parent)
    : QObject(parent), onNotification_(std::move(onNotification)) {
    connect(&server_, &QLocalServer::newConnection, this, &NotificationListener::AcceptConnections);
}

NotificationListener::~NotificationListener() { server_.close(); }

bool NotificationListener::Listen(const std::string& directory, const std::string& name) {
    if (directory.empty()) return false;
    const QString path = QString::fromStdString(directory + "/" + name);
    // Our own process id: a file of that name can only be a leftover of a dead viewer.
    QLocalServer::removeServer(path);
    // Only the owning user may connect to the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(path);
}

QString NotificationListener::SocketPath() const { return server_.fullServerName(); }

void NotificationListener::AcceptConnections() {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
        // Each connection gets its own buffer, shared with its handler, because the message may
        // arrive split over several readyRead signals.
        auto received = std::make_shared<QByteArray>();
        auto readAll = [this, peer, received] {
            received->append(peer->readAll());
            if (received->contains(kNotificationMessage)) {
                received->clear();
                if (onNotification_) onNotification_();
            } else if (received->size() > 64) {
                received->clear();  // not a viewer's peer; keep no garbage
            }
        };
        connect(peer, &QLocalSocket::readyRead, this, readAll);
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // The handler is called once right away because data may have arrived before readyRead was
        // connected.
        readAll();
    }
}

}  // namespace kvt::viewer
