// The pane's life cycle: the order of set-up, showing, leaving and tear-down,
// the error view, the fatal ends, and the real pane on a cold start in a
// fresh home.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "platform/foundation/bundle.h"
#include "platform/foundation/defaults.h"
#include "platform/platform.h"
#include "platform/runtime/run_loop.h"
#include "prefpane/pane/life_cycle.h"
#include "prefpane/pane/pane.h"
#include "prefpane/qt_application.h"
#include "services/errors.h"
#include "settings/device_settings.h"
#include "settings/snapping.h"
#include "settings/store.h"
#include "settings/user_info.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/system.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace {

using Calls = std::vector<std::string>;

// Records every step; a test sets the statuses that make a step fail.
class RecordingSteps final : public PaneLifeCycleSteps {
public:
    // Each recorded step in the order it was called. Tests compare the whole list, so an extra or
    // moved step fails as well as a missing one.
    Calls calls;
    // While set, the settings cannot be shown and the life cycle takes the error view.
    std::optional<std::string> message;
    // Stands for the open store: openStore sets it unless the opening carries a code,
    // dropSelectedState clears it.
    bool store = false;
    // False plays an edit that cannot be committed, which keeps the pane where it is.
    bool committed = true;
    std::map<std::string, int> failing;  // step -> status
    StoreOpening opening;
    PaneStepResult saving;
    // The arguments of one fatal end. Of the error only its presence is kept, since the pointer
    // need not outlive the call.
    struct Abend {
        bool withError = false;
        int64_t code1 = 0;
        int64_t code2 = 0;
    };
    std::vector<Abend> abends;

    // Like hasStore, a plain question that is not recorded, so the expected lists do not depend on
    // how often it is asked.
    std::optional<std::string> errorWindowMessage() override { return message; }
    void openLogViewer() override { record("openLogViewer"); }
    void setMainBundle() override { record("setMainBundle"); }
    void quitTARN() override { record("quitTARN"); }
    void prepareLibrary() override { record("prepareLibrary"); }
    void initRecommendedWindowClass() override { record("initRecommendedWindowClass"); }
    bool hasStore() override { return store; }
    StoreOpening openStore() override {
        record("openStore");
        // A failed opening leaves the store absent, so a later hasStore gives the same picture as
        // a real failure.
        if (opening.code == 0) store = true;
        return opening;
    }
    void installLoginNotify() override { record("installLoginNotify"); }
    // This step reports success as a bool and not as a status, so an entry in failing turns into
    // false whatever its number.
    bool createDeviceList() override { return record("createDeviceList") == 0; }
    void installScreenLockedNotify() override { record("installScreenLockedNotify"); }
    void findPreviousPrefsFile() override { record("findPreviousPrefsFile"); }
    int installDeviceNotify() override { return record("installDeviceNotify"); }
    int loadDeviceList() override { return record("loadDeviceList"); }
    int setupAppList() override { return record("setupAppList"); }
    void setupActionList() override { record("setupActionList"); }
    int registerBindingObserver() override { return record("registerBindingObserver"); }
    void registerModKeyEventMonitor() override { record("registerModKeyEventMonitor"); }
    void registerMOCNotification() override { record("registerMOCNotification"); }
    void removeAllUndoActions() override { record("removeAllUndoActions"); }
    int registerUndoNotification() override { return record("registerUndoNotification"); }
    int launchTARN() override { return record("launchTARN"); }
    void addTrackingAreas() override { record("addTrackingAreas"); }
    void setMainWindow() override { record("setMainWindow"); }
    void restoreDeviceListSelection() override { record("restoreDeviceListSelection"); }
    void queryAgentAccessibility() override { record("queryAgentAccessibility"); }
    void scheduleUpdateOffer() override { record("scheduleUpdateOffer"); }
    void showFindMyCursorWarning() override { record("showFindMyCursorWarning"); }
    bool commitEditing() override {
        record("commitEditing");
        return committed;
    }
    void saveDeviceListSelection() override { record("saveDeviceListSelection"); }
    void cleanupMOC() override { record("cleanupMOC"); }
    PaneStepResult saveStore() override {
        record("saveStore");
        return saving;
    }
    void orderOutWindows() override { record("orderOutWindows"); }
    void removeMOCNotification() override { record("removeMOCNotification"); }
    void removeModKeyEventMonitor() override { record("removeModKeyEventMonitor"); }
    void removeBindingObserver() override { record("removeBindingObserver"); }
    void closeRecommendedWindow() override { record("closeRecommendedWindow"); }
    void removeUndoNotification() override { record("removeUndoNotification"); }
    void stopDeviceList() override { record("stopDeviceList"); }
    void removeDeviceNotify() override { record("removeDeviceNotify"); }
    void removeLoginNotify() override { record("removeLoginNotify"); }
    void removeScreenLockedNotify() override { record("removeScreenLockedNotify"); }
    void dropSelectedState() override {
        record("dropSelectedState");
        store = false;
    }
    void changeSettingApplicationToNone() override { record("changeSettingApplicationToNone"); }
    void closeLogViewer() override { record("closeLogViewer"); }
    // This returns, whereas the real fatal end does not, so the life cycle must stop by itself
    // after calling it. It is kept out of calls, which leaves the failed step as the last one
    // there.
    void abend(const platform::Error* error, int64_t code1, int64_t code2) override {
        abends.push_back({error != nullptr, code1, code2});
    }

private:
    int record(const std::string& step) {
        // Recorded before the status is looked up, so a step that fails still appears in the list.
        // A step without an entry succeeds with 0.
        calls.push_back(step);
        auto it = failing.find(step);
        return it == failing.end() ? 0 : it->second;
    }
};

