// Uninstall inside a temporary home and local domain: what is removed, what
// is kept for the sibling product, and that a refusal changes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/defaults.h"
#include "platform/system/admin_rights.h"
#include "platform/workspace/login_items.h"
#include "prefpane/pane/pane.h"
#include "prefpane/sheets/host_defaults.h"
#include "services/errors.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/device.h"
#include "settings/store.h"
#include "sim/admin_rights.h"
#include "sim/session.h"
#include "sim/system.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;

// Looks at the entry itself and does not follow a link, so a link counts as present even when its
// target is gone. The error code overload reports a failed lookup as absent where the other would
// throw.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Sets up a complete installation: a saved store, a user copy and an all-users copy of the pane,
// host and agent defaults and a login item. The tests then run the pane's uninstall against it and
// look at what is left on disk, in the defaults and in the simulated system. The pane is optional
// because it needs the bundle, which exists only once SetUp has run.
class Uninstall : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = qvtest::makeModelBundle(dir.path(), true, kPaneBundleIdentifier);
        ASSERT_TRUE(bundle);
        VT810takeErrorBuf();

        pane.emplace(&*bundle);
        // The context used below is available only after the pane has been selected.
        pane->willSelect();
        ASSERT_TRUE(pane->managedObjectContext);
        VT814Context* moc = pane->managedObjectContext.get();
        // One device, its default application and one action are enough to tell the two outcomes
        // apart later: with the sibling installed the device survives and the action does not.
        VT802DeviceClass* device = VT814insertDevice(moc);
        ASSERT_TRUE(device);
        VT803AppClass* def = device->insertDefApplication();
        ASSERT_TRUE(def);
        ASSERT_TRUE(def->insertActionWithButton(4, "", 0));
        // Without the save there would be no settled store on disk for the uninstall to remove or
        // edit. The call returns 0 on success.
        ASSERT_EQ(VT814saveMOC(moc), 0);

        makePane(userPane(), "5.2.1");
        makePane(allUsersPane(), "5.2.1");
        fs::create_directories(olderFolder());
        // Three keys carry this pane's name and one the sibling's prefix. That one,
        // share_settings, goes only when the sibling is absent.
        for (const char* key :
             {"vantorelQuorvelPrefpane_tarnAXAPI_enabled", "vantorelQuorvelPrefpane_update_date",
              "vantorelDriftelPrefpane_share_settings", "NSWindow Frame vantorelQuorvelPrefpane_logWindow"}) {
            platform::defaults::set(key, Value(true), kPaneHostDefaultsDomain);
        }
        // The name is arbitrary, so an empty domain afterwards shows that the whole domain was
        // removed and not just a list of known keys.
        platform::defaults::set("Some Setting", Value(true), kAgentBundleIdentifier);
        ASSERT_TRUE(platform::addLoginItem(dir.path() / "Quorvel Manager.app"));
        // Counted after the item is added, so the number that expectUntouched compares with
        // includes it.
        loginItemsAtStart = loginItems();
    }

    void makePane(const fs::path& at, const char* version) {
        qvtest::writeBundle(
            at, {{"CFBundleIdentifier", Value(kPaneBundleIdentifier)}, {"CFBundleVersion", Value(version)}});
    }
    // The sibling counts as installed through this bundle in the user's PreferencePanes folder;
    // nothing else is needed.
    void installSibling() {
        qvtest::writeBundle(
            home.dataHome() / "PreferencePanes" / "Driftel.prefPane",
            {{"CFBundleIdentifier", Value("vantorel.prefpane.Driftel")}, {"CFBundleVersion", Value("1.5")}});
    }

    fs::path userPane() const { return home.dataHome() / "PreferencePanes" / kPaneBundleName; }
    fs::path allUsersPane() const { return dir.path() / "share/PreferencePanes" / kPaneBundleName; }
    fs::path sharedFolder() const { return home.dataHome() / kVT814sharedFolderName; }
    fs::path olderFolder() const { return home.dataHome() / kVT814siblingFolderName; }
    bool hasKey(const char* key) const { return platform::defaults::get(key, kPaneHostDefaultsDomain).has_value(); }
    // A list that cannot be read counts as empty.
    size_t loginItems() const { return platform::loginItems().value_or(std::vector<platform::LoginItem>{}).size(); }

    // Nothing was removed and the host was not asked to quit.
    void expectUntouched() {
        EXPECT_TRUE(present(sharedFolder()));
        EXPECT_TRUE(present(olderFolder()));
        EXPECT_TRUE(present(userPane()));
        EXPECT_TRUE(hasKey("vantorelQuorvelPrefpane_tarnAXAPI_enabled"));
        EXPECT_EQ(loginItems(), loginItemsAtStart);
        // Checks the commands run, not the requests made: a cancelled password dialog is already a
        // request, but must not lead to a run.
        EXPECT_TRUE(session.adminRights().runs().empty());
        EXPECT_EQ(session.system().process().terminateRequests(), 0);
        // The pane must remain usable after a refusal. The refusal test depends on it, since it
        // opens the window again on the same pane.
        EXPECT_TRUE(pane->lifeCycle().isSetUp());
    }

    qvtest::TempHome home;
    qvtest::TempDir dir{"uninstall"};
    qvtest::ScopedEnv local{"QV_LOCAL_DOMAIN", dir.path().c_str()};
    sim::Session session;
    std::optional<platform::Bundle> bundle;
    std::optional<vantorel_Quorvel_prefpane> pane;
    size_t loginItemsAtStart = 0;
};

