/*
 * Splits a --serve value into address and port, checking the address with inet_pton and the port
 * with from_chars.
 */
#include "viewer/app/serve_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <string_view>

namespace kvt::viewer {
namespace {

bool ParsePort(std::string_view text, int& port) {
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be a decimal number from 0 to 65535; a plus sign, spaces or trailing
    // characters fail, and a minus sign fails the range check.
    return ec == std::errc() && ptr == text.data() + text.size() && port >= 0 && port <= 65535;
}

}  // namespace

bool ParseServeEndpoint(std::string_view text, std::string& address, int& port) {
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
        // rfind takes the last colon, so an unbracketed ::1:8080 leaves ::1 as host, which fails
        // the IPv4 check; text without a colon is all port, and host stays empty.
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (host == "localhost") host = "127.0.0.1";
        unsigned char buffer[4];
        if (inet_pton(AF_INET, std::string(host).c_str(), buffer) != 1) return false;
    }
    int number = 0;
    if (!ParsePort(portText, number)) return false;
    // Outputs are written only after the port has parsed, so any failure leaves both untouched.
    port = number;
    if (!host.empty()) address = std::string(host);
    return true;
}

}  // namespace kvt::viewer
