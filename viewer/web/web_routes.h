#pragma once
// What the monitor's web server answers, decided from the request line alone:
// the endpoint, or 404 / 405; and when /healthz says the passes have stopped.
// Pure. New endpoints (a picture of a past window, say) are one row more of
// the route table.

#include <optional>
#include <string_view>

namespace kvt::viewer::web {

enum class Endpoint {
    Page,     //!< "/": the HTML page
    Picture,  //!< "/monitor.png": the latest picture
    Status,   //!< "/status.json"
    Metrics,  //!< "/metrics"
    Health,   //!< "/healthz"
};

struct Route {
    int status = 404;                  //!< 200 when an endpoint answers, else 404 or 405
    std::optional<Endpoint> endpoint;  //!< set when status is 200
    bool head = false;                 //!< HEAD: headers only
};

//! Route of a request. method as in the request line ("GET", "HEAD", ...);
//! path: the request target's path as received, percent-encoding kept,
//! without the query. Only GET and HEAD are served (anything else: 405);
//! a path answers only when it is exactly one of the endpoints' paths, so
//! "/../metrics", "//metrics", "/%6Detrics" or "/metrics/" get 404.
Route RouteRequest(std::string_view method, std::string_view path);

//! The path of an endpoint.
std::string_view EndpointPath(Endpoint endpoint);

//! /healthz: the passes run while the last one (or, before the first, the
//! start of the program) is at most 3 x delay + 60 seconds old. delaySeconds
//! below 1 counts as 30, as the refresh cycle takes it.
bool PassesRunning(double secondsSinceLastPass, int delaySeconds);

}  // namespace kvt::viewer::web