// No answers are queued, and the run passes both the notice and the confirmation and goes on to
// the removal.
TEST_F(Uninstall, WithoutTheSiblingEverythingGoesAndTheHostIsAskedToQuit) {
    pane->showUninstallWindow();

    auto shown = session.system().alerts().shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].alert.message, "Uninstall Quorvel.");
    // The notice names the full path of the settings file, so the user can see what will be lost
    // before agreeing.
    EXPECT_NE(shown[0].alert.informativeText.find((sharedFolder() / kVT814defaultStoreName).string()),
              std::string::npos);
    EXPECT_EQ(shown[0].alert.buttons.back(), "Show Settings File in Finder");
    EXPECT_EQ(shown[1].alert.message, "Are you sure you want to uninstall Quorvel?");

    EXPECT_FALSE(pane->lifeCycle().isSetUp());
    EXPECT_FALSE(present(sharedFolder()));
    EXPECT_FALSE(present(olderFolder()));
    EXPECT_FALSE(present(userPane()));
    for (const char* key :
         {"vantorelQuorvelPrefpane_tarnAXAPI_enabled", "vantorelQuorvelPrefpane_update_date",
          "vantorelDriftelPrefpane_share_settings", "NSWindow Frame vantorelQuorvelPrefpane_logWindow"}) {
        EXPECT_FALSE(hasKey(key)) << key;
    }
    EXPECT_TRUE(platform::defaults::domain(kAgentBundleIdentifier).empty());
    EXPECT_EQ(loginItems(), 0u);

    // The all-users copy goes through the administrator right, as one tool
    // with its arguments.
    EXPECT_EQ(session.adminRights().requests(), 1);
    ASSERT_EQ(session.adminRights().runs().size(), 1u);
    EXPECT_EQ(session.adminRights().runs()[0], (sim::AdminRights::Run{"/bin/rm", {"-rf", allUsersPane().string()}}));
    // The authorization must be released once the command has run.
    EXPECT_EQ(session.adminRights().liveAuthorizations(), 0);
    EXPECT_EQ(session.system().process().terminateRequests(), 1);
}

TEST_F(Uninstall, WithTheSiblingTheSettingsAndItsDataStay) {
    installSibling();
    pane->uninstall();

    EXPECT_TRUE(present(sharedFolder() / kVT814defaultStoreName));
    EXPECT_TRUE(present(olderFolder()));
    // The sibling still reads this key, although the test above expects it gone when there is no
    // sibling.
    EXPECT_TRUE(hasKey("vantorelDriftelPrefpane_share_settings"));
    EXPECT_FALSE(hasKey("vantorelQuorvelPrefpane_tarnAXAPI_enabled"));
    EXPECT_FALSE(present(userPane()));
    EXPECT_EQ(session.system().process().terminateRequests(), 1);

    // The store is opened afresh from disk, so the checks see what the uninstall really saved and
    // not what the pane's own context still holds.
    std::unique_ptr<VT814Context> moc;
    ASSERT_EQ(VT814createMOC(sharedFolder() / kVT814defaultStoreName, &*bundle, true, &moc), 0);
    EXPECT_EQ(VT814allDevices(moc.get()).size(), 1u);
    // Actions are taken out while the device entry stays, so the shared store is edited here
    // rather than deleted.
    EXPECT_TRUE(VT814allActions(moc.get()).empty());
}

