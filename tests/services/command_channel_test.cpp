// The pane's commands and the Accessibility query: the wire form of every
// sender, what the agent's observer is handed (and what it never sees), and
// the query's outcomes; in the simulated session and over a private bus.
#include "services/command_channel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/dbus_center.h"
#include "platform/runtime/poll_run_loop.h"
#include "services/errors.h"
#include "sim/local_distributed.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/system.h"

namespace {

using platform::Dictionary;
using platform::Value;

// Senders are checked through the posts the simulated center records, and the observer through
// notifications injected into it. Injected ones are delivered when the runtime runs its pending
// work, so a test must do that before it looks at what was heard.
class CommandChannel : public ::testing::Test {
protected:
    sim::Session session;
    sim::LocalDistributedCenter& center = session.runtime().distributed();
    // This comes from the simulated system, not from the real process, so adding one to it is
    // enough to play another user.
    const uint32_t ownUid = session.system().facts().userID();
    std::vector<VT824Command> heard;
    VT824Registration registration = 0;

    void listen() {
        ASSERT_EQ(VT824registerTARNNotification([this](const VT824Command& c) { heard.push_back(c); }, &registration),
                  0);
    }
    // The raw dictionary goes straight to the center, past the senders, so a test can use wrong
    // types, missing keys and a foreign user id.
    void inject(const Dictionary& info, uint32_t uid, std::string object = kQV724paneBundleIdentifier) {
        center.inject(kVT824notificationName, object, info, uid);
    }
    // The explicit empty return is needed because back() on an empty list is undefined, and a
    // fatal assertion cannot be used in a function that returns a value.
    Dictionary lastPost() {
        auto posts = center.posts();
        EXPECT_FALSE(posts.empty());
        if (posts.empty()) return {};
        EXPECT_EQ(posts.back().name, kVT824notificationName);
        return posts.back().userInfo;
    }
};

TEST_F(CommandChannel, EverySenderPutsOnlyTheKeysItWasGiven) {
    const VT824Identity id{0x46d, 0xc52b, 0x4082, std::string("USB")};
    // An absent field must leave its key out of the message; sending it as zero would read as a
    // real value.
    const VT824Identity partial{0x46d, std::nullopt, std::nullopt, std::nullopt};
    const Dictionary identity{{"VID", 0x46d}, {"PID", 0xc52b}, {"MID", 0x4082}, {"Transport", "USB"}};
    auto with = [&](Dictionary extra) {
        Dictionary d = identity;
        d.merge(extra);
        return d;
    };
    const std::string pane = kQV724paneBundleIdentifier, agent = kQV724agentBundleIdentifier;
    // The whole dictionary is compared, so a key too many fails just as a missing one does. The
    // object is the sender's bundle identifier, which is separate from the Receiver key inside the
    // dictionary.
    struct Case {
        const char* what;
        std::function<bool()> send;
        std::string object;
        Dictionary info;
    };
    // False is still a value: "Disabled" and "DisableAccl" go out as false, whereas an empty Value
    // or an absent optional drops its key. Sensitivity and tracking speed travel as the text they
    // were given, not as numbers.
    const Case cases[] = {
        {"device action", [&] { return QV724postDeviceActionNotification(id); }, pane,
         with({{"Receiver", agent}, {"Command", "Device Action Cmd"}})},
        {"device action activate", [&] { return QV724postDeviceActionActivateNotification(id, true); }, pane,
         with({{"Receiver", agent}, {"Command", "Device Action Activate Cmd"}, {"Disabled", true}})},
        {"change setting application, no device and no application",
         [&] { return QV724postChangeSettingAppNotification({}, std::nullopt); },
         pane,
         {{"Receiver", agent}, {"Command", "Change Setting Application Cmd"}}},
        {"change setting application",
         [&] { return QV724postChangeSettingAppNotification(partial, std::string("safari")); },
         pane,
         {{"Receiver", agent},
          {"Command", "Change Setting Application Cmd"},
          {"VID", 0x46d},
          {"Application Matching Key", "safari"}}},
        {"cursor speed, no receiver",
         [&] { return VT824postCursorSpeedNotification(id, pane, Value("800"), Value("0.6875"), Value(false)); }, pane,
         with({{"Command", "Cursor Speed Cmd"},
               {"Sensitivity", "800"},
               {"TrackingSpeed", "0.6875"},
               {"DisableAccl", false}})},
        {"cursor speed without stored values",
         [&] { return VT824postCursorSpeedNotification(id, "other.sender", {}, {}, {}); }, "other.sender",
         with({{"Command", "Cursor Speed Cmd"}})},
        {"cursor speed activate", [&] { return VT824postCursorSpeedActivateNotification(id, pane, false); }, pane,
         with({{"Command", "Cursor Speed Activate Cmd"}, {"Disabled", false}})},
        {"snapping as the pane sends it",
         [&] { return VT824postAutoCursorSnappingNotification(agent, pane); },
         pane,
         {{"Receiver", agent}, {"Command", "Auto Cursor Snapping Cmd"}}},
        {"accessibility warning",
         [&] { return VT824postAXWarningNotification(agent, pane); },
         pane,
         {{"Receiver", agent}, {"Command", "Accessibility Warning Cmd"}}},
        {"upload, sibling's pair",
         [&] {
             // Both ends are arguments here, so the same sender can serve another agent and pane
             // than the two named by the constants.
             return VT824postUploadCursorSpeedNotification(std::string("vantorel.Driftel.tarn"),
                                                           "vantorel.Driftel.prefpane");
         },
         "vantorel.Driftel.prefpane",
         {{"Receiver", "vantorel.Driftel.tarn"}, {"Command", "Upload Cursor Speed Cmd"}}},
    };
    for (const auto& c : cases) {
        center.clearRecords();
        ASSERT_TRUE(c.send()) << c.what;
        EXPECT_EQ(center.posts().back().object, c.object) << c.what;
        EXPECT_EQ(lastPost(), c.info) << c.what;
    }
    // A refusal by the transport must come back to the caller as false.
    center.setPostFails(true);
    EXPECT_FALSE(QV724postDeviceActionNotification(id));
}

TEST_F(CommandChannel, AgentHearsItsOwnUsersKnownCommandsReadWithTypedAccessors) {
    listen();
    // Several fields hold a wrong type or an odd value at once. The command is still handed over,
    // and each bad field falls back on its own without spoiling the others.
    inject({{"Command", "Device Action Cmd"},
            {"VID", 0x46d},
            {"PID", "c52b"},
            {"MID", -1},
            {"Transport", 5},
            {"Receiver", ""},
            {"Disabled", true}},
           ownUid);
    inject({{"Command", "Device Action Cmd"}}, ownUid + 1);  // another user's process
    inject({{"Command", "Reload Everything Cmd"}}, ownUid);  // not one of the eight
    // A number in place of the command name is dropped like an unknown command.
    inject({{"Command", 7}}, ownUid);
    inject({{"Receiver", kQV724agentBundleIdentifier}}, ownUid);  // no command at all
    session.runtime().runPending();

    // Five were injected and only the first may pass. Stopping here also protects the access to
    // the first element.
    ASSERT_EQ(heard.size(), 1u);
    const VT824Command& c = heard[0];
    EXPECT_EQ(c.command, "Device Action Cmd");
    EXPECT_EQ(c.object, kQV724paneBundleIdentifier);
    EXPECT_EQ(c.vid, 0x46du);
    EXPECT_EQ(c.pid, 0u);           // text where a number belongs: absent
    EXPECT_EQ(c.mid, 0xFFFFFFFFu);  // read as unsigned 32-bit
    EXPECT_EQ(c.transport, "");
    EXPECT_EQ(c.senderUid, ownUid);
    // The full dictionary travels along with the parsed fields, so an observer can read keys such
    // as this one directly.
    EXPECT_EQ(c.userInfo.at("Disabled"), Value(true));

    // Removed: nothing more.
    VT824removeTARNNotification(registration);
    inject({{"Command", "Device Action Cmd"}}, ownUid);
    session.runtime().runPending();
    EXPECT_EQ(heard.size(), 1u);
    // The 99 shows that a refused registration overwrites the caller's variable with 0, leaving no
    // stale number behind.
    VT824Registration none = 99;
    EXPECT_EQ(VT824registerTARNNotification(nullptr, &none), 8240016);
    EXPECT_EQ(none, 0u);
}

TEST_F(CommandChannel, ReceiverDecidesWhichAgentActs) {
    struct Case {
        // No value means the key is missing altogether, which is a different message from one
        // whose key holds empty text, though both are meant for any agent.
        std::optional<Value> receiver;
        bool forUs;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {Value(""), true},
        {Value(kQV724agentBundleIdentifier), true},
        {Value("vantorel.Driftel.tarn"), false},
        {Value(12), true},  // not text: as if absent
    };
    listen();
    for (const auto& c : cases) {
        Dictionary info{{"Command", "Cursor Speed Cmd"}};
        if (c.receiver) info["Receiver"] = *c.receiver;
        inject(info, ownUid);
    }
    session.runtime().runPending();
    // All five arrive, including the one addressed to another agent. The receiver is not filtered
    // on delivery; an observer has to ask isFor() before it acts.
    ASSERT_EQ(heard.size(), std::size(cases));
    for (size_t i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard[i].isFor(kQV724agentBundleIdentifier), cases[i].forUs) << i;
}

TEST_F(CommandChannel, QueryOutcomes) {
    const std::string agent = kQV724agentBundleIdentifier;
    // Emptied here so that the check at the end sees only errors pushed by this test.
    VT810takeErrorBuf();
    // Nobody serves the name.
    bool answer = true;
    // The status call tells failures apart by code, while the yes-or-no call below turns any of
    // the failures tried here into false.
    EXPECT_EQ(VT816sendAppleEvent(agent, kVT816axapiEnabledRequest, &answer), 8160052);
    EXPECT_FALSE(VT816axapiEnabledAppleEvent(agent));

    // The handler captures this by reference, so changing it later changes the agent's answer
    // without a new installation.
    bool trusted = true;
    std::vector<std::string> requests;
    // Returning nullopt means the handler has no answer to give. A caller waiting for one then
    // gets 8160109.
    ASSERT_TRUE(VT816installAppleEventHandler(agent, [&](const std::string& request) -> std::optional<bool> {
        requests.push_back(request);
        if (request != kVT816axapiEnabledRequest) return std::nullopt;
        return trusted;
    }));
    EXPECT_TRUE(VT816axapiEnabledAppleEvent(agent));
    trusted = false;
    EXPECT_FALSE(VT816axapiEnabledAppleEvent(agent));
    EXPECT_EQ(VT816sendAppleEvent(agent, "Something Else Req", &answer), 8160109);
    // With nowhere to put an answer, its absence is no error, yet the request still reaches the
    // handler.
    EXPECT_EQ(VT816sendAppleEvent(agent, "Something Else Req", nullptr), 0);  // no answer wanted
    // Two trust queries and two unknown requests got through; the first two calls of the test came
    // before the handler was installed.
    EXPECT_EQ(requests.size(), 4u);
    EXPECT_EQ(center.queries().back().timeout, kVT816replyTimeout);

    // A hung agent: the pane waits the time-out, then takes it as not trusted.
    trusted = true;
    center.setUnresponsive(agent, true);
    const double before = session.runtime().now();
    EXPECT_EQ(VT816sendAppleEvent(agent, kVT816axapiEnabledRequest, &answer), 8160084);
    // The wait passes on the virtual clock, so it can be compared with the time-out itself and
    // costs no real time.
    EXPECT_DOUBLE_EQ(session.runtime().now() - before, kVT816replyTimeout);
    // The handler would say yes at this point, so the false comes from the missing reply alone.
    EXPECT_FALSE(VT816axapiEnabledAppleEvent(agent));
    center.setUnresponsive(agent, false);

    // A query from another user's process gets no answer.
    center.setUid(ownUid + 1);
    // This is the same code as for a request the handler does not know, so the caller cannot tell
    // the two cases apart.
    EXPECT_EQ(VT816sendAppleEvent(agent, kVT816axapiEnabledRequest, &answer), 8160109);
    center.setUid(ownUid);

    VT816removeAppleEventHandler(agent);
    // After removal the name is unserved again, hence the code from the start of the test rather
    // than a time-out.
    EXPECT_EQ(VT816sendAppleEvent(agent, kVT816axapiEnabledRequest, &answer), 8160052);
    EXPECT_FALSE(VT810takeErrorBuf()[0].empty());  // the failures' system statuses were pushed
}

// Two connections to a private session bus: the pane's and the agent's.
class CommandChannelBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        // The bus reports the real user of the sending process, so the facts must carry the real
        // id too; otherwise the agent's check for its own user would drop the pane's commands.
        facts.setUser("tester", getuid(), getgid());
        // Both centers take a reference to this loop, so it has to exist first. The members are
        // declared in the same order, which makes the centers go before the loop on destruction.
        loop = std::make_unique<platform::PollRunLoop>(clock);
        agent = std::make_unique<platform::DbusDistributedCenter>(*loop);
        pane = std::make_unique<platform::DbusDistributedCenter>(*loop);
        ASSERT_TRUE(agent->connected() && pane->connected());
        use(*agent);
    }
    // The installed platform holds plain pointers to members of this fixture, so it has to be
    // withdrawn before they are destroyed.
    void TearDown() override { platform::uninstall(); }
    // The services find their center through the installed platform. One process plays both sides
    // by switching it: the agent's center is in place while registering, the pane's while posting.
    void use(platform::DistributedCenter& center) {
        platform::Platform p;
        p.clock = &clock;
        p.mainLoop = loop.get();
        p.facts = &facts;
        p.distributed = &center;
        platform::install(p);
    }
    // Turns the loop until done() or about 5 s of real time.
    template <class F>
    bool runUntil(F done) {
        // Nothing is delivered unless the loop turns. The condition is evaluated once more after
        // the last turn, so an arrival in that turn still counts.
        for (int i = 0; i < 100 && !done(); ++i) loop->runFor(0.05);
        return done();
    }

    platform::SystemClock clock;
    sim::Facts facts;
    std::unique_ptr<platform::PollRunLoop> loop;
    std::unique_ptr<platform::DbusDistributedCenter> agent, pane;
};

