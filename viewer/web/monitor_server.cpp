/*
 * Turns each published pass into ready-made HTTP answers and serves them. Refresh takes the
 * board's latest snapshot, formats the status document and metrics, encodes the picture as PNG,
 * and swaps the whole set in as one shared Prepared. Each request goes through handleRequest,
 * RouteRequest, AnswerFor and Send. AnswerFor only reads the current Prepared, and Send asks the
 * GuardedTcpServer whether the answer may be queued before writing it. After writing, Send tells
 * the guard the request was answered so that its request clock restarts.
 */
#include "viewer/web/monitor_server.h"

#include "viewer/web/status_documents.h"
#include "viewer/web/text_format.h"

#include <QBuffer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImageWriter>
#include <QTcpSocket>
#include <QUrl>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace kvt::viewer::web {

// Wall-clock time since the epoch as fractional seconds; the constructor uses it when no clock is
// given.
double WebClockNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

using Clock = std::chrono::steady_clock;

// Gives RouteRequest the method as text; a method not listed becomes "UNKNOWN", which RouteRequest
// then routes like any other method.
const char* MethodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        case QHttpServerRequest::Method::Options:
            return "OPTIONS";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        case QHttpServerRequest::Method::Connect:
            return "CONNECT";
        case QHttpServerRequest::Method::Trace:
            return "TRACE";
        default:
            return "UNKNOWN";
    }
}

// Copies exactly s.size() bytes, so a string with embedded NUL bytes is not cut short.
QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// The page: the program's own resource (viewer/web/page).
QByteArray LoadPage() {
    // If the resource cannot be opened, a minimal fallback page is served instead, so the page
    // endpoint never answers with an empty body.
    QFile file(QStringLiteral(":/kvtview/web/index.html"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<!DOCTYPE html><title>Varurod</title>");
    return file.readAll();
}

// A palette copy of the picture when it has at most 256 colours. Runs of one
// colour are the rule in the monitor's pictures, so the last colour is kept.
bool ToPalette(const QImage& rgb, QImage& out) {
    // A 512-slot open-addressing table maps colours to palette indices. It holds at most 256
    // entries, so at least half the slots stay free and the probe loop always reaches a match or
    // an empty slot.
    QList<QRgb> table;
    std::array<QRgb, 512> keys{};
    std::array<int, 512> places{};
    places.fill(-1);
    out = QImage(rgb.size(), QImage::Format_Indexed8);
    if (out.isNull()) return false;
    QRgb lastColour = 0;
    int lastIndex = -1;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* to = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            // Forces the alpha byte on, so a pixel's colour is looked up by its RGB value alone.
            const QRgb c = from[x] | 0xFF000000u;
            // The hash is only looked up when the colour changes. A row of 100 white pixels
            // followed by one blue pixel needs two lookups, and the other 99 pixels reuse
            // lastIndex. lastIndex < 0 forces the lookup for the very first pixel.
            if (c != lastColour || lastIndex < 0) {
                // The 32-bit product shifted right by 23 leaves 9 bits, so h is a slot in 0..511.
                std::size_t h = (c * 2654435761u) >> 23;  // 9 bits
                while (places[h] >= 0 && keys[h] != c) h = (h + 1) & 511;
                if (places[h] < 0) {
                    // A 257th distinct colour aborts the palette copy; EncodePicture then writes
                    // the RGB32 image instead.
                    if (table.size() == 256) return false;
                    keys[h] = c;
                    places[h] = static_cast<int>(table.size());
                    table.push_back(c);
                }
                lastColour = c;
                lastIndex = places[h];
            }
            to[x] = static_cast<uchar>(lastIndex);
        }
    }
    // The table is set after the scan, so its order is the order in which the colours first
    // appear.
    out.setColorTable(table);
    return true;
}

}  // namespace

QByteArray EncodePicture(const QImage& picture) {
    // An empty result is what Refresh stores for a missing picture, so the picture endpoint then
    // answers 503.
    if (picture.isNull()) return {};
    // ToPalette reads scan lines as QRgb words, which only holds for 32-bit pixels, so other
    // formats are converted first.
    const QImage rgb = picture.format() == QImage::Format_RGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    QImage palette;
    const QImage& image = ToPalette(rgb, palette) ? palette : rgb;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Light compression: several times faster than the default for a few
    // per cent more bytes on pictures of flat bands and thin traces.
    writer.setQuality(80);
    // A failed write also yields empty bytes, which makes the picture endpoint answer 503.
    if (!writer.write(image)) return {};
    return bytes;
}