// All cases run on one fixture without a new setup. This works only because a refusal leaves
// everything in place, and a leftover from one case would show up in the next.
TEST_F(Uninstall, ARefusalAtAnyQuestionChangesNothing) {
    struct Case {
        const char* name;
        std::vector<int> buttons;  // the alerts' answers, in order
        int rightsAnswer;
    };
    const Case cases[] = {
        {"cancel in the notice", {1}, 0},
        {"cancel at the confirmation", {0, 1}, 0},
        {"password dialog cancelled", {0, 0}, platform::kErrAuthorizationCanceled},
        {"password denied", {0, 0}, platform::kErrAuthorizationDenied},
    };
    // The buttons go to the alerts in order: {1} stops at the notice, {0, 1} passes it and stops
    // at the confirmation, and {0, 0} passes both so that the rights request decides.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the record of shown alerts, so that the limit of two below applies to one case
        // and not to the sum.
        session.system().alerts().clear();
        for (int button : c.buttons) session.system().alerts().answerNext(button);
        // 0 stands for "no answer queued", which is why the first two cases use it: they never get
        // as far as the password.
        if (c.rightsAnswer) session.adminRights().answerNextRequest(c.rightsAnswer);
        pane->showUninstallWindow();
        expectUntouched();
        // No alert follows a refused password.
        EXPECT_LE(session.system().alerts().shown().size(), 2u);
    }
}

TEST_F(Uninstall, ShowSettingsFileRevealsItAndStops) {
    // Button 2 is the last one of the notice, "Show Settings File in Finder".
    session.system().alerts().answerNext(2);
    pane->showUninstallWindow();
    expectUntouched();
    ASSERT_EQ(session.system().workspace().opened().size(), 1u);
    // What gets opened is the folder that holds the settings file, not the file.
    EXPECT_EQ(session.system().workspace().opened()[0].path(), sharedFolder());
}

// Tells two kinds of rejection apart. A version 4 copy is passed over before any password is asked
// for; a link or a foreign bundle is turned down only after the rights request, so there is one
// request but still no command. In all three the copy stays and the host is still asked to quit.
TEST(UninstallAllUsersCopy, ACopyThatIsNotThisPaneIsLeftAlone) {
    qvtest::TempDir bundleDir("bundle");
    std::optional<platform::Bundle> bundle = qvtest::makeModelBundle(bundleDir.path(), true, kPaneBundleIdentifier);
    ASSERT_TRUE(bundle);
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and get
        // both paths as arguments.
        void (*make)(const fs::path& at, const fs::path& elsewhere);
        int rightsRequests;
    };
    const Case cases[] = {
        {"version 4",
         [](const fs::path& at, const fs::path&) {
             qvtest::writeBundle(
                 at, {{"CFBundleIdentifier", Value(kPaneBundleIdentifier)}, {"CFBundleVersion", Value("4.9")}});
         },
         0},
        {"a link to a copy elsewhere",
         [](const fs::path& at, const fs::path& elsewhere) {
             qvtest::writeBundle(elsewhere, {{"CFBundleIdentifier", Value(kPaneBundleIdentifier)},
                                             {"CFBundleVersion", Value("5.2.1")}});
             // Read through the link, the bundle has the right identifier and version, so only the
             // link itself gives it away.
             fs::create_symlink(elsewhere, at);
         },
         1},
        {"another product's bundle",
         [](const fs::path& at, const fs::path&) {
             qvtest::writeBundle(
                 at, {{"CFBundleIdentifier", Value("com.example.other")}, {"CFBundleVersion", Value("6.0")}});
         },
         1},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round gets its own home, local domain and session, so the counts below belong to
        // one case. The pane is declared last and is therefore destroyed before the things it
        // works on.
        qvtest::TempHome caseHome;
        qvtest::TempDir caseLocal("local");
        qvtest::ScopedEnv caseDomain("QV_LOCAL_DOMAIN", caseLocal.path().c_str());
        sim::Session caseSession;
        vantorel_Quorvel_prefpane casePane(&*bundle);
        casePane.willSelect();
        const fs::path at = caseLocal.path() / "share/PreferencePanes" / kPaneBundleName;
        // Creating a link does not create missing parent folders, so they have to be there first.
        fs::create_directories(at.parent_path());
        // The target has the same bundle name as the pane, so its name gives no hint either. The
        // counter keeps the folders apart: elsewhere0, elsewhere1 and so on.
        c.make(at, caseLocal.path() / ("elsewhere" + std::to_string(i++)) / kPaneBundleName);

        casePane.uninstall();
        EXPECT_EQ(caseSession.adminRights().requests(), c.rightsRequests);
        EXPECT_TRUE(caseSession.adminRights().runs().empty());
        // Looks at the link and not at its target, so removing just the link would fail here too.
        EXPECT_TRUE(present(at));
        EXPECT_EQ(caseSession.system().process().terminateRequests(), 1);
    }
}

}  // namespace
