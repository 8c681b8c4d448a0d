// Two processes over a private session bus (make test runs ctest inside
// dbus-run-session). Real IPC: every wait is short and bounded.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/runtime/production_runtime.h"

extern char** environ;

namespace {

// The helper process, with a pipe to its stdin (closing it ends the helper)
// and one from its stdout.
class Peer {
public:
    explicit Peer(std::vector<std::string> args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        args.insert(args.begin(), QV_DBUS_PEER);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, QV_DBUS_PEER, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Peer() { finish(); }

    // The first line the helper prints ("ready" once it serves).
    std::string line() {
        std::string s;
        char c;
        while (read(stdout_, &c, 1) == 1 && c != '\n') s += c;
        return s;
    }
    int finish() {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
        if (stdout_ >= 0) close(stdout_);
        stdout_ = -1;
        int status = -1;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

class Dbus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        rt = platform::ProductionRuntime::create();
        platform::Platform p;
        rt->fill(p);
        platform::install(p);
        ASSERT_TRUE(rt->distributed().connected());
    }
    // Turns the main loop until done() or about 5 s of real time.
    template <class F>
    bool runUntil(F done) {
        for (int i = 0; i < 100 && !done(); ++i) rt->mainLoop().runFor(0.05);
        return done();
    }
    void TearDown() override { platform::uninstall(); }
    std::unique_ptr<platform::ProductionRuntime> rt;
};

// The tests of one bus run in parallel processes: each uses names of its own,
// so one test's posts never reach another's observers.
std::string uniqueName(const std::string& base) { return base + ".t" + std::to_string(getpid()); }

TEST_F(Dbus, NotificationFromAnotherProcessCarriesTheSendersUid) {
    const std::string name = uniqueName("vantorel.qvdr");
    std::vector<platform::DistributedNotification> got;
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

TEST_F(Dbus, OwnPostsReachOwnObserversWithEveryValueKind) {
    platform::Dictionary info{{"VID", 1133}, {"Disabled", true}, {"Speed", 0.5},
                              {"Data", platform::Data{1, 2, 3}}, {"List", platform::Array{"a", 2}}};
    std::vector<platform::DistributedNotification> got;
    rt->distributed().addObserver("", std::string("me." + std::to_string(getpid())), [&](const platform::DistributedNotification& n) { got.push_back(n); });
    ASSERT_TRUE(rt->distributed().post(uniqueName("other"), "not-me", {}));
    ASSERT_TRUE(rt->distributed().post(uniqueName("vantorel.qvdr"), "me." + std::to_string(getpid()), info));
    ASSERT_TRUE(runUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].userInfo, info);
}

TEST_F(Dbus, QueryIsAnsweredByTheServingProcess) {
    const std::string agent = uniqueName("vantorel.tarn.QuorvelTest");
    auto& dc = rt->distributed();
    EXPECT_EQ(dc.query(agent, "AXAPIEnabled Req", 1.0).status, platform::QueryStatus::NoService);
    Peer peer({"serve", agent});
    ASSERT_EQ(peer.line(), "ready");
    auto r = dc.query(agent, "AXAPIEnabled Req", 2.0);
    EXPECT_EQ(r.status, platform::QueryStatus::Answered);
    EXPECT_TRUE(r.answer);
    EXPECT_EQ(dc.query(agent, "Other Req", 2.0).status, platform::QueryStatus::NoAnswer);
    EXPECT_EQ(dc.query("not a bus name", "AXAPIEnabled Req", 1.0).status, platform::QueryStatus::Failed);
    EXPECT_EQ(peer.finish(), 0);
}

TEST_F(Dbus, QueryTimesOutCleanlyWhenNobodyAnswers) {
    const std::string agent = uniqueName("vantorel.tarn.QuorvelMute");
    Peer peer({"mute", agent});
    ASSERT_EQ(peer.line(), "ready");
    auto r = rt->distributed().query(agent, "AXAPIEnabled Req", 0.3);
    EXPECT_EQ(r.status, platform::QueryStatus::TimedOut);
    EXPECT_EQ(peer.finish(), 0);
    // The connection is still usable afterwards.
    bool got = false;
    rt->distributed().addObserver(uniqueName("after"), std::nullopt, [&](const platform::DistributedNotification&) { got = true; });
    ASSERT_TRUE(rt->distributed().post(uniqueName("after"), "", {}));
    EXPECT_TRUE(runUntil([&] { return got; }));
}

}  // namespace