// The store is opened before the lists that are loaded from it. The undo stacks are emptied just
// before the undo notification is registered, so mirroring starts from nothing. quitTARN is absent
// because it belongs to the error view.
const Calls kSetUp = {"openLogViewer",
                      "setMainBundle",
                      "prepareLibrary",
                      "initRecommendedWindowClass",
                      "openStore",
                      "installLoginNotify",
                      "createDeviceList",
                      "installScreenLockedNotify",
                      "findPreviousPrefsFile",
                      "installDeviceNotify",
                      "loadDeviceList",
                      "setupAppList",
                      "setupActionList",
                      "registerBindingObserver",
                      "registerModKeyEventMonitor",
                      "registerMOCNotification",
                      "removeAllUndoActions",
                      "registerUndoNotification",
                      "launchTARN",
                      "addTrackingAreas"};

// The application is dropped with the other state before the agent hears
// that none is edited, so the agent is told "no device, no application".
const Calls kTearDown = {"orderOutWindows",
                         "removeMOCNotification",
                         "removeModKeyEventMonitor",
                         "removeBindingObserver",
                         "closeRecommendedWindow",
                         "removeUndoNotification",
                         "removeAllUndoActions",
                         "stopDeviceList",
                         "removeDeviceNotify",
                         "removeLoginNotify",
                         "removeScreenLockedNotify",
                         "dropSelectedState",
                         "changeSettingApplicationToNone",
                         "closeLogViewer"};

class LifeCycleOrder : public ::testing::Test {
protected:
    // The error buffer is shared by the process, so what an earlier test left is taken out first;
    // a leftover could otherwise be read as the first entry of this test.
    void SetUp() override { VT810takeErrorBuf(); }
    // Declared before the life cycle, which is built on it and must not outlive it.
    RecordingSteps steps;
    PaneLifeCycle life{steps};
};

TEST_F(LifeCycleOrder, ColdStartSetsUpShowsLeavesAndTearsDownInOrder) {
    EXPECT_EQ(life.chooseMode(), PaneLifeCycle::Mode::Settings);
    life.willSelect();
    EXPECT_EQ(steps.calls, kSetUp);
    EXPECT_TRUE(life.isSetUp());

    steps.calls.clear();
    life.didSelect();
    EXPECT_EQ(steps.calls, (Calls{"setMainWindow", "restoreDeviceListSelection", "queryAgentAccessibility",
                                  "scheduleUpdateOffer", "showFindMyCursorWarning"}));

    steps.calls.clear();
    EXPECT_TRUE(life.shouldUnselect());
    // The commit comes before the save, and the save is last. Nothing is torn down yet, because
    // leaving can still be refused at this point.
    EXPECT_EQ(steps.calls, (Calls{"commitEditing", "saveDeviceListSelection", "cleanupMOC", "saveStore"}));

    steps.calls.clear();
    life.willUnselect();
    EXPECT_EQ(steps.calls, kTearDown);
    EXPECT_TRUE(steps.abends.empty());
}

