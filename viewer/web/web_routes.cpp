/*
 * Maps a request line to a route by looking it up in the fixed table kRoutes, which RouteRequest
 * and EndpointPath both search in order, and judges from the age of the last pass whether passes
 * still run.
 */
#include "viewer/web/web_routes.h"

namespace kvt::viewer::web {
namespace {

struct RouteRow {
    std::string_view path;
    Endpoint endpoint;
};

constexpr RouteRow kRoutes[] = {
    {"/", Endpoint::Page},
    {"/monitor.png", Endpoint::Picture},
    {"/status.json", Endpoint::Status},
    {"/metrics", Endpoint::Metrics},
    {"/healthz", Endpoint::Health},
};

}  // namespace

Route RouteRequest(std::string_view method, std::string_view path) {
    Route r;
    const bool get = method == "GET";
    r.head = method == "HEAD";
    // The method is checked before the path, so a POST to an unknown path gets 405, not 404; "get"
    // in lower case also gets 405.
    if (!get && !r.head) {
        r.status = 405;
        return r;
    }
    for (const RouteRow& row : kRoutes) {
        if (row.path == path) {
            r.status = 200;
            r.endpoint = row.endpoint;
            return r;
        }
    }
    r.status = 404;
    return r;
}

std::string_view EndpointPath(Endpoint endpoint) {
    for (const RouteRow& row : kRoutes)
        if (row.endpoint == endpoint) return row.path;
    return "/";
}

bool PassesRunning(double secondsSinceLastPass, int delaySeconds) {
    // A delay of 0 counts as 30, giving a limit of 150 s; a delay of 10 gives 90 s.
    const int delay = delaySeconds < 1 ? 30 : delaySeconds;
    return secondsSinceLastPass <= 3.0 * delay + 60.0;
}

}  // namespace kvt::viewer::web
