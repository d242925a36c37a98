/*
 * Table test for ParseViewerOptions' handling of --serve and --headless. Each case gives an
 * argument vector, the expected serve and headless flags, the address and port, and whether an
 * error is reported. The loop parses each vector and checks the flags in every case, but checks
 * the address, port and viewer mode only where no error is expected.
 */
#include "viewer/app/viewer_options.h"

#include <gtest/gtest.h>

namespace kvt::viewer {
namespace {

TEST(ServeOptions, Table) {
    // address and port are ignored for error cases, where any placeholder will do.
    struct Case {
        std::vector<std::string> args;
        bool serve, headless;
        std::string address;
        int port;
        bool error;
        const char* why;
    } cases[] = {
        {{"kvtview"}, false, false, "127.0.0.1", 0, false, "window only"},
        {{"kvtview", "--serve", "8080"}, true, false, "127.0.0.1", 8080, false, "loopback default"},
        {{"kvtview", "--serve=0.0.0.0:80"}, true, false, "0.0.0.0", 80, false, "any address"},
        {{"kvtview", "--headless", "--serve", "[::1]:9000", "--size", "1900x1000"},
         true,
         true,
         "::1",
         9000,
         false,
         "IPv6 in brackets, headless"},
        {{"kvtview", "ODBC=x", "--serve", "localhost:0", "--headless"},
         true,
         true,
         "127.0.0.1",
         0,
         false,
         "localhost, port chosen by the system"},
        {{"kvtview", "--serve"}, true, false, "127.0.0.1", 0, true, "value missing"},
        {{"kvtview", "--serve", "http"}, true, false, "127.0.0.1", 0, true, "not a port"},
        {{"kvtview", "--serve", "65536"}, true, false, "127.0.0.1", 0, true, "port too large"},
        {{"kvtview", "--serve", "-1"}, true, false, "127.0.0.1", 0, true, "negative port"},
        {{"kvtview", "--serve", "example.org:80"},
         true,
         false,
         "127.0.0.1",
         0,
         true,
         "host names are not looked up"},
        {{"kvtview", "--serve", "::1:80"},
         true,
         false,
         "127.0.0.1",
         0,
         true,
         "IPv6 without brackets"},
        {{"kvtview", "--serve", "[::1]"}, true, false, "127.0.0.1", 0, true, "no port"},
        {{"kvtview", "--serve", ":80"}, true, false, "127.0.0.1", 0, true, "empty address"},
        {{"kvtview", "--headless"}, false, true, "127.0.0.1", 0, true, "headless alone"},
        {{"kvtview", "--serve", "80", "--snapshot", "a.png"},
         true,
         false,
         "127.0.0.1",
         80,
         true,
         "not with a snapshot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const ViewerOptions v = ParseViewerOptions(c.args);
        const ServeOptions& o = v.serve;
        // An error shows up only as non-empty error text.
        EXPECT_EQ(!v.error.empty(), c.error) << v.error;
        EXPECT_EQ(o.serve, c.serve);
        EXPECT_EQ(o.headless, c.headless);
        // After an error, the address, port and mode hold no defined result, so only the flags are
        // compared.
        if (!c.error) {
            EXPECT_EQ(o.address, c.address);
            EXPECT_EQ(o.port, c.port);
            // The mode is Headless exactly when headless is expected; otherwise it is Window.
            EXPECT_EQ(v.mode, c.headless ? ViewerMode::Headless : ViewerMode::Window);
        }
    }
}

}  // namespace
}  // namespace kvt::viewer
