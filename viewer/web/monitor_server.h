#pragma once
// The monitor's read-only HTTP server (Qt HttpServer): the page, the latest
// picture, the status document, the metrics and the health probe. It answers
// from what it prepared when the last pass was published, so no request does
// any work a pass waits for; the picture is encoded once per pass, here, not
// on the refresh thread. Lives on the web thread (WebService).

#include "viewer/web/connection_guard.h"
#include "viewer/web/snapshot_board.h"
#include "viewer/web/web_routes.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>

#include <chrono>
#include <functional>
#include <memory>

namespace kvt::viewer::web {

//! UTC now as epoch seconds with fractions (the web side's clock).
double WebClockNow();

class MonitorServer : public QAbstractHttpServer {
public:
    //! Serves what board holds. clock: UTC now (epoch s), for /healthz;
    //! empty: the system clock.
    MonitorServer(const SnapshotBoard& board, ConnectionLimits limits = {},
                  std::function<double()> clock = {}, QObject* parent = nullptr);
    ~MonitorServer() override;

    //! Listens on address:port (port 0: one the system picks). Returns the
    //! port listened on, 0 on failure (errorString() tells why).
    quint16 Listen(const QHostAddress& address, quint16 port);
    QString errorString() const { return error_; }

    //! Takes the board's latest snapshot and prepares every answer from it.
    //! Called on this object's thread after each publish.
    void Refresh();

    const GuardedTcpServer* tcpServer() const { return tcp_; }
    //! Time the last Refresh took (formatting and encoding), s; the PNG's share.
    double lastRefreshSeconds() const { return refreshSeconds_; }
    double lastEncodeSeconds() const { return encodeSeconds_; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Answer;
    struct Prepared;
    Answer AnswerFor(const Route& route, const QHttpServerRequest& request) const;
    void Send(const QHttpServerRequest& request, QTcpSocket* socket, const Answer& answer,
              bool head);

    const SnapshotBoard& board_;
    ConnectionLimits limits_;
    std::function<double()> clock_;
    double started_ = 0;  //!< epoch s when the server was made (healthz before any pass)
    GuardedTcpServer* tcp_ = nullptr;
    QString error_;
    QByteArray page_;
    std::shared_ptr<const Prepared> prepared_;
    double refreshSeconds_ = 0;
    double encodeSeconds_ = 0;
};

//! The picture as PNG bytes. The monitor's pictures have few colours, so
//! they are written with a palette when they have at most 256 (several times
//! faster to encode than full colour); otherwise in full colour.
QByteArray EncodePicture(const QImage& picture);

}  // namespace kvt::viewer::web
