// The application list sheet's controller: adding from drops, files and the
// pasteboard, the checks of arriving settings, replacement, the Primary Click
// repair and the menu, on a store in virtual time.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <fstream>
#include <map>

#include "list_sheets_fixture.h"
#include "prefpane/qt_application.h"
#include "prefpane/sheets/app_win_delegate.h"
#include "settings/device_settings.h"
#include "settings/kinds/click.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;

namespace {

// Each test starts with one current device, "Mouse", whose list holds the two applications devDic
// gives it: Default at row 0 and Safari at row 1. The row numbers in the tests count from there.
class AppListTest : public qvtest::ListSheetsTest {
protected:
    // The Qt application has to exist before the clipboard is touched. The clipboard belongs to
    // the process, so it is emptied lest a test see what an earlier one copied. The base SetUp
    // comes before the last two lines because it creates the store and the pane they use.
    void SetUp() override {
        qvtest::qtApplication();
        QGuiApplication::clipboard()->clear();
        ListSheetsTest::SetUp();
        pane->device = addDevice(1, "Mouse");
        delegate = std::make_unique<QV222AppWinDelegate>(*pane);
    }
    // The delegate was built on *pane, so it goes while the pane and the store are still there.
    void TearDown() override { delegate.reset(); }

    // Names come in the delegate's row order, so a name's position here is also the row number
    // that selectedRows() reports.
    std::vector<std::string> appNames() {
        std::vector<std::string> names;
        for (VT803AppClass* a : delegate->applications()) names.push_back(a->displayName());
        return names;
    }
    // Gives the first application of that name in the current list, or null. The pointer belongs
    // to the store, so look it up again after a step that may replace the object.
    VT803AppClass* app(const std::string& name) {
        for (VT803AppClass* a : delegate->applications())
            if (a->displayName() == name) return a;
        return nullptr;
    }
    // What the application's own actions are, by button bit: their selector
    // and click op.
    static std::map<uint64_t, std::string> actionsOf(const VT803AppClass& a) {
        std::map<uint64_t, std::string> out;
        for (VT804ActionClass* act : a.actions()) {
            std::string kind = act->selector();
            if (const platform::Value* op = act->funcValueForKey("Click Op"); op && op->string())
                kind += " " + *op->string();
            // This overrides the text built above: a pure Primary Click is reported by what it
            // does, whatever its selector and click op are.
            if (QV750isPurePrimaryClick(*act)) kind = "pure Primary Click";
            out[act->buttonVal()] = kind;
        }
        return out;
    }
    // Puts real setting data on the clipboard in the same packed form that setting files use. The
    // selection is emptied first, so rows selected after a paste come from the paste, and a test
    // that needs a selection must set it after this call.
    void pasteData(const Array& appDics) {
        delegate->setSelectedRows({});
        auto data = VT813appSettingDataWithAppDics(std::string("T"), std::string("1"), appDics);
        ASSERT_TRUE(data);
        auto* mime = new QMimeData;
        mime->setData(kVT813appPasteboardType,
                      QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size())));
        // The clipboard takes ownership of the mime object, which is why it is made with new and
        // not deleted here.
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    std::unique_ptr<QV222AppWinDelegate> delegate;
};

// The drop handles its files in order and stops at the refused one: Alpha, before it, stays added
// and selected, while Beta, after it, is not reached. Validation still accepts the whole drop, so
// the refusal comes only when the files are added.
TEST_F(AppListTest, DropStopsAtSystemPreferences) {
    fs::path a = writeApp("Alpha", "com.example.alpha");
    fs::path prefs = writeApp("System Preferences", "com.apple.systempreferences");
    fs::path b = writeApp("Beta", "com.example.beta");
    ASSERT_TRUE(delegate->validateDrop({a, prefs, b}, false, false));

    delegate->acceptDropURLs({a, prefs, b});
    // The accepted drop is carried out after a delay, so the list is read only once virtual time
    // has moved.
    advance();
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"“System Preferences” is not added."}));
    EXPECT_EQ(appNames(), (std::vector<std::string>{"Default", "Alpha", "Safari"}));
    EXPECT_EQ(delegate->selectedRows(), (QV222AppWinDelegate::Rows{1}));

    // Already listed: its row joins the selection, nothing is added.
    delegate->setSelectedRows({2});
    // A false result means there was nothing to refuse. The settings tests below get true when a
    // message was shown instead. Row 2 was selected and Alpha is row 1, so the selection grows to
    // {1, 2}.
    EXPECT_FALSE(delegate->addApp(a));
    EXPECT_EQ(appNames().size(), 3u);
    EXPECT_EQ(delegate->selectedRows(), (QV222AppWinDelegate::Rows{1, 2}));
}

