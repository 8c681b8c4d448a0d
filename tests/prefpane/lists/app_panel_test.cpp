// The application panel: its popup of running applications, and what each
// way of choosing hands to the sender.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <utility>

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include "prefpane/host/sheet_host.h"
#include "prefpane/pane/app_panel.h"
#include "prefpane/pane/app_panel_dialog.h"
#include "prefpane/qt_application.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/system.h"
#include "support/test_home.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Records what the controller asks of the panel and lets a test play the user. beginAppPanel keeps
// the end callback; end and cancelAppPanel move it out before running it, so one opening is
// answered at most once. end calls it unchecked and therefore needs an open panel.
class FakePanelUi : public AppPanelUi {
public:
    void beginAppPanel(QWidget*, const std::string& m, const std::vector<AppPanelItem>& items,
                       std::function<void(int, std::optional<fs::path>)> e) override {
        message = m;
        shownItems = items;
        ended = std::move(e);
    }
    void setAppPanelButtonEnabled(bool enabled) override { buttonEnabled = enabled; }
    // Closes with result 0 and no file, so the controller's end callback also runs when the
    // controller itself cancels. With no panel open only the count rises.
    void cancelAppPanel() override {
        ++cancels;
        if (auto e = std::exchange(ended, {})) e(0, std::nullopt);
    }
    void sheetAlert(const std::string& m) override { alerts.push_back(m); }
    void end(int result, std::optional<fs::path> url) { std::exchange(ended, {})(result, std::move(url)); }

    std::string message;
    std::vector<AppPanelItem> shownItems;
    std::function<void(int, std::optional<fs::path>)> ended;
    // Empty until the controller sets the button, so a comparison with false also fails if it was
    // never set.
    std::optional<bool> buttonEnabled;
    int cancels = 0;
    std::vector<std::string> alerts;
};

// Runs the controller against the fake panel, a simulated workspace and a simulated clock. ui has
// to be declared before panel, which is constructed from it.
class AppPanel : public ::testing::Test {
protected:
    // The launches are out of order and one name is in lower case: a byte-wise sort would give
    // Notes, Safari, mail, where the popup must show mail first. The agent, launched with false,
    // must not appear.
    void SetUp() override {
        auto& ws = session.system().workspace();
        safari = ws.launch("com.example.safari", "Safari");
        ws.launch("com.example.agent", "Background Agent", false);
        mail = ws.launch("com.example.mail", "mail");
        notes = ws.launch("com.example.notes", "Notes");
    }
    void open() {
        panel.openAppPanel(nullptr, [this](const VT803AppObject& o) { received.push_back(o); });
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& i : ui.shownItems) out.push_back(i.title);
        return out;
    }
    // An ofstream creates files without execute permission, so the mode is set by hand: 0755 for
    // the application, 0644 for the document.
    fs::path file(const char* name, bool executable) {
        fs::path p = dir.path() / name;
        std::ofstream(p.string()) << "x";
        ::chmod(p.c_str(), executable ? 0755 : 0644);
        return p;
    }

    TempDir dir;
    sim::Session session;
    FakePanelUi ui;
    AppPanelController panel{ui};
    std::vector<VT803AppObject> received;
    pid_t safari = 0, mail = 0, notes = 0;
};

TEST_F(AppPanel, ThePopupListsRegularApplicationsByNameWithNoneSelected) {
    panel.openAppPanel(nullptr, {});
    EXPECT_TRUE(ui.message.empty()) << "no receiver, no panel";
    open();
    EXPECT_EQ(ui.message, "Please select an application.");
    EXPECT_EQ(titles(), (std::vector<std::string>{"mail", "Notes", "Safari"}));
    EXPECT_EQ(ui.shownItems.front().pid, mail);
    EXPECT_EQ(ui.buttonEnabled, false);
    panel.enableAppPanelButton(1);
    EXPECT_EQ(ui.buttonEnabled, true);
    panel.enableAppPanelButton(std::nullopt);
    EXPECT_EQ(ui.buttonEnabled, false);
}

TEST_F(AppPanel, AChosenFileArrivesAfterTheDelayOnlyWhenItIsAnApplication) {
    struct Case {
        const char* what;
        int result;
        fs::path url;
        bool delivered;
        bool alerted;
    };
    const Case cases[] = {
        {"an application", kAppPanelOK, file("Tool", true), true, false},
        {"a document", kAppPanelOK, file("Notes.txt", false), false, true},
        {"cancelled", 0, file("Other", true), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        ui.alerts.clear();
        // Each case opens the panel anew, since end uses up the callback.
        open();
        ui.end(c.result, c.url);
        session.runtime().advance(0.05);
        EXPECT_TRUE(received.empty()) << "not before 0.1 s";
        session.runtime().advance(0.05);
        ASSERT_EQ(received.size(), c.delivered ? 1u : 0u);
        if (c.delivered) {
            EXPECT_EQ(std::get<fs::path>(received.front()), c.url);
        }
        EXPECT_EQ(ui.alerts, c.alerted ? std::vector<std::string>{"The file is not added because it is not an "
                                                                  "application."}
                                       : std::vector<std::string>{});
    }
}

TEST_F(AppPanel, TheAccessoryButtonHandsOverTheRunningApplicationAtOnce) {
    open();
    panel.appPanelSelectProc(2);  // Safari
    // Unlike a file, the running application arrives without the clock moving. Cancelling the
    // panel runs its end callback with result 0, which must not queue a second delivery; the full
    // second below is ten times the file delay.
    EXPECT_EQ(ui.cancels, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(std::get<platform::RunningApplication>(received.front()).pid, safari);
    session.runtime().advance(1.0);
    EXPECT_EQ(received.size(), 1u) << "the cancelled panel hands over nothing more";

    received.clear();
    open();
    // Notes quits after the popup was filled, so index 1 still names it. The panel closes all the
    // same, but the receiver is not given a process that is gone.
    session.system().workspace().quit(notes);
    panel.appPanelSelectProc(1);
    EXPECT_EQ(ui.cancels, 2);
    EXPECT_TRUE(received.empty()) << "an application that quit meanwhile";
}

TEST_F(AppPanel, TheSheetOffersTheApplicationsAndItsButtonPicksTheSelectedOne) {
    qtApplication();
    QWidget window;
    window.show();
    AppPanelDialog dialog;
    AppPanelController controller(dialog);
    // The controller is built from the dialog, so the link back can only be made afterwards; it is
    // in place before the panel opens.
    dialog.setController(&controller);
    controller.openAppPanel(&window, [this](const VT803AppObject& o) { received.push_back(o); });
    ASSERT_TRUE(dialog.panel());
    EXPECT_EQ(attachedSheet(&window), dialog.panel());
    QComboBox* popup = dialog.appPanelPopup();
    ASSERT_EQ(popup->count(), 3);
    EXPECT_EQ(popup->currentIndex(), -1);
    EXPECT_FALSE(dialog.appPanelButton()->isEnabled());

    popup->setCurrentIndex(1);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the test emits it to play that choice.
    emit popup->activated(1);
    EXPECT_TRUE(dialog.appPanelButton()->isEnabled());
    dialog.appPanelButton()->click();
    EXPECT_EQ(attachedSheet(&window), nullptr);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(std::get<platform::RunningApplication>(received.front()).pid, notes);
}

}  // namespace
}  // namespace qvtest
