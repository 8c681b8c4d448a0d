#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "platform/net/http.h"
#include "platform/platform.h"
#include "platform/runtime/queues.h"
#include "platform/runtime/run_loop.h"

namespace platform {
namespace {

struct Received {
    std::string body;
    bool tooLong = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* received = static_cast<Received*>(user);
    const size_t bytes = size * count;
    if (bytes > kHttpMaxBody - received->body.size()) {
        received->tooLong = true;
        return 0;  // ends the transfer with a write error
    }
    received->body.append(data, bytes);
    return bytes;
}

// curl reads a time-out of 0 as "none", so a zero or negative one becomes the
// shortest there is rather than endless.
long timeoutMillis(double seconds) {
    if (!(seconds > 0.001)) return 1;
    return static_cast<long>(std::min(seconds, 1e7) * 1000.0);
}

// libcurl's global set-up starts its TLS library, which touches megabytes of
// its pages; the agent may never send a request, so that waits for the first.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResponse perform(const HttpRequest& request) {
    initialiseCurlOnce();
    HttpResponse response;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) {
        response.error = "no transfer could be set up";
        return response;
    }
    CURL* h = handle.get();
    Received received;
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    // A base URL comes from the user's settings: nothing but HTTP is fetched,
    // also where the server redirects.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // Transfers run on several threads at once; signals would reach any of them.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMillis(request.timeout));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, message);

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        if (received.tooLong)
            response.error = "the answer is longer than " + std::to_string(kHttpMaxBody) + " bytes";
        else
            response.error = message[0] ? message : curl_easy_strerror(code);
        return response;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(received.body);
    return response;
}

class CurlHttp final : public Http {
public:
    void send(HttpRequest request, RunLoop& loop, std::function<void(HttpResponse)> done) override {
        queues().dispatch([request = std::move(request), &loop, done = std::move(done)] {
            HttpResponse response = perform(request);
            if (done) loop.post([done, response = std::move(response)] { done(response); });
        });
    }

    HttpResponse sendSync(const HttpRequest& request) override { return perform(request); }
};

}  // namespace

std::unique_ptr<Http> makeCurlHttp() { return std::make_unique<CurlHttp>(); }

}  // namespace platform