TEST_F(CommandChannelBus, PaneCommandReachesTheAgentsObserver) {
    std::vector<VT824Command> heard;
    VT824Registration r = 0;
    ASSERT_EQ(VT824registerTARNNotification([&](const VT824Command& c) { heard.push_back(c); }, &r), 0);
    use(*pane);
    // Tests of one bus run in parallel: this process's own transport tells
    // its commands apart.
    const std::string transport = "USB." + std::to_string(getpid());
    ASSERT_TRUE(QV724postChangeSettingAppNotification({0x46d, 0xc52b, 0, transport}, std::string("safari")));
    ASSERT_TRUE(VT824postTARNNotification(std::nullopt, std::string("No Such Cmd"), {}, kQV724paneBundleIdentifier));
    ASSERT_TRUE(QV724postDeviceActionNotification({0x46d, 0xc52b, 0, transport}));
    use(*agent);
    auto mine = [&] {
        size_t n = 0;
        for (auto& c : heard) n += c.transport == transport;
        return n;
    };
    ASSERT_TRUE(runUntil([&] { return mine() >= 2; }));
    std::vector<VT824Command> got;
    for (auto& c : heard)
        if (c.transport == transport) got.push_back(c);
    // The two commands must also arrive in the order they were posted.
    EXPECT_EQ(got[0].command, "Change Setting Application Cmd");
    EXPECT_EQ(got[0].applicationMatchingKey, "safari");
    EXPECT_EQ(got[0].pid, 0xc52bu);
    EXPECT_EQ(got[0].senderUid, getuid());
    EXPECT_EQ(got[1].command, "Device Action Cmd");
    EXPECT_TRUE(got[1].isFor(kQV724agentBundleIdentifier));
    // The observer refers to a local vector, so it must be removed before the test returns. The
    // agent's center is the installed one again by now, as it was at registration.
    VT824removeTARNNotification(r);
}