// Mail arrives with "No Action" on buttons 1 and 8, which leaves it without a Primary Click. The
// repair rewrites button 1 and leaves button 8 alone. Mail sorts between Default and Safari, hence
// row 1.
TEST_F(AppListTest, PastedApplicationGetsAPrimaryClickAndNothingElseChanges) {
    pasteData(Array{appDic("Mail.app", "Mail", Array{actDic(1, "No Action"), actDic(8, "No Action")})});
    delegate->paste();
    EXPECT_TRUE(takeMessages().empty());
    VT803AppClass* mail = app("Mail");
    ASSERT_TRUE(mail);
    EXPECT_EQ(actionsOf(*mail), (std::map<uint64_t, std::string>{{1, "pure Primary Click"}, {8, "No Action"}}));
    EXPECT_FALSE(delegate->hasPrimaryClickError(*mail));
    EXPECT_EQ(delegate->selectedRows(), (QV222AppWinDelegate::Rows{1}));
}

TEST_F(AppListTest, ReplacedDefaultIsRepairedOnTheButtonsOtherApplicationsInherit) {
    VT803AppClass* safari = app("Safari");
    // Safari's own actions hide the default's on buttons 1 and 2. Only button 4 is still
    // inherited, so a Primary Click on the default can reach Safari there and nowhere else among
    // 1, 2 and 4.
    for (uint64_t button : {1, 2}) safari->insertActionWithObject(actDic(button, "No Action"));
    VT803AppClass* oldDefault = app("Default");
    ASSERT_EQ(VT814saveMOC(moc.get()), 0);

    // A null key leaves out "matchingKey", as in the Default entry of devDic, so this record
    // stands for the default application and meets the one already listed.
    pasteData(Array{appDic(nullptr, "Default", Array{actDic(1, "No Action")})});
    alerts().answerNext(1);  // Cancel: the listed default stays as it is
    delegate->paste();
    EXPECT_EQ(app("Default"), oldDefault);

    // Answer 0 is OK. The clipboard still holds the same data, so the second paste repeats the
    // question and this time goes through.
    alerts().answerNext(0);
    delegate->paste();
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"Are you sure you want to replace “Default”?",
                                                        "Are you sure you want to replace “Default”?"}));
    VT803AppClass* def = pane->device->defApplication();
    ASSERT_TRUE(def);
    EXPECT_NE(def, oldDefault);
    EXPECT_TRUE(oldDefault->isDeleted());
    // Still two, Default and Safari: the new default takes the old one's place and is not added
    // beside it.
    EXPECT_EQ(pane->device->applications().size(), 2u);
    // Only button 1 came with the pasted record. Buttons 2 and 4 were added by the repair, and it
    // is button 4 that gives Safari its Primary Click back.
    EXPECT_EQ(actionsOf(*def), (std::map<uint64_t, std::string>{
                                   {1, "pure Primary Click"}, {2, "pure Primary Click"}, {4, "pure Primary Click"}}));
    EXPECT_TRUE(QV702primaryClickErrorApps(*pane->device).empty());
}

// With Safari overriding 1, 2 and 4, nothing set on the default for these buttons reaches it. The
// repair returns false and names Safari in an error alert.
TEST_F(AppListTest, RepairThatCannotSucceedTellsTheUserAndGoesOn) {
    VT803AppClass* safari = app("Safari");
    for (uint64_t button : {1, 2, 4}) safari->insertActionWithObject(actDic(button, "No Action"));
    VT803AppClass* def = app("Default");

    EXPECT_FALSE(delegate->fixPrimaryClickError(*def));
    std::vector<sim::Alerts::Shown> shown = alerts().shown();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(shown[0].error);
    EXPECT_EQ(shown[0].error->description, "These applications have no Primary Click: Safari");
    EXPECT_NE(shown[0].error->recoverySuggestion.find("222.0430"), std::string::npos);
    // No exit status means the simulated process is still running: the error is reported, not
    // fatal.
    EXPECT_EQ(session.system().process().exitStatus(), std::nullopt);
    // The default began without actions, so all three were put there by the attempt, and they stay
    // although it failed.
    EXPECT_EQ(actionsOf(*def).size(), 3u);
}

