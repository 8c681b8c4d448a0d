// Edits in the pane's store reaching the agent as commands: which edit yields
// which command, the 0.1 s delay that folds a burst into one command, the
// save that comes first, and what leaving the pane sends.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "prefpane/pane/agent_commands.h"
#include "services/command_channel.h"
#include "settings/lists_fixture.h"
#include "settings/snapping.h"
#include "sim/local_distributed.h"
#include "sim/runtime.h"

namespace {

using platform::Dictionary;
using platform::Value;

// The command is copied out of the dictionary for easy comparison and stays empty when a post
// carries none. The whole userInfo is kept beside it, so a test can also check that a key is
// absent.
struct Sent {
    std::string command;
    Dictionary userInfo;
};

// The fixture is its own AgentCommandsHost: the object under test asks it for the store, the
// current device and the selected application, and reports back through it. Tests steer the
// answers with commits, snappingList and selected, and read the effects from undoClears, abends
// and the posts of the simulated notification center.
class CommandsTest : public qvtest::ListsTest, public AgentCommandsHost {
protected:
    void SetUp() override {
        ListsTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the lines below could use a device that was never made.
        if (HasFatalFailure()) return;
        device->setValue("vid", 0x46d);
        device->setValue("pid", 0xc52b);
        device->setValue("mid", 0);
        device->setValue("transport", "USB");
        snapping = VT803snapping::insertSnappingAppWithObject(Dictionary{{"matchingKey", "Mail.app"}}, moc.get());
        ASSERT_TRUE(snapping);
        // The first existing favourite is used if the device has one. Otherwise five are inserted,
        // and front() is asked again because the earlier list was empty.
        cursorSpeed = device->cursorSpeeds().empty() ? nullptr : device->cursorSpeeds().front();
        if (!cursorSpeed) {
            device->insert5CursorSpeedsWithSens(400, 0.5);
            cursorSpeed = device->cursorSpeeds().front();
        }
        // Saving and flushing come before the observer is registered, so the objects built above
        // do not count as edits. Registering earlier could leave a command pending that the first
        // test would then receive.
        ASSERT_EQ(VT814saveMOC(moc.get()), 0);
        moc->processPendingChanges();
        selected = app;
        commands.registerMOCNotification();
        // Each test starts with no recorded posts, whatever building the fixture has sent.
        distributed().clearRecords();
    }
    // GoogleTest runs this even after a fatal failure in SetUp. It also runs after tests that have
    // already removed the notification or dropped the store, so the removal has to cope with being
    // called a second time and with a null context.
    void TearDown() override { commands.removeMOCNotification(); }

    // --- AgentCommandsHost
    VT814Context* managedObjectContext() const override { return moc.get(); }
    // From here on managedObjectContext() returns null, which is how the failed-save test sees
    // that the store was let go.
    void dropManagedObjectContext() override { moc.reset(); }
    VT802DeviceClass* currentDevice() const override { return device; }
    // With commits set to false the host refuses to end editing, which stops a sender before it
    // saves.
    bool commitEditing() override { return commits; }
    void removeAllUndoActions() override { ++undoClears; }
    bool isAppListFilterSnapping() const override { return snappingList; }
    VT803AppClass* selectedApplication() const override { return selected; }
    void abend(const platform::Error* error, int64_t code1, int64_t code2) override {
        // The error may be null and is then recorded with an empty description, so the entry still
        // counts and keeps both codes.
        abends.push_back({error ? error->description : "", code1, code2});
    }

    sim::LocalDistributedCenter& distributed() { return session.runtime().distributed(); }

    // The commands posted since the last call.
    std::vector<Sent> sent() {
        std::vector<Sent> out;
        for (const auto& p : distributed().posts()) {
            // Other notifications are skipped here, but clearRecords() below drops them too.
            // Reading is therefore destructive: a second call sees only what was posted in
            // between, and sentNames() consumes the posts in the same way.
            if (p.name != kVT824notificationName) continue;
            const std::string* c = platform::stringAt(p.userInfo, kVT824commandKey);
            out.push_back({c ? *c : "", p.userInfo});
        }
        distributed().clearRecords();
        return out;
    }
    std::vector<std::string> sentNames() {
        std::vector<std::string> names;
        for (const auto& s : sent()) names.push_back(s.command);
        return names;
    }
    // The edit, delivered as the end of an event pass delivers it, and the
    // delay after it.
    void edit(const std::function<void()>& change, double wait = kAgentCommandsDelay) {
        change();
        // This hands the changes to the observer without saving them, so a test can still find
        // them unsaved while the delay runs.
        moc->processPendingChanges();
        // Time is simulated, so nothing really waits. A wait shorter than kAgentCommandsDelay
        // returns with the command still pending.
        session.runtime().advance(wait);
    }

