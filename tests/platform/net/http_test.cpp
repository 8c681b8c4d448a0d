/*
 * Drives the HTTP client against servers inside the test process, both through send, which
 * delivers on a run loop, and through sendSync, which returns the response. A response with an
 * error text carries status 0 and an empty body, while an HTTP error status counts as an answer.
 * The asynchronous tests turn the simulated runtime to receive their deliveries; the time-outs run
 * on real time.
 */
#include "platform/net/http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http_test_server.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "sim/runtime.h"
#include "sim/session.h"

namespace {

using platform::HttpRequest;
using platform::HttpResponse;

class HttpTest : public ::testing::Test {
protected:
    // The session comes first because members are initialised in this order and http is fetched
    // from the platform the session sets up. Destruction runs backwards, so the server stops
    // before the session goes.
    sim::Session session;
    qvtest::HttpTestServer server;
    platform::Http& http = platform::http();
};

TEST_F(HttpTest, AsynchronousAnswerRunsOnTheCallersLoop) {
    server.answer({200, "hello", "text/plain", false});
    std::optional<HttpResponse> got;
    bool onMain = false;
    http.send({server.url() + "/a/b.php?x=1&y=%20", 3.0}, platform::mainLoop(), [&](HttpResponse r) {
        onMain = platform::mainLoop().isMainThread();
        got = std::move(r);
    });
    // Without a delivery the request still goes out.
    http.send({server.url() + "/quiet", 3.0}, platform::mainLoop(), nullptr);
    EXPECT_FALSE(got) << "delivered outside a pass of the loop";

    // This pass has to see both requests through, since the answer and the server's record are
    // checked right after it.
    session.runtime().runPending();
    ASSERT_TRUE(got);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(got->succeeded()) << got->error;
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "hello");
    auto targets = server.targets();
    // The two requests may reach the server in either order, so the record is sorted before
    // comparing. "%20" must arrive as written, neither decoded nor escaped again.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/a/b.php?x=1&y=%20", "/quiet"}));
}

TEST_F(HttpTest, SynchronousOutcomes) {
    const qvtest::BoundPort refusing(false);
    struct Case {
        const char* name;
        std::string url;
        qvtest::HttpTestServer::Reply reply;
        long status;
        std::string body;
        bool failed;
    };
    // One byte over the limit: the whole response must fail with an empty body, not arrive cut
    // short.
    const std::string tooLong(platform::kHttpMaxBody + 1, 'x');
    const std::vector<Case> cases{
        {"an answer", server.url() + "/ok", {200, "body", "text/plain", false}, 200, "body", false},
        {"an error status is an answer too",
         server.url() + "/gone",
         {404, "gone", "text/plain", false},
         404,
         "gone",
         false},
        {"a refused connection", refusing.url() + "/x", {}, 0, "", true},
        {"a URL that is not HTTP is not fetched", "file:///etc/hostname", {}, 0, "", true},
        {"a body past the limit", server.url() + "/big", {200, tooLong, "text/plain", false}, 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(c.reply);
        const HttpResponse r = http.sendSync({c.url, 5.0});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(!r.error.empty(), c.failed) << r.error;
        // A 404 has no error text and still did not succeed, so callers must not take an empty
        // error for success.
        EXPECT_EQ(r.succeeded(), c.status == 200);
    }
}

// Network time-outs are real time; these wait a fifth of a second each.
TEST_F(HttpTest, TimeOutsEndRequestsThatGetNoAnswer) {
    platform::SystemClock real;
    // A listening socket completes connections in its backlog, so the client connects and then
    // waits for a response that does not come.
    const qvtest::BoundPort silent(true);
    const double start = real.uptime();
    const HttpResponse r = http.sendSync({silent.url() + "/versions", 0.2});
    const double waited = real.uptime() - start;
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
    // Slightly under the 0.2 s asked for, to allow for timer rounding; the upper bound is loose
    // for slow machines.
    EXPECT_GE(waited, 0.19);
    EXPECT_LT(waited, 2.0);

    // This test does not open the gate, so the handler is still holding the reply when the client
    // gives up after 0.2 s; the server's destructor opens it.
    server.answer({200, "too late", "text/plain", true});
    std::optional<HttpResponse> got;
    http.send({server.url() + "/late", 0.2}, platform::mainLoop(), [&](HttpResponse a) { got = std::move(a); });
    session.runtime().runPending();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 0);
    EXPECT_TRUE(got->body.empty());
    EXPECT_FALSE(got->error.empty());
    // The handler records the target before it waits, so this shows that the request arrived and
    // that the answer was what timed out.
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/late"});
}

}  // namespace