TEST_F(CommandChannelBus, PaneAsksTheAgentForItsTrust) {
    // The process id keeps tests running at the same time from claiming the same name on the bus.
    const std::string service = "vantorel.tarn.QuorvelChannel.t" + std::to_string(getpid());
    ASSERT_TRUE(VT816installAppleEventHandler(service, [](const std::string& request) -> std::optional<bool> {
        if (request == kVT816axapiEnabledRequest) return true;
        return std::nullopt;
    }));
    // The pane waits in its own thread with its own loop, as the pane's
    // process would, while the agent's loop answers.
    std::atomic<int> status{-1};
    std::atomic<bool> answer{false};
    std::thread paneThread([&] {
        platform::PollRunLoop paneLoop(clock);
        platform::DbusDistributedCenter paneCenter(paneLoop);
        // The center is asked directly because the service functions would use the installed
        // platform, which is the agent's here. Real time passes on this bus, so the time-out is
        // tripled to leave room for a slow machine.
        auto r = paneCenter.query(service, kVT816axapiEnabledRequest, kVT816replyTimeout * 3);
        // The answer is stored before the status because the main thread stops turning its loop as
        // soon as the status is no longer negative.
        answer = r.status == platform::QueryStatus::Answered && r.answer;
        status = static_cast<int>(r.status);
    });
    runUntil([&] { return status.load() >= 0; });
    // If the loop above gives up first, this still waits for the query to end. The thread uses
    // locals of this test, and destroying a thread that was not joined would terminate the
    // process.
    paneThread.join();
    EXPECT_EQ(status.load(), static_cast<int>(platform::QueryStatus::Answered));
    EXPECT_TRUE(answer.load());
    VT816removeAppleEventHandler(service);
}

}  // namespace
