// Figures of the serve mode: the monitor's own redraw pass over the redraw
// bench's catalogue (64 channels, one hour at 100 samples/s, 1900 x 1000),
// each pass handed to the web server as the refresh cycle hands it, while
// real clients poll the server over loopback sockets. Prints
//   - the pass time with 50 clients polling every second against none (the
//     clients ask for /status.json and, when a new pass is there, the
//     picture, as the page does);
//   - the PNG encoding of one pass's picture, as the server does it once per pass;
//   - the time from the end of a pass to a /status.json that shows it;
//   - the resident size of the process (server and pass; the polling clients
//     run in a child process) idle, with 200 clients polling every second and
//     a client that asks for pictures and never reads, and after they are gone.
// No figure is judged; the goals are printed beside them.
//
//   serve [CHANNELS [SECONDS [RATE]]]     e.g. serve 64 1800
//
// The catalogue is a throw-away SQLite file with its own ODBC data source in a
// temporary directory (removed at the end).

#include "bench_catalogue.h"
#include "heap_meter.h"
#include "http_client.h"

#include "viewer/app/pass_publisher.h"
#include "viewer/pass/redraw_pass.h"
#include "viewer/pass/viewer_session.h"
#include "viewer/web/monitor_server.h"
#include "viewer/web/snapshot_board.h"
#include "viewer/web/web_service.h"

#include <QGuiApplication>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using kvt::testing::HttpConnection;
using kvt::testing::HttpReply;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double Max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Resident size of this process, kB.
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

// The pass number a status document shows; -1 when there is none.
long long PassCount(const std::string& status) {
    const std::string key = "\"count\": ";
    const std::size_t at = status.find(key);
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + key.size());
}

struct ClientCounts {
    std::atomic<long> answers{0};   //!< answers read (any status)
    std::atomic<long> busy{0};      //!< of them 503 "busy"
    std::atomic<long> failures{0};  //!< requests without an answer
    std::atomic<long> pictures{0};  //!< pictures received
};

