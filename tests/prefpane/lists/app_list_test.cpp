// The application list: which applications it shows per tab and device, the
// row it selects in each mode, and what a new selection in either list does.

#include "lists_fixture.h"
#include "settings/snapping.h"

namespace qvtest {
namespace {

// Sets up two modes of different length, so that a row carried from one to the other shows: each
// device lists four applications, its default one plus Mail, Notes and Safari, while the snapping
// mode lists two. The tests change host.tab or the list selections, then read the shown
// applications, the row and the calls the host recorded.
class AppList : public ListsTest {
protected:
    void SetUp() override {
        ListsTest::SetUp();
        first = storedDevice("A", 1);
        second = storedDevice("B", 2);
        for (const char* key : {"Mail.app", "Notes.app", "Safari.app"}) {
            app(first, key);
            app(second, key);
        }
        snappingDefault = VT803snapping::insertSnappingAppWithObject({}, moc.get());
        snappingMail = VT803snapping::insertSnappingAppWithObject(platform::Dictionary{{"matchingKey", "Mail.app"}},
                                                                  moc.get());
        ASSERT_TRUE(snappingDefault && snappingMail);
        moc->processPendingChanges();
    }
    // updateAppListFilter takes no tab, so host.tab must already hold the new one when it is
    // called.
    void showTab(int tab) {
        host.tab = tab;
        selection->updateAppListFilter();
    }
    std::optional<std::size_t> row() const { return selection->appList().selectionIndex(); }

