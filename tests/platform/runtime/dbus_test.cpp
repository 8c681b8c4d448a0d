// Two processes over a private session bus (make test runs ctest inside
// dbus-run-session). Real IPC: every wait is short and bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "peer_process.h"
#include "platform/platform.h"
#include "platform/runtime/production_runtime.h"

namespace {

using qvtest::Peer;

// Gives each test a production runtime connected to the session bus and installed as the platform.
// Observers and replies are served by turning the runtime's main loop, so tests wait through
// runUntil instead of sleeping.
class Dbus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        rt = platform::ProductionRuntime::create();
        // The runtime fills in the services and install makes them the current platform; the
        // connection is checked last, so a test body does not start without a bus.
        platform::Platform p;
        rt->fill(p);
        platform::install(p);
        ASSERT_TRUE(rt->distributed().connected());
    }
    // Turns the main loop until done() or about 5 s of real time.
    template <class F>
    bool runUntil(F done) {
        // The condition is tested before each pass of 0.05 s, so a wait ends soon after it holds;
        // 100 passes make up the 5 s.
        for (int i = 0; i < 100 && !done(); ++i) rt->mainLoop().runFor(0.05);
        return done();
    }
    // Uninstalled while rt still exists: the member is destroyed after TearDown, so the platform
    // does not outlive the runtime that fills it.
    void TearDown() override { platform::uninstall(); }
    std::unique_ptr<platform::ProductionRuntime> rt;
};

// The tests of one bus run in parallel processes: each uses names of its own,
// so one test's posts never reach another's observers.
std::string uniqueName(const std::string& base) { return base + ".t" + std::to_string(getpid()); }

TEST_F(Dbus, NotificationFromAnotherProcessCarriesTheSendersUid) {
    const std::string name = uniqueName("vantorel.qvdr");
    std::vector<platform::DistributedNotification> got;
    // The observer is registered before the peer starts, as a notification posted earlier would be
    // missed. No object is given, so a post with any object matches.
    rt->distributed().addObserver(name, std::nullopt,
                                  [&](const platform::DistributedNotification& n) { got.push_back(n); });
    Peer peer({"post", name, "vantorel.prefpane.Quorvel", "Command", "Device Action Cmd"});
    ASSERT_TRUE(runUntil([&] { return !got.empty(); }));
    EXPECT_EQ(peer.finish(), 0);
    EXPECT_EQ(got[0].name, name);
    EXPECT_EQ(got[0].object, "vantorel.prefpane.Quorvel");
    EXPECT_EQ(got[0].userInfo, (platform::Dictionary{{"Command", "Device Action Cmd"}}));
    EXPECT_EQ(got[0].senderUid, static_cast<uint32_t>(geteuid()));
}

// Here the name is left empty to match any name, and the object alone selects. It contains the
// process id to keep out posts of tests running in parallel.
TEST_F(Dbus, OwnPostsReachOwnObserversWithEveryValueKind) {
    platform::Dictionary info{{"VID", 1133},
                              {"Disabled", true},
                              {"Speed", 0.5},
                              {"Data", platform::Data{1, 2, 3}},
                              {"List", platform::Array{"a", 2}}};
    std::vector<platform::DistributedNotification> got;
    rt->distributed().addObserver("", std::string("me." + std::to_string(getpid())),
                                  [&](const platform::DistributedNotification& n) { got.push_back(n); });
    // The post that must not match goes out first, so if the object filter let it through, it
    // would be counted by the time the matching one arrives.
    ASSERT_TRUE(rt->distributed().post(uniqueName("other"), "not-me", {}));
    ASSERT_TRUE(rt->distributed().post(uniqueName("vantorel.qvdr"), "me." + std::to_string(getpid()), info));
    ASSERT_TRUE(runUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got.size(), 1u);
    // Comparing whole dictionaries checks that kinds survive the trip as well as values: integer,
    // boolean, double, bytes and a list of mixed kinds.
    EXPECT_EQ(got[0].userInfo, info);
}

TEST_F(Dbus, QueryIsAnsweredByTheServingProcess) {
    const std::string agent = uniqueName("vantorel.tarn.QuorvelTest");
    auto& dc = rt->distributed();
    // Nobody owns the name yet, which must be told apart from an owner that does not reply.
    EXPECT_EQ(dc.query(agent, "AXAPIEnabled Req", 1.0).status, platform::QueryStatus::NoService);
    Peer peer({"serve", agent});
    // The peer prints this line once it is serving; querying sooner could still find no service.
    ASSERT_EQ(peer.line(), "ready");
    auto r = dc.query(agent, "AXAPIEnabled Req", 2.0);
    EXPECT_EQ(r.status, platform::QueryStatus::Answered);
    EXPECT_TRUE(r.answer);
    // The service is there but has no answer to this request, a different outcome from running out
    // of time.
    EXPECT_EQ(dc.query(agent, "Other Req", 2.0).status, platform::QueryStatus::NoAnswer);
    // Spaces are not allowed in a bus name, so this fails as a query instead of reporting a
    // missing service.
    EXPECT_EQ(dc.query("not a bus name", "AXAPIEnabled Req", 1.0).status, platform::QueryStatus::Failed);
    EXPECT_EQ(peer.finish(), 0);
}

TEST_F(Dbus, QueryTimesOutCleanlyWhenNobodyAnswers) {
    const std::string agent = uniqueName("vantorel.tarn.QuorvelMute");
    // This peer takes the name but leaves calls unanswered, so the query has to end by its own 0.3
    // s limit.
    Peer peer({"mute", agent});
    ASSERT_EQ(peer.line(), "ready");
    auto r = rt->distributed().query(agent, "AXAPIEnabled Req", 0.3);
    EXPECT_EQ(r.status, platform::QueryStatus::TimedOut);
    EXPECT_EQ(peer.finish(), 0);
    // The connection is still usable afterwards.
    bool got = false;
    // A notification sent and received over the same connection shows that the abandoned call did
    // not block later traffic.
    rt->distributed().addObserver(uniqueName("after"), std::nullopt,
                                  [&](const platform::DistributedNotification&) { got = true; });
    ASSERT_TRUE(rt->distributed().post(uniqueName("after"), "", {}));
    EXPECT_TRUE(runUntil([&] { return got; }));
}

}  // namespace