TEST_F(LifeCycleOrder, SecondSelectionOpensTheStoreAgainAndTearDownRunsOnce) {
    life.willSelect();
    life.willUnselect();
    steps.calls.clear();
    // Nothing is set up any more, so a repeated call must not remove observers or stop lists a
    // second time.
    life.willUnselect();
    EXPECT_TRUE(steps.calls.empty());

    life.willSelect();
    // The full list includes openStore again: the tear-down dropped the store, so the second
    // selection has none to reuse.
    EXPECT_EQ(steps.calls, kSetUp);
}

TEST_F(LifeCycleOrder, AnOpenStoreIsKeptAcrossSelections) {
    steps.store = true;
    life.willSelect();
    // Only the opening is skipped. The check counts that one name and leaves the rest of the
    // set-up to the other tests.
    EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "openStore"), 0);
}

TEST_F(LifeCycleOrder, ErrorViewQuitsTheAgentSetsUpNothingAndTearsDownNothing) {
    steps.message = "Please upgrade Driftel to the latest version.";
    EXPECT_EQ(life.chooseMode(), PaneLifeCycle::Mode::Error);
    // The view was chosen once: a message that goes away later keeps it.
    steps.message.reset();
    EXPECT_EQ(life.chooseMode(), PaneLifeCycle::Mode::Error);

    steps.message = "Please upgrade Driftel to the latest version.";
    life.willSelect();
    // The error path shares the first two steps with the normal set-up, then quits the agent and
    // stops before the library or the store is touched.
    EXPECT_EQ(steps.calls, (Calls{"openLogViewer", "setMainBundle", "quitTARN"}));
    EXPECT_FALSE(life.isSetUp());

    steps.calls.clear();
    life.didSelect();
    // The same number of steps as in the settings view; here only the count is checked, not the
    // names.
    EXPECT_EQ(steps.calls.size(), 5u);  // shown in both modes

    steps.calls.clear();
    // The store was never opened, so there is no edit to commit and nothing to save, and no step
    // is recorded.
    EXPECT_TRUE(life.shouldUnselect());  // no store: leave at once
    life.willUnselect();
    EXPECT_TRUE(steps.calls.empty());
}

TEST_F(LifeCycleOrder, AMessageAppearingWhileShownStillTearsDownWhatWasSetUp) {
    life.willSelect();
    steps.message = "The settings file format has been changed.";
    steps.calls.clear();
    life.willUnselect();
    // The tear-down goes by what was set up and not by the message of the moment. Otherwise the
    // observers and notifications of a running pane would be left registered.
    EXPECT_EQ(steps.calls, kTearDown);
}

