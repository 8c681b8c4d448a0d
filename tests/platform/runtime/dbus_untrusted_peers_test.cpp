// The bus centre among processes it must not trust, on a bus of the test's
// own that lets them do what they like (private_bus.h). Processes of another
// user need the test to run as root; elsewhere those cases are skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "peer_process.h"
#include "platform/platform.h"
#include "platform/runtime/production_runtime.h"
#include "private_bus.h"
#include "support/test_home.h"

namespace {

using qvtest::Peer;

// nobody's uid on Debian.
const std::string kOtherUid = "65534";

class UntrustedPeers : public ::testing::Test {
protected:
    void SetUp() override {
        startBus();
        if (bus->address().empty()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
        ASSERT_TRUE(rt->distributed().connected());
    }
    void TearDown() override { stopBus(); }
    // A bus of the test's own, and this process's runtime on it.
    void startBus() {
        stopBus();
        bus = std::make_unique<qvtest::PrivateBus>();
        if (bus->address().empty()) return;
        address = std::make_unique<qvtest::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str());
        rt = platform::ProductionRuntime::create();
        platform::Platform p;
        rt->fill(p);
        platform::install(p);
    }
    void stopBus() {
        if (rt) platform::uninstall();
        rt.reset();
        address.reset();
        bus.reset();
    }
    // The peer's arguments for running as the given uid ("" for this user's).
    static std::vector<std::string> as(const std::string& uid, std::vector<std::string> args) {
        if (!uid.empty()) args.insert(args.begin(), {"--uid", uid});
        return args;
    }
    // The uids a peer can run as here: this user's, and another one as root.
    static std::vector<std::string> peerUids() {
        if (geteuid() == 0) return {"", kOtherUid};
        std::printf("a process of another user needs root: only this user's processes are tried\n");
        return {""};
    }
    template <class F>
    bool runUntil(F done) {
        for (int i = 0; i < 100 && !done(); ++i) rt->mainLoop().runFor(0.05);
        return done();
    }

    std::unique_ptr<qvtest::PrivateBus> bus;
    std::unique_ptr<qvtest::ScopedEnv> address;
    std::unique_ptr<platform::ProductionRuntime> rt;
};

TEST_F(UntrustedPeers, OversizedUserInfoIsDroppedUnreadAndLaterNotificationsArrive) {
    const std::string name = "vantorel.qvdr";
    std::vector<int64_t> orders;
    rt->distributed().addObserver(name, std::nullopt, [&](const platform::DistributedNotification& n) {
        orders.push_back(platform::integerAt(n.userInfo, "Order").value_or(-1));
    });
    // 4096 characters: a command whose application matching key is a full
    // path, as long as a path gets.
    const std::string oversized = std::to_string(4 * platform::kMaxUserInfoBytes);
    for (const std::string& uid : peerUids()) {
        orders.clear();
        Peer peer(as(uid, {"post-padded", name, "vantorel.prefpane.Quorvel", "4096", oversized, "16"}));
        ASSERT_TRUE(runUntil([&] { return !orders.empty() && orders.back() == 2; })) << "uid " << uid;
        EXPECT_EQ(orders, (std::vector<int64_t>{0, 2})) << "uid " << uid;
        EXPECT_EQ(peer.finish(), 0);
    }
    // The centre does not send what its receivers would drop.
    EXPECT_FALSE(rt->distributed().post(
        name, "", platform::Dictionary{{"Padding", std::string(platform::kMaxUserInfoBytes, 'x')}}));
}

TEST_F(UntrustedPeers, QueryAsksNoOwnerOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "a process of another user needs root";
    const std::string agent = "vantorel.tarn.Quorvel";
    Peer owner(as(kOtherUid, {"serve", agent}));
    ASSERT_EQ(owner.line(), "ready");
    EXPECT_EQ(rt->distributed().query(agent, "AXAPIEnabled Req", 1.0).status, platform::QueryStatus::NoService);
    std::string printed;
    EXPECT_EQ(owner.finish(&printed), 0);
    EXPECT_EQ(printed, "") << "the other user's process was asked";
}

TEST_F(UntrustedPeers, QueryTakesTheReplyOfTheNamesOwnerOnly) {
    const std::string agent = "vantorel.tarn.Quorvel";
    // A process of this user overhears the calls and answers each one; the
    // bus lets only a privileged process overhear, so another user's process
    // replies blindly to every likely call.
    std::vector<std::vector<std::string>> forgers = {{"forge"}, {"flood"}};
    if (geteuid() == 0)
        forgers.push_back(as(kOtherUid, {"flood"}));
    else
        std::printf("a process of another user needs root: only this user's forgers are tried\n");
    struct Owner {
        const char* mode;
        platform::QueryStatus status;  // what the query gets through the forged NOs
    } owners[] = {{"mute", platform::QueryStatus::TimedOut}, {"serve", platform::QueryStatus::Answered}};
    for (const auto& args : forgers) {
        for (const Owner& o : owners) {
            SCOPED_TRACE(testing::PrintToString(args) + " against " + o.mode);
            // Each round on a bus of its own: an earlier round's flood may
            // still be on its way after its sender ended.
            startBus();
            ASSERT_TRUE(rt->distributed().connected());
            // The owner first: sd-bus would take a forged reply for its
            // request of the name, too.
            Peer owner({o.mode, agent});
            ASSERT_EQ(owner.line(), "ready");
            Peer forger(args);
            const bool overhears = args.back() == "forge";
            ASSERT_EQ(forger.line(), overhears ? "ready" : "forged");
            auto r = rt->distributed().query(agent, "AXAPIEnabled Req",
                                             o.status == platform::QueryStatus::TimedOut ? 0.5 : 2.0);
            if (overhears) {
                EXPECT_EQ(r.status, o.status);
                EXPECT_EQ(r.answer, o.status == platform::QueryStatus::Answered);
                // It may see the overheard call only after the owner's reply
                // reached us: wait for its word before ending it.
                EXPECT_EQ(forger.line(), "forged") << "the forger answered the query too";
            } else if (o.status == platform::QueryStatus::Answered) {
                // A blind flood can also break the bus's own answers to the
                // query's set-up, so the query may fail; it is answered only
                // by the owner.
                if (r.status == platform::QueryStatus::Answered) {
                    EXPECT_TRUE(r.answer);
                }
            } else {
                EXPECT_NE(r.status, platform::QueryStatus::Answered) << "a forged reply was taken";
            }
            EXPECT_EQ(forger.finish(), 0);
        }
    }
}

}  // namespace
