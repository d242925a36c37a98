#include "viewer/app/serve_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <string_view>

namespace kvt::viewer {
namespace {

bool ParsePort(std::string_view text, int& port) {
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    return ec == std::errc() && ptr == text.data() + text.size() && port >= 0 && port <= 65535;
}

// "PORT", "ADDR:PORT", "[IPV6]:PORT", "localhost:PORT". False when unusable.
bool ParseEndpoint(std::string_view text, std::string& address, int& port) {
    std::string_view host;
    std::string_view portText = text;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
        unsigned char buffer[16];
        if (inet_pton(AF_INET6, std::string(host).c_str(), buffer) != 1) return false;
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (host == "localhost") host = "127.0.0.1";
        unsigned char buffer[4];
        if (inet_pton(AF_INET, std::string(host).c_str(), buffer) != 1) return false;
    }
    if (!ParsePort(portText, port)) return false;
    if (!host.empty()) address = std::string(host);
    return true;
}

}  // namespace

ServeOptions ParseServeOptions(const std::vector<std::string>& args,
                               const SnapshotOptions& snapshot) {
    ServeOptions o;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string value;
        bool missing = false;
        if (args[i] == "--headless") {
            o.headless = true;
        } else if (OptionValue(args, i, "--serve", value, missing)) {
            o.serve = true;
            if (missing || !ParseEndpoint(value, o.address, o.port)) {
                o.error =
                    "--serve needs [ADDRESS:]PORT, such as 8080, 0.0.0.0:8080 or "
                    "[::1]:8080 (port 0 to 65535; 0: any free one)";
                if (!missing) o.error = "bad address \"" + value + "\": " + o.error;
                return o;
            }
        }
    }
    if (o.headless && !o.serve)
        o.error = "--headless needs --serve [ADDRESS:]PORT (there is nothing else to show)";
    else if (o.serve && snapshot.snapshot)
        o.error = "--serve and --snapshot do not go together";
    return o;
}

}  // namespace kvt::viewer