TEST_F(LifeCycleOrder, AFailingStepEndsFatallyWithItsCodeAndTheCalleesStatus) {
    struct Case {
        std::string step;
        int code;
    };
    const Case cases[] = {{"installDeviceNotify", kPaneFatalDeviceNotify},
                          {"loadDeviceList", kPaneFatalLoadDeviceList},
                          {"setupAppList", kPaneFatalAppList},
                          {"registerBindingObserver", kPaneFatalBindingObserver},
                          {"registerUndoNotification", kPaneFatalUndoBridge},
                          {"launchTARN", kPaneFatalLaunchAgent}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // A fresh recorder and life cycle for every case, so neither the set-up state nor a
        // failure carries over to the next step.
        RecordingSteps s;
        // Any status other than 0 makes the step fail. This one is easy to find again in the error
        // buffer, where it reads "812.0038": the last four digits stand behind the point.
        s.failing[c.step] = 8120038;
        PaneLifeCycle l{s};
        l.willSelect();
        ASSERT_EQ(s.abends.size(), 1u);
        EXPECT_EQ(s.abends[0].code1, c.code);
        // The step gives a status but no error object. The code that names the step therefore
        // comes first, and the second value says that there is no error.
        EXPECT_EQ(s.abends[0].code2, kPaneFatalWithoutError);
        EXPECT_EQ(s.calls.back(), c.step);  // nothing after the failed step
        // The callee's status is not passed to the fatal end; it goes into the error buffer, where
        // it is the first entry.
        EXPECT_EQ(VT810takeErrorBuf()[0], "812.0038");
    }

    RecordingSteps noList;
    // The step answers only yes or no, so 1 is never seen outside the recorder and just the pane's
    // own code is checked.
    noList.failing["createDeviceList"] = 1;
    PaneLifeCycle l{noList};
    l.willSelect();
    ASSERT_EQ(noList.abends.size(), 1u);
    EXPECT_EQ(noList.abends[0].code1, kPaneFatalDeviceList);
}

TEST_F(LifeCycleOrder, StoreFailuresEndFatallyWithTheirCodes) {
    steps.opening.result.status = 8140301;
    steps.opening.result.error = platform::Error{"NSCocoaErrorDomain", 259, "damaged", {}, nullptr, {}};
    // A code other than 0 is what marks the opening as failed; the status and the error only
    // describe the failure.
    steps.opening.code = kPaneFatalOpenStore;
    life.willSelect();
    ASSERT_EQ(steps.abends.size(), 1u);
    EXPECT_TRUE(steps.abends[0].withError);
    // With an error at hand the order is the other way round from a failed step: the callee's
    // status comes first and the pane's code second.
    EXPECT_EQ(steps.abends[0].code1, 8140301);
    EXPECT_EQ(steps.abends[0].code2, kPaneFatalOpenStore);
    EXPECT_EQ(steps.calls.back(), "openStore");

    RecordingSteps noUser;
    // A code without an error or a status, as when the store opens but a record in it cannot be
    // had. The pane's code then moves to the first place.
    noUser.opening.code = kPaneFatalUserInfo;
    PaneLifeCycle l{noUser};
    l.willSelect();
    ASSERT_EQ(noUser.abends.size(), 1u);
    EXPECT_EQ(noUser.abends[0].code1, kPaneFatalUserInfo);
    EXPECT_EQ(noUser.abends[0].code2, kPaneFatalWithoutError);
}

TEST_F(LifeCycleOrder, LeavingStaysWhenAnEditCannotBeCommittedAndEndsFatallyWhenTheSaveFails) {
    life.willSelect();
    steps.committed = false;
    steps.calls.clear();
    // A refused commit is no failure: the pane stays, nothing is saved and no fatal end is
    // recorded.
    EXPECT_FALSE(life.shouldUnselect());
    EXPECT_EQ(steps.calls, (Calls{"commitEditing"}));

    steps.committed = true;
    // With the commit accepted the same life cycle gets as far as the save. The status 8140412
    // comes first in the fatal end, and the answer is still false, so the pane is not left with
    // unsaved data.
    steps.saving.status = 8140412;
    EXPECT_FALSE(life.shouldUnselect());
    ASSERT_EQ(steps.abends.size(), 1u);
    EXPECT_EQ(steps.abends[0].code1, 8140412);
    EXPECT_EQ(steps.abends[0].code2, kPaneFatalSaveOnLeave);
}

// ---- The real pane in a fresh home

class PaneLifeCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = qvtest::makeModelBundle(dir.path(), true, kPaneBundleIdentifier);
        // The tests dereference the bundle without a check; a fatal failure here keeps their
        // bodies from running.
        ASSERT_TRUE(bundle);
        VT810takeErrorBuf();
    }

    std::filesystem::path storeFile() const {
        // The place where the pane itself puts its store, below the temporary home, so the file's
        // presence shows whether a save took place.
        return home.dataHome() / kVT814sharedFolderName / kVT814defaultStoreName;
    }

    void installSibling(const char* version) {
        // Written below the data home's pane folder, where the pane finds its sibling. The version
        // is stored as text, as the test gives it.
        qvtest::writeBundle(home.dataHome() / "PreferencePanes" / "Driftel.prefPane",
                            {{"CFBundleIdentifier", platform::Value("vantorel.prefpane.Driftel")},
                             {"CFBundleVersion", platform::Value(version)}});
    }

    // Runs a step of the pane; a fatal end fails the test with its alert.
    template <class Step>
    void run(Step step) {
        try {
            // In the simulation the end of the process arrives as an exception, so a fatal end can
            // be reported here and the test goes on to its next line.
            step();
        } catch (const sim::ProcessEnded&) {
            // The last alert is the one that belongs to the fatal end, and its recovery suggestion
            // carries the error stack. An end without an alert, or with one that has no error, is
            // reported as such.
            auto shown = session.system().alerts().shown();
            ADD_FAILURE() << "fatal end: "
                          << (shown.empty() || !shown.back().error ? std::string("no alert")
                                                                   : shown.back().error->recoverySuggestion);
        }
    }

    qvtest::TempHome home;
    qvtest::TempDir dir{"pane"};
    // Needs the directory above it and must be in place before the session below is built. Members
    // are destroyed in reverse, so the session is gone before the variable and the directories
    // are.
    qvtest::ScopedEnv local{"QV_LOCAL_DOMAIN", dir.path().c_str()};
    sim::Session session;
    std::optional<platform::Bundle> bundle;
};

TEST_F(PaneLifeCycleTest, ColdStartCreatesTheRecordsAndLeavingSavesThemToANewStoreFile) {
    // A fresh home has no scroll direction. It is set before the pane is selected, and the natural
    // direction checked further down comes from it.
    platform::defaults::set("com.apple.swipescrolldirection", platform::Value(true), platform::kAnyApplication);
    vantorel_Quorvel_prefpane pane(&*bundle);
    EXPECT_EQ(pane.mainNibName(), kPaneMainNibName);
    run([&] { pane.willSelect(); });
    ASSERT_TRUE(pane.managedObjectContext);
    EXPECT_NE(pane.userInfo, nullptr);
    EXPECT_NE(VT803snapping::fetchDefSnappingApp(pane.managedObjectContext.get()), nullptr);
    EXPECT_EQ(pane.mainBundle, &*bundle);
    EXPECT_TRUE(QV702isNaturalDirection());
    // The records exist only in the context so far; set-up alone writes no store file.
    EXPECT_FALSE(std::filesystem::exists(storeFile()));

    run([&] { pane.didSelect(); });
    // The update offer is considered 0.3 s after the pane is shown.
    const platform::PerformKey offer{&pane, "showUpdateWindow", {}};
    EXPECT_TRUE(platform::mainLoop().hasPendingPerform(offer));
    // Moves the simulated clock and runs what falls due, so the test itself does not wait.
    session.runtime().advance(kPaneUpdateOfferDelay);
    EXPECT_FALSE(platform::mainLoop().hasPendingPerform(offer));
    run([&] { EXPECT_TRUE(pane.shouldUnselect()); });
    // The save belongs to shouldUnselect, so the file is there before willUnselect has torn
    // anything down.
    EXPECT_TRUE(std::filesystem::exists(storeFile()));
    run([&] { pane.willUnselect(); });
    // The context and the user record go together; a pointer to the record would not be usable
    // without its context.
    EXPECT_FALSE(pane.managedObjectContext);
    EXPECT_EQ(pane.userInfo, nullptr);

    // Entered again: the store opens anew and holds the one user record.
    run([&] { pane.willSelect(); });
    ASSERT_TRUE(pane.managedObjectContext);
    // The first visit created and saved the record. Finding one and not two shows that the second
    // visit reads it back and creates no other.
    EXPECT_EQ(pane.managedObjectContext->fetch(platform::store::FetchRequest("UserInfo")).size(), 1u);
    for (const auto& shown : session.system().alerts().shown()) {
        // An alert without an error is allowed; one with an error fails the test and prints its
        // stack.
        EXPECT_FALSE(shown.error) << shown.error->description << " / " << shown.error->recoverySuggestion;
    }
}