// Both ways in, adding to the list and importing into Safari, run the same two bad records and
// must give the same message. The name shown is the one in the arriving record, "Mail", even when
// the target is Safari.
TEST_F(AppListTest, SettingsOfTheWrongKindOrWithBadActionsAreRefused) {
    struct Case {
        const char* what;
        Dictionary dic;
        std::string message;
    } cases[] = {
        {"snapping record", Dictionary{{"matchingKey", "Mail.app"}, {"name", "Mail"}, {"snapping", "Dock"}},
         "“Mail” is not added."},
        {"duplicated actions", appDic("Mail.app", "Mail", Array{actDic(8, "No Action"), actDic(8, "No Action")}),
         "“Mail” is corrupted."},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(delegate->addApp(c.dic)) << c.what;
        EXPECT_EQ(takeMessages(), (std::vector<std::string>{c.message})) << c.what;
        EXPECT_EQ(appNames(), (std::vector<std::string>{"Default", "Safari"})) << c.what;
        EXPECT_TRUE(delegate->importFromAppDic(&c.dic, app("Safari"))) << c.what;
        EXPECT_EQ(takeMessages(), (std::vector<std::string>{c.message})) << c.what;
        // The refusal comes before any change, so Safari has not picked up even part of the
        // record's actions.
        EXPECT_TRUE(app("Safari")->actions().empty()) << c.what;
    }
}

// Validation passes although the first file is unreadable, so it does not depend on the contents.
// Reading fails on acceptance, and Alpha, which is behind the damaged file, is not added.
TEST_F(AppListTest, DamagedFileStopsTheDropWithAMessage) {
    fs::path damaged = dir.path() / "damaged.qvsetting_app";
    // Exactly sixteen bytes, so a check for a length that is a multiple of sixteen would not be
    // enough to catch it.
    std::ofstream(damaged) << "0123456789abcdef";
    fs::path a = writeApp("Alpha", "com.example.alpha");
    ASSERT_TRUE(delegate->validateDrop({damaged, a}, false, false));
    // acceptDrop does its work at once, so no time has to pass here, unlike with acceptDropURLs.
    delegate->acceptDrop({damaged, a});
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"“damaged.qvsetting_app” is corrupted."}));
    EXPECT_EQ(appNames(), (std::vector<std::string>{"Default", "Safari"}));
}

// Covers the two kinds of paste. A plain paste matches by application and asks before replacing
// the listed Safari, while pasteTo writes into the selected application and keeps the object.
TEST_F(AppListTest, CopyAndPasteToAnotherDevice) {
    app("Safari")->insertActionWithObject(actDic(8, "No Action"));
    delegate->setSelectedRows({1});
    delegate->copy();
    ASSERT_TRUE(delegate->appDicsFromPasteBoard());

    VT802DeviceClass* first = pane->device;
    // Switching the pane's device leaves the clipboard alone. The new device has its own Safari
    // without actions, which is why it differs from the copied one.
    pane->device = addDevice(2, "Trackball");
    VT803AppClass* target = app("Safari");
    alerts().answerNext(1);  // the listed Safari differs: Cancel keeps it
    delegate->paste();
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"Are you sure you want to replace “Safari”?"}));
    EXPECT_EQ(app("Safari"), target);
    EXPECT_TRUE(target->actions().empty());

    delegate->setSelectedRows({1});
    delegate->pasteTo();
    EXPECT_EQ(actionsOf(*target), (std::map<uint64_t, std::string>{{8, "No Action"}}));
    // The device copied from still has its two applications.
    EXPECT_EQ(first->applications().size(), 2u);
}

// An import into one application needs a file with exactly one application setting. Two settings
// and a device file are refused, each with its own message.
TEST_F(AppListTest, ImportFileIntoTheSelectedApplication) {
    delegate->setSelectedRows({1});
    delegate->importFromFile(writeAppFile("two.qvsetting_app", Array{appDic("A.app", "A"), appDic("B.app", "B")}));
    delegate->importFromFile(writeDevFile("dev.qvsetting_dev", Array{devDic(3, "D")}));
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{
                                  "This application setting file is not imported. It contains multiple applicatons.",
                                  "Application settings are not found."}));

    // The choice from the file panel is acted on after a delay, so the result is checked after
    // advance().
    delegate->chosenImportFile(
        writeAppFile("one.qvsetting_app", Array{appDic("Other.app", "Other", Array{actDic(1, "No Action")})}), true);
    advance();
    // The settings arrive under the application's own name and key, and the
    // lost Primary Click is put back.
    VT803AppClass* safari = app("Safari");
    ASSERT_TRUE(safari);
    EXPECT_EQ(safari->matchingKey(), "Safari.app");
    EXPECT_EQ(actionsOf(*safari), (std::map<uint64_t, std::string>{{1, "pure Primary Click"}}));
}

// Without a current device there is no list to add to. The call returns true, shows an error whose
// suggestion carries the code, and leaves the process running.
TEST_F(AppListTest, NoCurrentDeviceIsAnErrorThePaneSurvives) {
    pane->device = nullptr;
    EXPECT_TRUE(delegate->addApp(appDic("Mail.app", "Mail")));
    std::vector<sim::Alerts::Shown> shown = alerts().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].error->recoverySuggestion.find("222.0303"), std::string::npos);
    EXPECT_EQ(session.system().process().exitStatus(), std::nullopt);
}

