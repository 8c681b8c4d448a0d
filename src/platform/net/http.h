#pragma once
// HTTP GET requests to the product's web services.
//
// There is no local cache: every request goes to the server, which is what
// both "the protocol's default cache policy" and "ignoring locally cached
// data" come to here. Only http and https URLs are fetched, redirects
// included.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class RunLoop;

struct HttpRequest {
    std::string url;
    // Seconds for the whole exchange, from connecting to the last byte.
    double timeout = 60.0;
};

struct HttpResponse {
    // The answer's HTTP status; 0 when no answer arrived.
    long status = 0;
    std::string body;
    // Why the request failed (no connection, time-out, a body past
    // kHttpMaxBody); empty when an answer arrived, whatever its status.
    std::string error;

    // An answer arrived and its status is 2xx.
    bool succeeded() const { return error.empty() && status >= 200 && status < 300; }
};

// Answers are small property lists; a longer body ends the request with an
// error rather than filling memory.
inline constexpr size_t kHttpMaxBody = 4u << 20;

class Http {
public:
    virtual ~Http() = default;

    // Starts the request and returns at once. The exchange runs on the
    // global concurrent queue; done, when given, runs on the loop with the
    // outcome. Work the loop drops once it has stopped is not run; the loop
    // must outlive the request (the main loop does).
    virtual void send(HttpRequest request, RunLoop& loop, std::function<void(HttpResponse)> done) = 0;
    // Blocks the calling thread until the answer or the time-out.
    virtual HttpResponse sendSync(const HttpRequest& request) = 0;
};

// The implementation over libcurl.
std::unique_ptr<Http> makeCurlHttp();

}  // namespace platform
