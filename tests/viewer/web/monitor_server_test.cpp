// The monitor's web server on its own thread, through real sockets: every endpoint, GET and
// HEAD, what is refused, and clients that misbehave (huge, trickling, malformed requests, a
// client that never reads, many at once) while passes keep being published.
#include "viewer/web/monitor_server.h"
#include "viewer/web/text_format.h"
#include "viewer/web/web_service.h"

#include "http_client.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kvt::viewer::web {
namespace {

using namespace std::chrono_literals;
using kvt::testing::HttpConnection;
using kvt::testing::HttpGet;
using kvt::testing::HttpReply;

// A picture like the monitor's: flat bands and a trace.
QImage Picture(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(255, 255, 255));
    for (int y = 10; y < height - 10; ++y)
        for (int x = 1; x < width - 1; ++x)
            if (y % 50 > 2) image.setPixel(x, y, qRgb(192, 192, 192));
    for (int x = 1; x < width - 1; ++x) image.setPixel(x, 25 + (x * seed) % 20, qRgb(0, 0, 255));
    return image;
}

std::shared_ptr<WebSnapshot> Snapshot(long long count, double finished, int width = 400,
                                      int height = 200) {
    auto s = std::make_shared<WebSnapshot>();
    s->report.count = count;
    s->report.finished = finished;
    s->report.windowStart = finished - 600;
    s->report.windowEnd = finished;
    s->report.seconds = 0.25;
    s->report.lateThreshold = 300;
    s->report.delaySeconds = 10;
    s->report.channels = {{0, "ARU", "BHZ", "??", HealthState::Ok, finished - 1, 1, ""},
                          {1, "OBN", "BHZ", "??", HealthState::Late, finished - 400, 400,
                           "Отставание данных 00:06:40"}};
    s->picture = Picture(width, height, static_cast<int>(count % 7) + 1);
    return s;
}

// Resident memory of this process, kB.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

class WebServerTest : public ::testing::Test {
protected:
    void Start(ConnectionLimits limits = {}) {
        service_ = std::make_unique<WebService>(board_, limits, [this] { return now_.load(); });
        const WebStart started = service_->Start(QHostAddress::LocalHost, 0);
        ASSERT_TRUE(started.ok) << started.error.toStdString();
        port_ = started.port;
    }
    // Publishes and waits until the server answers with that pass.
    void PublishAndWait(std::shared_ptr<WebSnapshot> s) {
        const std::string count = "\"count\": " + std::to_string(s->report.count) + "}";
        board_.Publish(std::move(s));
        for (int i = 0; i < 400; ++i) {
            if (HttpGet(port_, "/status.json").body.find(count) != std::string::npos) return;
            std::this_thread::sleep_for(25ms);
        }
        FAIL() << "the server never showed pass " << count;
    }

    SnapshotBoard board_;
    std::atomic<double> now_{1'800'000'000};
    std::unique_ptr<WebService> service_;
    int port_ = 0;
};

TEST_F(WebServerTest, EveryEndpointWithGetAndHead) {
    Start();
    // Before the first pass: the page, an empty status, no picture, healthy for a while.
    EXPECT_EQ(HttpGet(port_, "/monitor.png").status, 503);
    EXPECT_NE(HttpGet(port_, "/status.json").body.find("\"count\": 0"), std::string::npos);
    EXPECT_EQ(HttpGet(port_, "/healthz").status, 200);

    auto snapshot = Snapshot(1, now_ - 1);
    const QImage published = snapshot->picture;
    PublishAndWait(snapshot);

    const HttpReply page = HttpGet(port_, "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.headers.at("content-type"), "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<title>Varurod</title>"), std::string::npos);
    EXPECT_EQ(page.body.find("http"), std::string::npos) << "the page loads nothing from elsewhere";

    const HttpReply png = HttpGet(port_, "/monitor.png");
    ASSERT_EQ(png.status, 200);
    EXPECT_EQ(png.headers.at("content-type"), "image/png");
    EXPECT_EQ(png.headers.at("cache-control"), "no-cache");
    EXPECT_EQ(png.headers.at("last-modified"), HttpDate(now_ - 1));
    const QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(png.body.data()),
                                            static_cast<int>(png.body.size()), "PNG");
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), published);
    const std::string etag = png.headers.at("etag");
    EXPECT_EQ(HttpGet(port_, "/monitor.png", "GET", "If-None-Match: " + etag + "\r\n").status, 304);

    const HttpReply head = HttpGet(port_, "/monitor.png", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers.at("content-length"), std::to_string(png.body.size()));
    EXPECT_EQ(head.headers.at("etag"), etag);
    EXPECT_TRUE(head.body.empty());

    const HttpReply status = HttpGet(port_, "/status.json");
    EXPECT_EQ(status.headers.at("content-type"), "application/json; charset=utf-8");
    EXPECT_NE(status.body.find("\"state\": \"late\""), std::string::npos);
    const HttpReply metrics = HttpGet(port_, "/metrics");
    EXPECT_EQ(metrics.headers.at("content-type"), "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_NE(metrics.body.find("kvtview_passes_total 1\n"), std::string::npos);

    // A new pass: a new picture with a new tag.
    PublishAndWait(Snapshot(2, now_));
    EXPECT_NE(HttpGet(port_, "/monitor.png").headers.at("etag"), etag);

    // /healthz: 3 x DELAY (10) + 60 s after the last pass, and no more.
    EXPECT_EQ(HttpGet(port_, "/healthz").status, 200);
    now_ = now_ + 90;
    EXPECT_EQ(HttpGet(port_, "/healthz").status, 200);
    now_ = now_ + 1;
    const HttpReply stale = HttpGet(port_, "/healthz");
    EXPECT_EQ(stale.status, 503);
    EXPECT_NE(stale.body.find("91 s ago"), std::string::npos) << stale.body;
}