// One HTTP answer before it is written; AnswerFor builds it and Send turns it into the status
// line, headers and body.
struct MonitorServer::Answer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    bool close = false;  //!< end the connection after this answer
};

// Every answer body of one pass. It is held as shared_ptr<const>, so Refresh replaces all of them
// at once and AnswerFor never mixes two passes.
struct MonitorServer::Prepared {
    QByteArray status;
    QByteArray metrics;
    QByteArray png;
    QByteArray etag;
    QByteArray lastModified;
    // Only meaningful once count > 0; the health check uses started_ before that.
    double finished = 0;  //!< epoch s of the pass; 0 before the first
    int delay = 30;
    long long count = 0;
};

MonitorServer::MonitorServer(const SnapshotBoard& board, ConnectionLimits limits,
                             std::function<double()> clock, QObject* parent)
    : QAbstractHttpServer(parent),
      board_(board),
      limits_(limits),
      clock_(clock ? std::move(clock) : std::function<double()>(WebClockNow)),
      started_(clock_()),
      page_(LoadPage()) {
    // Answers prepared from an empty report (count 0), so status and metrics answer before the
    // first pass. The empty png makes the picture endpoint answer 503.
    auto empty = std::make_shared<Prepared>();
    const PassReport none;
    empty->status = Bytes(StatusJson(none));
    empty->metrics = Bytes(MetricsText(none));
    prepared_ = std::move(empty);
}

MonitorServer::~MonitorServer() = default;

quint16 MonitorServer::Listen(const QHostAddress& address, quint16 port) {
    // The guard is a child of this object. On failure it is deleted, and tcp_ stays as it was.
    auto* tcp = new GuardedTcpServer(limits_, this);
    if (!tcp->listen(address, port)) {
        error_ = tcp->errorString();
        delete tcp;
        return 0;
    }
    tcp_ = tcp;
    bind(tcp);
    // serverPort() reports the port actually bound, which is how a request for port 0 learns the
    // port the system chose.
    return tcp->serverPort();
}

void MonitorServer::Refresh() {
    const std::shared_ptr<const WebSnapshot> snapshot = board_.Latest();
    // With nothing published yet, the answers prepared earlier stay in place.
    if (!snapshot) return;
    const auto start = Clock::now();
    auto next = std::make_shared<Prepared>();
    const PassReport& r = snapshot->report;
    next->status = Bytes(StatusJson(r));
    next->metrics = Bytes(MetricsText(r));
    next->finished = r.finished;
    next->delay = r.delaySeconds;
    next->count = r.count;
    const auto encodeStart = Clock::now();
    next->png = EncodePicture(snapshot->picture);
    const auto end = Clock::now();
    // The tag joins the whole-second start time in hex with the pass count, so a restarted server
    // does not reuse its predecessor's tags. For example, started_ 255.9 and count 12 give "ff-12"
    // in quotes.
    next->etag = "\"" + QByteArray::number(static_cast<qlonglong>(started_), 16) + "-" +
                 QByteArray::number(r.count) + "\"";
    next->lastModified = Bytes(HttpDate(r.finished));
    // The new set becomes visible only here, complete; the timings below cover the work done
    // before the swap.
    prepared_ = std::move(next);
    refreshSeconds_ = std::chrono::duration<double>(end - start).count();
    encodeSeconds_ = std::chrono::duration<double>(end - encodeStart).count();
}