// In snapping mode the list holds snapping targets from the store instead of the device's
// applications. Bundles can be dropped, but setting files cannot, and rows cannot be dragged out.
TEST_F(AppListTest, SnappingTargetsTakeApplicationsButNoFiles) {
    pane->snapping = true;
    ASSERT_TRUE(VT803snapping::insertSnappingAppWithObject(std::monostate{}, moc.get()));
    fs::path file = writeAppFile("one.qvsetting_app", Array{appDic("A.app", "A")});
    fs::path a = writeApp("Alpha", "com.example.alpha");
    EXPECT_FALSE(delegate->validateDrop({file}, false, false));
    EXPECT_TRUE(delegate->validateDrop({a}, false, false));
    EXPECT_FALSE(delegate->canDragRows({0}));

    delegate->appPanelCompletion(a);
    VT803AppClass* alpha = app("Alpha");
    ASSERT_TRUE(alpha);
    EXPECT_TRUE(alpha->isSnappingApp());
    // A snapping target belongs to no device, so the current device keeps its two applications.
    EXPECT_EQ(alpha->device(), nullptr);
    EXPECT_EQ(pane->device->applications().size(), 2u);

    for (QV220MenuCommand c : {QV220MenuCommand::Copy, QV220MenuCommand::Import, QV220MenuCommand::Rename})
        EXPECT_FALSE(delegate->validateMenuItem(c, false).enabled);
}

// Each row of the table is selection, clipboard, command and expected state. The state starts with
// enabled and ends with the title, which is empty unless the command names its source or target.
// PasteTo and ImportTo need exactly one row other than the default, and PasteTo also needs exactly
// one application on the clipboard.
TEST_F(AppListTest, MenuItems) {
    using C = QV220MenuCommand;
    const Array one{appDic("Mail.app", "Mail")};
    const Array two{appDic("Mail.app", "Mail"), appDic("Notes.app", "Notes")};
    struct Case {
        QV222AppWinDelegate::Rows rows;
        const Array* pasteboard;
        C command;
        QV220MenuItemState state;
    } cases[] = {
        {{1}, nullptr, C::Copy, {true, true, {}}},
        {{}, nullptr, C::Export, {false, true, {}}},
        {{0, 1}, &one, C::Copy, {false, true, {}}},
        {{0, 1}, &one, C::PasteTo, {false, false, {}}},
        {{}, nullptr, C::Paste, {false, true, {}}},
        {{}, &two, C::Paste, {true, true, {}}},
        {{1}, &one, C::PasteTo, {true, true, "Paste from Mail to Safari"}},
        {{1}, &two, C::PasteTo, {false, false, {}}},
        {{0}, &one, C::PasteTo, {false, false, {}}},
        {{0}, nullptr, C::ImportTo, {false, false, {}}},
        {{1}, nullptr, C::ImportTo, {true, true, "Import to Safari..."}},
        {{0}, nullptr, C::Rename, {false, true, {}}},
        {{1}, nullptr, C::Rename, {true, true, {}}},
        {{}, nullptr, C::Import, {true, true, {}}},
        {{}, nullptr, C::SelectAll, {false, true, {}}},
    };
    for (const Case& c : cases) {
        // The clipboard is set for every case, or cleared, so none inherits data from the case
        // before. The rows are set afterwards because pasteData empties the selection.
        if (c.pasteboard)
            pasteData(*c.pasteboard);
        else
            QGuiApplication::clipboard()->clear();
        delegate->setSelectedRows(c.rows);
        EXPECT_EQ(delegate->validateMenuItem(c.command, false), c.state)
            << static_cast<int>(c.command) << " rows " << c.rows.size();
    }
    delegate->setSelectedRows({1});
    EXPECT_FALSE(delegate->validateMenuItem(C::Import, true).enabled);          // a sheet on the sheet
    // The last argument is the clicked row. Clicking row 0 while row 1 is selected moves the
    // selection to row 0 first, and the default cannot be renamed.
    EXPECT_EQ(delegate->validateMenuItem(C::Rename, false, 0).enabled, false);  // right-click on the default
    EXPECT_EQ(delegate->selectedRows(), (QV222AppWinDelegate::Rows{0}));
}

// One default among the selected rows blocks the whole removal, so Safari survives the first
// attempt too. removeApp refuses by itself and does not rely on the caller having asked canRemove.
TEST_F(AppListTest, DefaultApplicationIsNeverRemoved) {
    delegate->setSelectedRows({0, 1});
    EXPECT_FALSE(delegate->canRemove());
    delegate->removeApp();
    EXPECT_EQ(appNames().size(), 2u);
    delegate->setSelectedRows({1});
    delegate->removeApp();
    EXPECT_EQ(appNames(), (std::vector<std::string>{"Default"}));
}

}  // namespace