    struct Abend {
        std::string description;
        int64_t code1, code2;
    };
    AgentCommands commands{*this, kQV724paneBundleIdentifier};
    VT803AppClass* snapping = nullptr;
    VT803AppClass* selected = nullptr;
    VT805CursorSpeedClass* cursorSpeed = nullptr;
    bool commits = true;
    bool snappingList = false;
    int undoClears = 0;
    std::vector<Abend> abends;
};

TEST_F(CommandsTest, EachKindOfEditYieldsItsCommand) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> commands;
        // This is the expected number of removeAllUndoActions() calls. The command name alone does
        // not decide it: DPI levels and button count both yield kVT824deviceActionCmd, yet only
        // the first clears the undo stack.
        int undoClears;
    };
    // The cases share one store and run in this order. Deleting the application has to stay last,
    // because earlier cases rename app and add actions to it.
    const std::vector<Case> cases = {
        {"actions switched off",
         [this] { device->setValue("actionDisabled", true); },
         {kVT824deviceActionActivateCmd},
         1},
        {"DPI levels",
         [this] {
             device->setExpansionData(Value(Dictionary{{"a", 1}}), "dpiValues");
         },
         {kVT824deviceActionCmd},
         1},
        {"button count", [this] { device->setValue("buttonCount", 5); }, {kVT824deviceActionCmd}, 0},
        {"device name only", [this] { device->setValue("name", "Renamed"); }, {}, 0},
        {"application name only", [this] { app->setValue("name", "Browser"); }, {}, 0},
        {"snapping record's name only", [this] { snapping->setValue("name", "Post"); }, {}, 0},
        {"snapping target",
         [this] { snapping->setValue("snapping", VT803snapping::kCloseButton); },
         {kVT824autoCursorSnappingCmd},
         0},
        {"new snapping record with its own target",
         [this] {
             // The record is inserted and given its target within one pass, so a single command is
             // expected for both steps. A record whose name alone changes yields none, as the case
             // further up shows.
             auto* r = VT803snapping::insertSnappingAppWithObject(Dictionary{{"matchingKey", "Notes.app"}}, moc.get());
             r->setValue("snapping", VT803snapping::kDock);
         },
         {kVT824autoCursorSnappingCmd},
         0},
        {"rows filled into the default application", [this] { def->insertActionWithButton(4, "", 0); }, {}, 0},
        {"an action of an application", [this] { add(app, 2, "", 0, func("No Action")); }, {kVT824deviceActionCmd}, 0},
        {"cursor speed's title", [this] { cursorSpeed->setValue("title", "Fast"); }, {}, 0},
        {"cursor speed's sensitivity",
         [this] { cursorSpeed->setValue("sensitivity", "800"); },
         {kVT824cursorSpeedCmd},
         0},
        // The agent keeps what it has until the click is back.
        {"an application without a plain Primary Click", [this] { add(app, 1, "", 0, func("No Action")); }, {}, 0},
        {"application deleted", [this] { moc->deleteObject(app); }, {kVT824deviceActionCmd}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        undoClears = 0;
        edit(c.change);
        EXPECT_EQ(sentNames(), c.commands);
        EXPECT_EQ(undoClears, c.undoClears);
        // This is checked for the cases without a command as well: a mere rename is still saved
        // after the delay, though the agent hears nothing of it.
        EXPECT_FALSE(moc->hasChanges()) << "the delayed save ran";
        // Should a case have left something unsaved, it is discarded here. The save and the
        // clearing after it keep its changes and posts out of the next case.
        moc->rollback();
        ASSERT_EQ(VT814saveMOC(moc.get()), 0);
        distributed().clearRecords();
    }
}

TEST_F(CommandsTest, CommandsCarryTheEditedObject) {
    edit([&] { device->setValue("actionDisabled", true); });
    auto s = sent();
    ASSERT_EQ(s.size(), 1u);
    // Device commands name the agent as receiver, while the cursor speed command below has no
    // receiver key at all. Presence and absence are both part of what is checked.
    EXPECT_EQ(s[0].userInfo.at(kVT824receiverKey), Value(kQV724agentBundleIdentifier));
    EXPECT_EQ(s[0].userInfo.at(kVT824disabledKey), Value(true));
    EXPECT_EQ(s[0].userInfo.at(kVT824vidKey), device->value("vid"));

    edit([&] { cursorSpeed->setValue("trackingSpeed", "1.5"); });
    s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].userInfo.count(kVT824receiverKey), 0u) << "every agent considers cursor speeds";
    EXPECT_EQ(s[0].userInfo.at(kVT824trackingSpeedKey), Value("1.5"));
}