MonitorServer::Answer MonitorServer::AnswerFor(const Route& route,
                                               const QHttpServerRequest& request) const {
    Answer a;
    a.status = route.status;
    a.contentType = "text/plain; charset=utf-8";
    // Early answers (405 and no endpoint) close the connection and get no Cache-Control header.
    if (route.status == 405) {
        a.body = "only GET and HEAD\n";
        a.headers.emplace_back("Allow", "GET, HEAD");
        a.close = true;
        return a;
    }
    if (!route.endpoint) {
        a.body = "not found\n";
        a.close = true;
        return a;
    }
    const Prepared& p = *prepared_;
    switch (*route.endpoint) {
        case Endpoint::Page:
            a.contentType = "text/html; charset=utf-8";
            a.body = page_;
            // The page is the program's own: nothing from elsewhere.
            a.headers.emplace_back("Content-Security-Policy",
                                   "default-src 'self'; script-src 'unsafe-inline'; "
                                   "style-src 'unsafe-inline'; img-src 'self'");
            break;
        case Endpoint::Picture:
            if (p.png.isEmpty()) {
                a.status = 503;
                a.body = "no picture yet\n";
                a.headers.emplace_back("Retry-After", "5");
                break;
            }
            a.headers.emplace_back("ETag", p.etag);
            a.headers.emplace_back("Last-Modified", p.lastModified);
            // Exact byte comparison only: a list of tags or a weak "W/" tag does not match, and
            // the full picture is sent. ETag and Last-Modified are sent with the 304 as well.
            if (request.value("if-none-match") == p.etag) {
                a.status = 304;
                break;
            }
            a.contentType = "image/png";
            a.body = p.png;
            break;
        case Endpoint::Status:
            a.contentType = "application/json; charset=utf-8";
            a.body = p.status;
            break;
        case Endpoint::Metrics:
            a.contentType = kMetricsContentType;
            a.body = p.metrics;
            break;
        case Endpoint::Health: {
            // Time since the last pass ended, or since the server was made when no pass has ended
            // yet, so a fresh server is judged against its own start.
            const double since = clock_() - (p.count > 0 ? p.finished : started_);
            if (PassesRunning(since, p.delay)) {
                a.body = "ok\n";
            } else {
                a.status = 503;
                // The number of seconds is cut to whole seconds in the text.
                a.body = Bytes("passes stopped: the last one ended " +
                               std::to_string(static_cast<long long>(since)) + " s ago\n");
            }
            break;
        }
    }
    a.headers.emplace_back("Cache-Control", "no-cache");
    return a;
}

void MonitorServer::Send(const QHttpServerRequest& request, QTcpSocket* socket,
                         const Answer& answer, bool head) {
    // The 512 bytes leave room for the status line and headers. A HEAD answer counts only those,
    // because its body is not written.
    const qint64 size = (head ? 0 : answer.body.size()) + 512;
    if (tcp_ != nullptr && !tcp_->MayQueue(socket, size)) {
        // A client that leaves its answers unread gets no more of them.
        if (socket->bytesToWrite() + size > limits_.maxPendingBytes) {
            socket->abort();
            return;
        }
        Answer busy;
        busy.status = 503;
        busy.contentType = "text/plain; charset=utf-8";
        busy.body = "busy\n";
        busy.headers.emplace_back("Retry-After", "2");
        busy.close = true;
        Send(request, socket, busy, head);
        return;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
    // A 304 gets neither Content-Type nor Content-Length and an empty body. A HEAD answer still
    // gets the Content-Length of the body it would have had.
    const bool hasBody = answer.status != 304;
    if (hasBody) responder.writeHeader("Content-Type", answer.contentType);
    for (const auto& [key, value] : answer.headers) responder.writeHeader(key, value);
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    if (answer.close) responder.writeHeader("Connection", "close");
    if (hasBody) responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    if (head || !hasBody)
        responder.writeBody("", 0);
    else
        responder.writeBody(answer.body);
    // Restarts the guard's clock for the next request on this connection.
    if (tcp_ != nullptr) tcp_->Answered(socket);
    // Disconnecting rather than aborting lets the bytes just queued be written first.
    if (answer.close) socket->disconnectFromHost();
}

bool MonitorServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // The fully encoded path keeps percent escapes as the client sent them, so RouteRequest
    // matches on the raw form.
    const QByteArray path = request.url().path(QUrl::FullyEncoded).toUtf8();
    const Route route =
        RouteRequest(MethodName(request.method()), std::string_view(path.constData(), path.size()));
    Send(request, socket, AnswerFor(route, request), route.head);
    // Every request is answered here, including unknown paths and methods, through the route's own
    // status.
    return true;
}

// Answers 404 and closes the connection, as AnswerFor does for a route without an endpoint, but
// without Cache-Control.
void MonitorServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    Answer a;
    a.status = 404;
    a.contentType = "text/plain; charset=utf-8";
    a.body = "not found\n";
    a.close = true;
    Send(request, socket, a, false);
}

}  // namespace kvt::viewer::web