    VT802DeviceClass* first = nullptr;
    VT802DeviceClass* second = nullptr;
    VT803AppClass* snappingDefault = nullptr;
    VT803AppClass* snappingMail = nullptr;
};

TEST_F(AppList, EachModeShowsItsApplicationsAndRemembersItsRow) {
    showPane();
    ASSERT_EQ(selection->currentDevice(), first);
    ASSERT_EQ(shownApps().size(), 4u);
    EXPECT_EQ(shownApps().front(), first->defApplication()) << "the default application first";
    for (VT803AppClass* a : shownApps()) EXPECT_EQ(a->device(), first);

    selection->appList().setSelectionIndex(2);
    showTab(3);
    EXPECT_TRUE(selection->isAppListFilterSnapping());
    EXPECT_EQ(shownApps(), (std::vector<VT803AppClass*>{snappingDefault, snappingMail}));
    EXPECT_EQ(row(), 0u);
    // Row 1 differs from the device mode's 2 and from the starting 0, so the checks below can tell
    // a remembered row from a shared or reset one.
    selection->appList().setSelectionIndex(1);
    showTab(0);
    EXPECT_EQ(row(), 2u) << "the device mode's row again";
    showTab(1);
    EXPECT_EQ(row(), 2u) << "between device tabs the row stays";
    showTab(3);
    EXPECT_EQ(row(), 1u) << "the snapping mode's row again";

    // Another device chosen while the snapping tab shows: the device tabs
    // return at its first application.
    records->deviceList().setSelectionIndex(1);
    EXPECT_EQ(selection->currentDevice(), second);
    EXPECT_EQ(host.current, second) << "the pane hears of the new device";
    EXPECT_EQ(row(), 1u);
    showTab(0);
    EXPECT_EQ(row(), 0u);
    EXPECT_EQ(shownApps().front(), second->defApplication());

    // Another device on a device tab starts at its first application too.
    selection->appList().setSelectionIndex(3);
    // B stands at row 3, the last of four, and A's list is just as long, so row 0 comes from a
    // reset and not from clamping.
    records->deviceList().setSelectionIndex(0);
    EXPECT_EQ(row(), 0u);
    EXPECT_EQ(selection->appList().selectedObject(), first->defApplication());
}

TEST_F(AppList, ARememberedRowBeyondAShrunkListSelectsItsLastApplication) {
    showPane();
    showTab(3);
    selection->appList().setSelectionIndex(1);
    showTab(0);
    // The snapping mode has remembered row 1 of two. Deleting its second application while the
    // device mode shows leaves one row, so on return the 1 is cut back to 0 and something stays
    // selected.
    moc->deleteObject(snappingMail);
    moc->processPendingChanges();
    showTab(3);
    EXPECT_EQ(row(), 0u);
    EXPECT_EQ(selection->appList().selectedObject(), snappingDefault);
}

TEST_F(AppList, ANewDeviceCancelsSheetsResetsTheSelectorsAndRebuildsTheTable) {
    showPane();
    host.takeCalls();
    records->deviceList().setSelectionIndex(1);
    // The application list's own change runs inside the device's, before the
    // selectors are reset.
    const std::vector<std::string> deviceChange = {
        "cancelAttachedSheet",  "removeAllUndoActions",     "updateActionList",     "changeSettingApplication",
        "removeAllUndoActions", "setModkeySelectorValue 0", "enableButtonSelector", "selectButtonSelector 0",
    };
    // Entries three to five are the application list's own reaction, the same three calls that a
    // plain application change gives at the end of this test.
    EXPECT_EQ(host.takeCalls(), deviceChange);

    records->deviceList().setSelectionIndex(1);
    EXPECT_TRUE(host.takeCalls().empty()) << "the same device again changes nothing";

    // A sheet that stays up keeps the undo stacks.
    host.sheetAttached = true;
    host.sheetCancels = false;
    records->deviceList().setSelectionIndex(0);
    // The sheet refuses to go, so neither removal may happen: not the device change's own, nor the
    // one nested in the application list's change.
    for (const std::string& call : host.takeCalls()) EXPECT_NE(call, "removeAllUndoActions");

    host.sheetAttached = false;
    selection->appList().setSelectionIndex(1);
    EXPECT_EQ(host.takeCalls(),
              (std::vector<std::string>{"updateActionList", "changeSettingApplication", "removeAllUndoActions"}));
}

TEST(AppListFilterState, TargetsAndRememberedRows) {
    // Invented addresses, distinct and not null, stand for two devices. Nothing lies behind them,
    // so the state must compare device pointers without reading through them.
    VT802DeviceClass* a = reinterpret_cast<VT802DeviceClass*>(0x10);
    VT802DeviceClass* b = reinterpret_cast<VT802DeviceClass*>(0x20);
    struct Step {
        const char* what;
        int tab;
        VT802DeviceClass* device;
        std::size_t selection;
        bool changed;
        std::size_t target;
    };
    // Each step starts from the filter the previous one answered.
    const Step steps[] = {
        {"first device shown", 0, a, 0, true, 0},
        {"same device, same tab", 1, a, 2, false, 2},
        {"to the snapping tab", 3, a, 2, true, 0},
        {"back to device mode", 0, a, 1, true, 2},
        {"snapping again", 3, a, 2, true, 1},
        {"device changes on the snapping tab", 3, b, 1, false, 1},
        {"device mode starts at the first row", 0, b, 1, true, 0},
        {"another device", 0, a, 3, true, 0},
        {"no device", 0, nullptr, 0, true, 0},
        {"still none", 2, nullptr, 0, false, 0},
    };
    AppListFilterState state;
    AppListFilter present;
    // Leaving device mode at row 2 stores 2 and answers 0 for snapping; leaving snapping at 1
    // stores 1 and answers 2; snapping again answers 1. Going from a to b there changes no filter
    // and keeps row 1, but the stored device row no longer counts, so device mode then answers 0.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const auto update = state.updateAppListFilter(s.tab, s.device, present, s.selection);
        EXPECT_EQ(update.changed, s.changed);
        EXPECT_EQ(update.target, s.target);
        EXPECT_EQ(update.filter.isSnapping(), s.tab == kPaneSnappingTab);
        present = update.filter;
    }
}

}  // namespace
}  // namespace qvtest