TEST_F(WebServerTest, RefusedRequestsAndPathTricks) {
    ConnectionLimits limits;
    limits.requestTime = 1s;
    limits.sweep = 100ms;
    Start(limits);
    PublishAndWait(Snapshot(1, now_));
    struct Case {
        std::string request;
        int status;  // 0: no answer, the connection is closed; -1: either, or a refusal
        const char* why;
    } cases[] = {
        {"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", 405, "POST"},
        {"PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405, "PUT"},
        {"DELETE /monitor.png HTTP/1.1\r\nHost: x\r\n\r\n", 405, "DELETE"},
        {"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", 405, "OPTIONS"},
        {"GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n", 404, "unknown path"},
        {"GET /../metrics HTTP/1.1\r\nHost: x\r\n\r\n", 404, "dot segments"},
        {"GET /%2e%2e/metrics HTTP/1.1\r\nHost: x\r\n\r\n", 404, "encoded dot segments"},
        {"GET /%6Detrics HTTP/1.1\r\nHost: x\r\n\r\n", 200,
         "an encoded letter is the letter (the same address)"},
        {"GET /metrics/ HTTP/1.1\r\nHost: x\r\n\r\n", 404, "trailing slash"},
        {"GET /metrics?x=1 HTTP/1.1\r\nHost: x\r\n\r\n", 200, "a query does not change the path"},
        {"GET http://elsewhere/metrics HTTP/1.1\r\nHost: x\r\n\r\n", 200, "absolute form"},
        {"GET / HTTP/1.0\r\n\r\n", 200, "HTTP/1.0"},
        {"BREW /pot HTTP/1.1\r\n\r\n", -1, "an unknown method"},
        {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 0, "a TLS hello"},
        {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n", -1, "bad length"},
        {"GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", -1,
         "a bad chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HttpConnection connection(port_, 5s);
        ASSERT_TRUE(connection.Send(c.request));
        const HttpReply r = connection.Read();
        if (c.status == -1) {
            EXPECT_TRUE((r.ok && r.status >= 400) || r.closed || connection.ClosedWithin(15s))
                << r.status;
        } else if (c.status == 0) {
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.closed || connection.ClosedWithin(15s)) << "left open";
        } else {
            EXPECT_EQ(r.status, c.status);
        }
        if (c.status == 405) EXPECT_EQ(r.headers.at("allow"), "GET, HEAD");
    }
    // Whatever came before, the server answers.
    EXPECT_EQ(HttpGet(port_, "/healthz").status, 200);
}

TEST_F(WebServerTest, HugeTricklingAndUnreadRequestsAreCutWithoutCostingMemory) {
    ConnectionLimits limits;
    limits.requestTime = 1500ms;
    limits.stallTime = 1500ms;
    limits.maxPendingBytes = 1 << 20;
    limits.sweep = 100ms;
    Start(limits);
    PublishAndWait(Snapshot(1, now_, 1900, 1000));
    const long before = ResidentKb();

    // A request line of 64 MB: read up to the limit, then left until cut.
    HttpConnection huge(port_, 30s);
    ASSERT_TRUE(huge.Send("GET /"));
    const std::string chunk(1 << 20, 'a');
    int sent = 0;
    for (; sent < 64; ++sent)
        if (!huge.Send(chunk)) break;  // the server stopped reading and then cut it
    EXPECT_TRUE(huge.ClosedWithin(20s));

    // A request that trickles in, a byte at a time.
    HttpConnection trickle(port_);
    const std::string request = "GET /status.json HTTP/1.1\r\nHost: x\r\n\r\n";
    bool cut = false;
    for (char c : request) {
        if (!trickle.Send(std::string(1, c)) || trickle.ClosedWithin(200ms)) {
            cut = true;
            break;
        }
    }
    EXPECT_TRUE(cut || trickle.ClosedWithin(5s)) << "a trickling request was kept";

    // A client that asks for the picture again and again and never reads.
    HttpConnection greedy(port_);
    std::string many;
    for (int i = 0; i < 200; ++i) many += "GET /monitor.png HTTP/1.1\r\nHost: x\r\n\r\n";
    greedy.Send(many);
    EXPECT_TRUE(greedy.ClosedWithin(20s));

    // An idle keep-alive connection is closed too; the others are served meanwhile.
    HttpConnection idle(port_);
    EXPECT_EQ(HttpGet(port_, "/healthz").status, 200);
    EXPECT_TRUE(idle.ClosedWithin(10s));

    const long after = ResidentKb();
    EXPECT_LT(after - before, 64 * 1024) << "kB more after the hostile clients";
    service_->Inspect([](const MonitorServer& server) { EXPECT_GE(server.tcpServer()->cut(), 3); });
}

// One round of load: a client that never reads, 200 clients polling everything, and passes
// published on their own rhythm. Returns the longest hand-over of a pass, s.
double LoadRound(SnapshotBoard& board, int port, long long& pass, double now,
                 std::atomic<long>& answers, std::atomic<long>& failures) {
    // Stalled: connected, asks for pictures, never reads a byte.
    HttpConnection stalled(port);
    std::string requests;
    for (int i = 0; i < 50; ++i) requests += "GET /monitor.png HTTP/1.1\r\nHost: x\r\n\r\n";
    stalled.Send(requests);

    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 200; ++c) {
        clients.emplace_back([&, c] {
            const char* paths[] = {"/status.json", "/metrics", "/monitor.png", "/"};
            while (!stop) {
                HttpConnection connection(port, 30s);
                for (int k = 0; k < 3 && !stop; ++k) {
                    const std::string path = paths[(c + k) % 4];
                    if (!connection.Send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n")) break;
                    const HttpReply r = connection.Read();
                    if (r.ok && (r.status == 200 || r.status == 503))
                        ++answers;
                    else
                        ++failures;
                    if (!r.ok) break;
                }
                std::this_thread::sleep_for(20ms);
            }
        });
    }
    double longest = 0;
    for (int k = 0; k < 20; ++k) {
        auto s = Snapshot(++pass, now, 1900, 1000);
        const auto t = std::chrono::steady_clock::now();
        board.Publish(std::move(s));
        longest = std::max(
            longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(stalled.ClosedWithin(20s)) << "the client that never reads was kept";
    stop = true;
    for (std::thread& t : clients) t.join();
    return longest;
}

TEST_F(WebServerTest, ManyClientsAndAStalledOneNeverHoldUpThePasses) {
    ConnectionLimits limits;
    limits.stallTime = 2s;
    limits.sweep = 100ms;
    Start(limits);
    long long pass = 1;
    PublishAndWait(Snapshot(pass, now_, 1900, 1000));

    std::atomic<long> answers{0}, failures{0};
    LoadRound(board_, port_, pass, now_, answers, failures);
    const double longestPublish = LoadRound(board_, port_, pass, now_, answers, failures);

    // No pass waited for a client: the stalled client is kept for seconds, a hand-over is a
    // pointer swap; the bound only has to tell the two apart on a loaded machine.
    EXPECT_LT(longestPublish, 5.0);
    EXPECT_GT(answers.load(), 400);
    // Every client was answered: some perhaps with "busy", none left hanging.
    EXPECT_LT(failures.load(), answers.load() / 20);
    // What the server holds stays within its limits while every client is gone (the memory a
    // loaded server costs is measured by bench/serve, not here).
    PublishAndWait(Snapshot(++pass, now_));
    service_->Inspect([](const MonitorServer& server) {
        const GuardedTcpServer& tcp = *server.tcpServer();
        EXPECT_LE(tcp.connections(), tcp.limits().maxConnections);
        EXPECT_LE(tcp.pendingBytes(), tcp.limits().maxPendingTotal);
    });
}

}  // namespace
}  // namespace kvt::viewer::web

// Freed memory is held back only a little by the address sanitizer here, so that the resident
// size of the process says what the server keeps.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