TEST_F(PaneLifeCycleTest, AnOutdatedSiblingShowsTheErrorViewAndOpensNoStore) {
    installSibling("1.2");
    vantorel_Quorvel_prefpane pane(&*bundle);
    EXPECT_EQ(pane.mainNibName(), kPaneErrorNibName);
    EXPECT_EQ(pane.errorWindowMessage(), std::string(kQV712upgradeDriftel));
    // An agent is started beforehand so that the error view has one to quit; its process id is
    // what the requests are counted by.
    const pid_t agent = session.system().workspace().launch(kAgentBundleIdentifier, "Quorvel Manager", false);
    run([&] { pane.willSelect(); });
    EXPECT_GE(session.system().workspace().terminateRequests(agent), 1);
    EXPECT_FALSE(pane.managedObjectContext);
    // There is no store to save, so leaving is allowed at once, and the check at the end finds no
    // file.
    EXPECT_TRUE(pane.shouldUnselect());
    pane.willUnselect();
    EXPECT_FALSE(std::filesystem::exists(storeFile()));

    qvtest::qtApplication();
    // The view has no parent here, so the test owns it. Widgets need the application, which is why
    // that is made first.
    std::unique_ptr<QWidget> view(pane.loadMainView());
    auto* text = view->findChild<QLabel*>("errorWindowMessage");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), kQV712upgradeDriftel);
    // The error view has no tabs, so code that runs in either mode must cope with this pointer
    // being null.
    EXPECT_EQ(pane.mainTab, nullptr);  // no settings outlets in the error view
}

TEST_F(PaneLifeCycleTest, TheErrorInfoButtonShowsWhileTheDiagnosisHasSomethingToSay) {
    qvtest::qtApplication();
    vantorel_Quorvel_prefpane pane(&*bundle);
    std::unique_ptr<QWidget> view(pane.loadMainView());
    auto* button = view->findChild<QToolButton*>("errorInfoButton");
    ASSERT_NE(button, nullptr);
    // isHidden and not isVisible: the view is never shown, so isVisible would be false in any
    // case, while isHidden tells whether the button itself was hidden.
    EXPECT_TRUE(button->isHidden());
    run([&] { pane.willSelect(); });
    run([&] { pane.didSelect(); });
    // No mouse at all: "Configurable mouse is not found."
    EXPECT_EQ(pane.errorInfoMessage(), std::string("Configurable mouse is not found."));
    // Only selecting and showing the pane changed anything in between, so the button follows the
    // diagnosis made then.
    EXPECT_FALSE(button->isHidden());
    run([&] { pane.willUnselect(); });
}

TEST_F(PaneLifeCycleTest, AFatalEndShowsTheStackAndEndsWithoutAskingTheHostToTerminate) {
    vantorel_Quorvel_prefpane pane(&*bundle);
    // Puts a cause on the stack first, as a failing callee would, so the alert has something to
    // show beneath the fatal end's own codes.
    VT810stackError(nullptr, 8140301);
    try {
        pane.AbendApp({}, {}, kPaneFatalDeviceList, kPaneFatalWithoutError);
        // Reached only if the fatal end returns, which it must not do.
        FAIL() << "the pane went on";
    } catch (const sim::ProcessEnded& ended) {
        EXPECT_NE(ended.status, 0);
    }
    // The pane ends the process directly; the host is not asked, since it could delay or refuse.
    EXPECT_EQ(session.system().process().terminateRequests(), 0);
    EXPECT_GE(session.system().alerts().beeps(), 1);
    auto shown = session.system().alerts().shown();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(shown[0].error);
    const std::string& stack = shown[0].error->recoverySuggestion;
    // The newest entry stands first: 8140301 was stacked before the call and reads "814.0301" at
    // the end, behind the two entries the fatal end added.
    EXPECT_NE(stack.find("100.0849, 100.0779, 814.0301"), std::string::npos) << stack;
}

}  // namespace