// A deleted device takes its applications and actions along; the agent
// hears one command without an identity, and nothing of the rest.
TEST_F(CommandsTest, DeletingADeviceSendsOneCommandWithoutIdentity) {
    edit([&] {
        // Alone this edit would yield a cursor speed command. Made in the same pass as the
        // deletion of its device, it must not add a second one.
        cursorSpeed->setValue("sensitivity", "100");
        moc->deleteObject(device);
    });
    auto s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].command, kVT824deviceActionCmd);
    EXPECT_EQ(s[0].userInfo.count(kVT824vidKey), 0u);
    EXPECT_EQ(undoClears, 0);
}

TEST_F(CommandsTest, ABurstOfEditsYieldsOneCommandAfterTheLast) {
    // Each pause of 0.05 s is shorter than the 0.1 s delay, and every edit starts the delay anew,
    // so half a second passes without a command. The last value written is 400 + 9 = 409.
    for (int i = 0; i < 10; ++i) edit([&] { cursorSpeed->setValue("sensitivity", std::to_string(400 + i)); }, 0.05);
    EXPECT_TRUE(sent().empty());
    // 0.05 s have passed since the last edit. Adding 0.04 gives 0.09, still too early, and 0.02
    // more gives 0.11, past the delay.
    session.runtime().advance(0.04);
    EXPECT_TRUE(sent().empty());
    session.runtime().advance(0.02);
    auto s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].userInfo.at(kVT824sensitivityKey), Value("409"));

    // Two favourites are two objects: a command each.
    VT805CursorSpeedClass* other = device->cursorSpeeds().at(1);
    edit(
        [&] {
            // With a wait of 0 both commands are still pending when the other favourite is edited
            // again. Its two edits fold into one command and the first favourite keeps its own, so
            // two are sent and not three.
            cursorSpeed->setValue("sensitivity", "10");
            other->setValue("sensitivity", "20");
        },
        0);
    edit([&] { other->setValue("sensitivity", "30"); });
    EXPECT_EQ(sentNames().size(), 2u);
}

TEST_F(CommandsTest, ARefusedCommitDropsTheCommandUntilTheNextChange) {
    commits = false;
    // The full delay passes here, so the delayed step does run; it is the refused commit that
    // keeps it from saving and sending.
    edit([&] { device->setValue("buttonCount", 6); });
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(moc->hasChanges()) << "the edit stays pending";
    commits = true;
    // A changed name yields no command by itself, as the table of edits shows, so the one expected
    // here can only come from the button count.
    edit([&] { device->setValue("name", "Other"); });
    EXPECT_EQ(sentNames(), (std::vector<std::string>{kVT824deviceActionCmd}))
        << "the pending buttonCount still counts as changed since the save";
    EXPECT_FALSE(moc->hasChanges());
}

TEST_F(CommandsTest, AnUndoReachesTheAgent) {
    const Value before = device->value("buttonCount");
    edit([&] { device->setValue("buttonCount", 8); });
    // Reading the names also takes the first command out of the records, so the count of one
    // further down belongs to the undo alone.
    EXPECT_EQ(sentNames().size(), 1u);
    ASSERT_TRUE(moc->undo());
    EXPECT_EQ(device->value("buttonCount"), before);
    session.runtime().advance(kAgentCommandsDelay);
    auto s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].command, kVT824deviceActionCmd);
    EXPECT_EQ(s[0].userInfo.at(kVT824pidKey), device->value("pid"));
}