// A browser's page: every period, /status.json on a kept-alive connection and,
// when it shows a new pass, the picture. Clients start spread over one period.
class Pollers {
public:
    Pollers(int port, int clients, std::chrono::milliseconds period) {
        for (int c = 0; c < clients; ++c)
            threads_.emplace_back(
                [this, port, c, clients, period] { Run(port, period * c / clients, period); });
    }
    ~Pollers() { Stop(); }
    void Stop() {
        stop_ = true;
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    const ClientCounts& counts() const { return counts_; }

private:
    bool Ask(std::unique_ptr<HttpConnection>& connection, int port, const std::string& path,
             HttpReply& reply) {
        if (!connection || !connection->connected())
            connection = std::make_unique<HttpConnection>(port, 30s);
        if (!connection->Send("GET " + path + " HTTP/1.1\r\nHost: bench\r\n\r\n")) {
            connection.reset();
            ++counts_.failures;
            return false;
        }
        reply = connection->Read();
        if (!reply.ok) {
            connection.reset();
            ++counts_.failures;
            return false;
        }
        ++counts_.answers;
        if (reply.status == 503) ++counts_.busy;
        if (reply.closed) connection.reset();
        return true;
    }

    void Run(int port, std::chrono::milliseconds offset, std::chrono::milliseconds period) {
        auto next = Clock::now() + offset;
        std::unique_ptr<HttpConnection> connection;
        long long shown = -1;
        while (!stop_) {
            while (!stop_ && Clock::now() < next) std::this_thread::sleep_for(20ms);
            if (stop_) break;
            next += period;
            HttpReply status;
            if (!Ask(connection, port, "/status.json", status) || status.status != 200) continue;
            const long long count = PassCount(status.body);
            if (count == shown) continue;
            HttpReply picture;
            if (Ask(connection, port, "/monitor.png?pass=" + std::to_string(count), picture) &&
                picture.status == 200) {
                ++counts_.pictures;
                shown = count;
            }
        }
    }

    std::atomic<bool> stop_{false};
    ClientCounts counts_;
    std::vector<std::thread> threads_;
};

// What a client process reports when it ends.
struct ClientTotals {
    long answers = 0, busy = 0, failures = 0, pictures = 0;
};

// The clients in a process of their own (this program run with --clients PORT N), so that the
// resident size of this one is the server's and the pass's alone. They poll until the pipe to
// their standard input closes, then print their counts.
int ClientsMain(int port, int clients) {
    Pollers pollers(port, clients, 1000ms);
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    pollers.Stop();
    const ClientCounts& n = pollers.counts();
    std::printf("%ld %ld %ld %ld\n", n.answers.load(), n.busy.load(), n.failures.load(),
                n.pictures.load());
    return 0;
}

class ClientProcess {
public:
    //! Starts `clients` polling clients of 127.0.0.1:port in a child process.
    ClientProcess(int port, int clients) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string portText = std::to_string(port), count = std::to_string(clients);
        char self[] = "/proc/self/exe";
        char option[] = "--clients";
        char* args[] = {self, option, const_cast<char*>(portText.c_str()),
                        const_cast<char*>(count.c_str()), nullptr};
        if (posix_spawn(&pid_, self, &actions, nullptr, args, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~ClientProcess() { Stop(); }
    bool running() const { return pid_ > 0; }

    //! Ends the clients and returns their counts.
    ClientTotals Stop() {
        if (toChild_ >= 0) close(toChild_);
        toChild_ = -1;
        std::string text;
        char buffer[256];
        ssize_t n;
        while (fromChild_ >= 0 && (n = read(fromChild_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        if (fromChild_ >= 0) close(fromChild_);
        fromChild_ = -1;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
        if (!text.empty())
            std::sscanf(text.c_str(), "%ld %ld %ld %ld", &totals_.answers, &totals_.busy,
                        &totals_.failures, &totals_.pictures);
        return totals_;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    ClientTotals totals_;
};

struct PassFigures {
    double pass = 0;   //!< the redraw pass and its hand-over, s
    double fresh = 0;  //!< from the end of the hand-over to a /status.json that shows it, s
};

// The refresh cycle's pass as the headless monitor runs it (the redraw pass, then the hand-over
// to the log and the web server), then /status.json asked until it shows the pass.
class PassLoop {
public:
    PassLoop(kvt::viewer::ViewerSession& session, kvt::viewer::PassPublisher& publisher, int port,
             QSize size)
        : session_(session), publisher_(publisher), port_(port), size_(size) {}

    //! One pass; false (with a message) when it drew nothing or the server never showed it.
    bool Run(PassFigures& figures, QImage* picture = nullptr) {
        const auto start = Clock::now();
        std::optional<kvt::viewer::RedrawResult> drawn =
            kvt::viewer::RunRedrawPass(session_, size_, requested_);
        if (!drawn) {
            std::fprintf(stderr, "serve: the pass drew nothing\n");
            return false;
        }
        publisher_.AfterPass(*drawn, Seconds(start));
        const auto handedOver = Clock::now();
        figures.pass = std::chrono::duration<double>(handedOver - start).count();
        ++count_;
        if (picture) *picture = drawn->image;
        while (Seconds(handedOver) < 30) {
            if (PassCount(kvt::testing::HttpGet(port_, "/status.json").body) == count_) {
                figures.fresh = Seconds(handedOver);
                return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        std::fprintf(stderr, "serve: the server did not show pass %lld within 30 s\n", count_);
        return false;
    }

    //! Passes one a `rhythm` (a pass, the hand-over, the rest idle; 0: back to back).
    bool Series(int passes, std::vector<double>& pass, std::vector<double>& fresh,
                std::chrono::milliseconds rhythm = 1000ms) {
        for (int i = 0; i < passes; ++i) {
            const auto start = Clock::now();
            PassFigures f;
            if (!Run(f)) return false;
            pass.push_back(f.pass);
            fresh.push_back(f.fresh);
            std::this_thread::sleep_until(start + rhythm);
        }
        return true;
    }

private:
    kvt::viewer::ViewerSession& session_;
    kvt::viewer::PassPublisher& publisher_;
    int port_;
    QSize size_;
    std::atomic<bool> requested_{false};
    long long count_ = 0;
};

void PrintSeries(const char* what, const std::vector<double>& pass,
                 const std::vector<double>& fresh) {
    std::printf(
        "    %-34s pass median %.3f s (fastest %.3f, slowest %.3f); fresh /status.json after "
        "median %.1f ms (slowest %.1f ms)\n",
        what, Median(pass), Min(pass), Max(pass), 1e3 * Median(fresh), 1e3 * Max(fresh));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--clients")
        return ClientsMain(std::atoi(argv[2]), std::atoi(argv[3]));
    const int channels = argc > 1 ? std::atoi(argv[1]) : 64;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3600;
    const double rate = argc > 3 ? std::atof(argv[3]) : 100;
    if (channels < 1 || channels > 64 || seconds < 1 || rate <= 0) {
        std::fprintf(stderr, "usage: serve [CHANNELS(1-64) [SECONDS [RATE]]]\n");
        return 2;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    kvt::bench::ToneCatalogue catalogue;
    if (!catalogue.Build("serve", KVT_SQL_DIR "/sqlite.sql", channels, seconds, rate)) return 1;
    catalogue.WriteSettings(true, "DELAY=1\n");
    const std::string program = (catalogue.root() / "kvtview").string();
    kvt::viewer::ViewerSession session(catalogue.settings().string(), program);
    kvt::viewer::StartupUi ui;
    ui.askYesNo = [](const std::string&, const std::string&) { return true; };
    ui.showError = [](const std::string& t, const std::string&) {
        std::fprintf(stderr, "serve: %s\n", t.c_str());
    };
    if (!kvt::viewer::RunStartup(session, {program}, ui).ok()) return 1;

    // The server as kvtview --serve runs it: its own thread, its default limits.
    kvt::viewer::web::SnapshotBoard board;
    kvt::viewer::web::WebService service(board);
    const kvt::viewer::web::WebStart started = service.Start(QHostAddress::LocalHost, 0);
    if (!started.ok) {
        std::fprintf(stderr, "serve: the web server did not start: %s\n",
                     started.error.toStdString().c_str());
        return 1;
    }
    const int port = started.port;
    kvt::viewer::PassPublisher publisher(&board, catalogue.settings().string());
    const QSize size(1900, 1000);
    PassLoop loop(session, publisher, port, size);

    std::printf(
        "serve: redraw pass of %d channels x %.0f s at %.0f samples/s (band-pass on), %dx%d, "
        "handed to the web server\n",
        channels, seconds, rate, size.width(), size.height());

    // Warm-up (page cache, statement caches), and the picture for the encoding figure.
    QImage picture;
    for (int i = 0; i < 3; ++i) {
        PassFigures f;
        if (!loop.Run(f, &picture)) return 1;
    }

    // Pass time and freshness with no clients and with 50 polling every second; the two
    // alternate in blocks, so that a change of the machine's load reaches both. At a pass a
    // second the cores idle between passes without clients and a pass starts on cold caches
    // (on a machine loaded by other programs it then took up to twice as long), so the comparison
    // is also made with passes back to back, where only the clients' share of the cores differs.
    std::vector<double> idleFresh, loadFresh;
    for (const auto rhythm : {1000ms, 0ms}) {
        const int blocks = 3, perBlock = 5;
        std::vector<double> idlePass, loadPass;
        long loadAnswers = 0, loadFailures = 0, loadBusy = 0;
        std::string blockMedians;
        for (int b = 0; b < blocks; ++b) {
            std::vector<double> idle, loaded;
            if (!loop.Series(perBlock, idle, idleFresh, rhythm)) return 1;
            ClientProcess clients(port, 50);
            if (!clients.running()) return 1;
            std::this_thread::sleep_for(1s);  // every client has started
            if (!loop.Series(perBlock, loaded, loadFresh, rhythm)) return 1;
            const ClientTotals n = clients.Stop();
            loadAnswers += n.answers;
            loadFailures += n.failures;
            loadBusy += n.busy;
            char text[64];
            std::snprintf(text, sizeof text, "%s%.3f / %.3f", b == 0 ? "" : ", ", Median(idle),
                          Median(loaded));
            blockMedians += text;
            idlePass.insert(idlePass.end(), idle.begin(), idle.end());
            loadPass.insert(loadPass.end(), loaded.begin(), loaded.end());
        }
        std::printf("  %s:\n", rhythm.count() > 0 ? "a pass a second" : "passes back to back");
        PrintSeries("no clients:", idlePass, idleFresh);
        PrintSeries("50 clients polling every second:", loadPass, loadFresh);
        std::printf(
            "    pass with 50 clients / without: x%.3f (medians), x%.3f (fastest) (goal <= 1.1); "
            "answers %ld, busy %ld, failed %ld\n",
            Median(loadPass) / std::max(Median(idlePass), 1e-9),
            Min(loadPass) / std::max(Min(idlePass), 1e-9), loadAnswers, loadBusy, loadFailures);
        std::printf(
            "    pass medians of the %d blocks of %d passes, without / with clients: %s s\n",
            blocks, perBlock, blockMedians.c_str());
    }

    // The server's PNG encoding of one picture (on the web thread, once per pass).
    {
        std::vector<double> encode;
        std::size_t bytes = 0;
        for (int i = 0; i < 9; ++i) {
            const auto t = Clock::now();
            bytes = static_cast<std::size_t>(kvt::viewer::web::EncodePicture(picture).size());
            encode.push_back(Seconds(t));
        }
        double refresh = 0, serverEncode = 0;
        service.Inspect([&](const kvt::viewer::web::MonitorServer& server) {
            refresh = server.lastRefreshSeconds();
            serverEncode = server.lastEncodeSeconds();
        });
        std::printf(
            "  PNG of a %dx%d picture: %.1f ms (median of 9, fastest %.1f), %.0f kB; the "
            "server's last answer preparation %.1f ms, of it PNG %.1f ms\n",
            picture.width(), picture.height(), 1e3 * Median(encode), 1e3 * Min(encode),
            static_cast<double>(bytes) / 1e3, 1e3 * refresh, 1e3 * serverEncode);
    }
    std::printf(
        "  end of a pass to a fresh /status.json: median %.1f ms, slowest %.1f ms "
        "without clients, %.1f / %.1f ms with 50 (both rhythms; goal <= 50 ms)\n",
        1e3 * Median(idleFresh), 1e3 * Max(idleFresh), 1e3 * Median(loadFresh),
        1e3 * Max(loadFresh));

    // Memory: idle, then 200 clients and one that never reads while passes go on for longer
    // than the server keeps an unread answer (20 s), then all gone.
    {
        std::vector<double> pass, fresh;
        std::atomic<bool> sampling{true};
        std::atomic<long> peakKb{0};
        std::thread sampler([&] {
            while (sampling) {
                const long kb = ResidentKb();
                if (kb > peakKb) peakKb = kb;
                std::this_thread::sleep_for(50ms);
            }
        });
        kvt::bench::ResetHeapPeak();
        bool passed = loop.Series(5, pass, fresh);
        const long idleKb = ResidentKb();
        const long idlePeakKb = peakKb.exchange(0);
        const std::size_t idleHeap = kvt::bench::HeapInUse();
        const std::size_t idleHeapPeak = kvt::bench::HeapPeak();
        kvt::bench::ResetHeapPeak();

        std::unique_ptr<HttpConnection> stalled;
        long long peakPending = 0;
        int peakConnections = 0;
        std::vector<double> loadedPass, loadedFresh;
        bool stalledCut = false;
        if (passed) {
            ClientProcess clients(port, 200);
            passed = clients.running();
            // Connected, asks for pictures, never reads a byte.
            stalled = std::make_unique<HttpConnection>(port);
            std::string requests;
            for (int i = 0; i < 50; ++i)
                requests += "GET /monitor.png HTTP/1.1\r\nHost: bench\r\n\r\n";
            stalled->Send(requests);
            const auto start = Clock::now();
            while (passed && Seconds(start) < 25) {
                passed = loop.Series(1, loadedPass, loadedFresh);
                if (!passed) break;
                service.Inspect([&](const kvt::viewer::web::MonitorServer& server) {
                    peakPending =
                        std::max<long long>(peakPending, server.tcpServer()->pendingBytes());
                    peakConnections = std::max(peakConnections, server.tcpServer()->connections());
                });
            }
            stalledCut = stalled->ClosedWithin(10s);
            const ClientTotals n = clients.Stop();
            std::printf(
                "  200 clients polling every second and one that never reads, %zu passes: pass "
                "median %.3f s, fresh /status.json median %.1f ms; answers %ld, busy %ld, failed "
                "%ld, pictures %ld\n",
                loadedPass.size(), Median(loadedPass), 1e3 * Median(loadedFresh), n.answers, n.busy,
                n.failures, n.pictures);
        }
        stalled.reset();
        const std::size_t loadHeapPeak = kvt::bench::HeapPeak();
        pass.clear();
        fresh.clear();
        passed = passed && loop.Series(3, pass, fresh);
        std::this_thread::sleep_for(1s);
        sampling = false;
        sampler.join();
        if (!passed) return 1;
        const long afterKb = ResidentKb();
        std::printf(
            "  resident size (passes going on): idle %.1f MB (highest %.1f), with the clients "
            "highest %.1f MB (+%.1f over the idle highest), after them %.1f MB\n",
            idleKb / 1e3, idlePeakKb / 1e3, peakKb / 1e3, (peakKb - idlePeakKb) / 1e3,
            afterKb / 1e3);
        std::printf(
            "  heap in use between passes: idle %.1f MB, after the clients %.1f MB; highest "
            "(passes included) idle %.1f MB, with the clients %.1f MB\n",
            static_cast<double>(idleHeap) / 1e6, static_cast<double>(kvt::bench::HeapInUse()) / 1e6,
            static_cast<double>(idleHeapPeak) / 1e6, static_cast<double>(loadHeapPeak) / 1e6);
        std::printf(
            "  server: at most %d connections open, %.1f MB of answers waiting at most (limits "
            "256, 96 MB); the client that never reads was %s\n",
            peakConnections, static_cast<double>(peakPending) / 1e6,
            stalledCut ? "cut" : "NOT cut within 35 s");
    }
    return 0;
}
