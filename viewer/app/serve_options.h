#pragma once
// The web options of kvtview: "--serve [ADDR:]PORT" adds the read-only web server to the
// window mode; with "--headless" the same refresh cycle runs without a window or a display,
// for servers ("--size WxH" then sets the drawing size). Read through the option table of
// viewer_options.h. Pure.
//
//   kvtview --serve 8080                    the window, and http://127.0.0.1:8080/
//   kvtview --serve 0.0.0.0:8080            reachable from other machines
//   kvtview --headless --serve [::1]:8080 --size 1900x1000
//
// PORT 0 lets the system choose a free port; the program prints the address it serves.

#include <string>
#include <string_view>

namespace kvt::viewer {

struct ServeOptions {
    bool serve = false;                 //!< --serve was given
    bool headless = false;              //!< --headless was given
    std::string address = "127.0.0.1";  //!< numeric IPv4 or IPv6 address to listen on
    int port = 0;                       //!< TCP port, 0: one the system chooses
};

//! Reads "PORT", "ADDR:PORT", "[IPV6]:PORT" or "localhost:PORT" into address and port. ADDR is
//! an IPv4 address, an IPv6 address in brackets, or "localhost"; without it address is left as
//! it is. False (nothing changed) when the text is unusable.
bool ParseServeEndpoint(std::string_view text, std::string& address, int& port);

}  // namespace kvt::viewer