// The pane is left before the delay is over: the edit is saved on the way
// out and the agent hears of it then, not never.
TEST_F(CommandsTest, LeavingThePaneSendsWhatIsPending) {
    edit([&] { cursorSpeed->setValue("sensitivity", "123"); }, 0.05);
    // Only 0.06 s have passed since the first edit, so both commands are still waiting when the
    // pane is left.
    edit([&] { snapping->setValue("snapping", VT803snapping::kDock); }, 0.01);
    ASSERT_TRUE(sent().empty());
    ASSERT_EQ(VT814saveMOC(moc.get()), 0);  // what leaving does first
    commands.removeMOCNotification();
    // Pending commands go out at once and in the order of the edits: cursor speed first, snapping
    // second.
    EXPECT_EQ(sentNames(), (std::vector<std::string>{kVT824cursorSpeedCmd, kVT824autoCursorSnappingCmd}));
    // A whole second is ten times the delay, so a timer that had survived the removal would show
    // up as a duplicate command.
    session.runtime().advance(1.0);
    EXPECT_TRUE(sent().empty());
    edit([&] { device->setValue("buttonCount", 3); });
    EXPECT_TRUE(sent().empty()) << "no longer observing";
}

TEST_F(CommandsTest, TheEditedApplicationFollowsThePointer) {
    commands.mouseEnteredDevicePicture();
    commands.mouseExitedDevicePicture();
    selected = def;
    commands.mouseExitedDevicePicture();
    snappingList = true;
    commands.mouseExitedDevicePicture();  // the snapping records are no application of the device
    selected = nullptr;
    snappingList = false;
    commands.mouseExitedDevicePicture();
    // Five calls were made but only three commands are expected: the exit with the snapping list
    // showing and the one with no selected application send nothing.
    auto s = sent();
    ASSERT_EQ(s.size(), 3u);
    for (const auto& one : s) EXPECT_EQ(one.command, kVT824changeSettingApplicationCmd);
    EXPECT_EQ(s[0].userInfo.at(kVT824applicationMatchingKeyKey), Value(kAgentCommandsSystemApplication));
    EXPECT_EQ(s[1].userInfo.at(kVT824applicationMatchingKeyKey), Value(app->matchingKey()));
    EXPECT_EQ(s[2].userInfo.count(kVT824applicationMatchingKeyKey), 0u) << "the default application";
    EXPECT_EQ(s[2].userInfo.at(kVT824vidKey), device->value("vid"));
}

TEST_F(CommandsTest, SendersSaveFirstAndSendNothingWhenRefused) {
    commits = false;
    commands.changeCursorSpeedDisabled();
    commands.deviceActionActivate(device);
    commands.changeSnapping();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(undoClears, 0);

    commits = true;
    // The value is set without edit(), and no time is advanced before the posts are read. The
    // command and the save checked below therefore come from the direct call, not from the delayed
    // path.
    device->setValue("cursorSpeedDisabled", true);
    commands.changeCursorSpeedDisabled();
    auto s = sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].command, kVT824cursorSpeedActivateCmd);
    EXPECT_EQ(s[0].userInfo.at(kVT824disabledKey), Value(true));
    EXPECT_EQ(undoClears, 1);
    EXPECT_FALSE(moc->hasChanges());
}

TEST_F(CommandsTest, PurgeDeletesOrphanAndPurgeableActions) {
    VT804ActionClass* initial = def->insertActionWithButton(8, "", 0);  // holds its initial function
    // This action has a chosen function and an application, so it must survive. It shows that the
    // purge does not simply empty the table.
    VT804ActionClass* kept = add(app, 4, "", 0, func("No Action"));
    VT804ActionClass* orphan = add(app, 16, "", 0, func("No Action"));
    // Cutting the link to its application is all that sets this action apart from the kept one.
    orphan->setObject("application", nullptr);
    commands.cleanupMOC();
    // Either sign is accepted, a deletion mark or a missing context, so the check does not depend
    // on how far the deletion has gone.
    auto gone = [](const platform::store::Object* o) { return o->isDeleted() || !o->context(); };
    EXPECT_TRUE(gone(initial));
    EXPECT_TRUE(gone(orphan));
    EXPECT_FALSE(gone(kept));
}

TEST_F(CommandsTest, AFailedSaveIsFatalAndLetsGoOfTheStore) {
    const auto file = moc->path();
    std::filesystem::remove(file);
    // A directory now occupies the path of the store file, which makes the next save fail.
    std::filesystem::create_directory(file);  // no store can be written there
    device->setValue("buttonCount", 4);
    commands.changeDeviceAction(device);
    ASSERT_EQ(abends.size(), 1u);
    EXPECT_EQ(abends[0].code2, kAgentCommandsSaveFailed);
    // The first code only has to be nonzero, as it comes from the failed save itself, while the
    // second names the place that gave up.
    EXPECT_NE(abends[0].code1, 0);
    EXPECT_EQ(moc, nullptr);
    EXPECT_TRUE(sent().empty());
}

}  // namespace
