#pragma once
// A stand-in for the pane's principal class, as the editor's sheets and
// fields see it: a store with one device and its default application, the
// action table as a plain list with a selection, and a record of what the
// sheets asked of the pane.

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "prefpane/qt_application.h"
#include "prefpane/sheets/editor_pane.h"
#include "settings/settings_fixture.h"
#include "sim/runtime.h"
#include "sim/system.h"

namespace qvtest {

class FakeEditorPane : public QV200EditorPane {
public:
    // What the fatal alert throws here in place of ending the process.
    struct Abend {
        int64_t code1 = 0, code2 = 0;
    };

    QWidget* mainWindow() override { return window; }
    bool commitEditing(QWidget*) override { return commitAllowed; }
    void closeAttachedSheet(QWidget*) override { calls.push_back("closeAttachedSheet"); }
    void mocUndoRegisterWindow(QWidget*) override { calls.push_back("mocUndoRegisterWindow"); }
    void removeAllUndoActions() override {
        calls.push_back("removeAllUndoActions");
        if (context) {
            context->processPendingChanges();
            context->undoManager()->removeAllActions();
        }
    }
    platform::store::Context* moc() override { return context; }
    VT802DeviceClass* currentDevice() override { return device; }
    VT803AppClass* currentApplication() override { return application; }
    std::vector<VT804ActionClass*> arrangedActions() override { return actions; }
    std::vector<std::size_t> actionSelectionIndexes() override { return selection; }
    void setActionSelectionIndexes(std::vector<std::size_t> indexes) override { selection = std::move(indexes); }
    void updateActionList() override { calls.push_back("updateActionList"); }
    int mainTabSelectedIndex() override { return mainTab; }
    void changeModkeySelector(uint64_t modkeys) override {
        calls.push_back("changeModkeySelector " + std::to_string(modkeys));
    }
    void changeButtonState(std::optional<std::size_t> buttonIX) override {
        calls.push_back(buttonIX ? "changeButtonState " + std::to_string(*buttonIX) : "changeButtonState none");
    }
    int addChordingActionWithDevice(VT802DeviceClass&, uint64_t button, std::string_view scroll) override {
        calls.push_back("add " + std::to_string(button) + " " + std::string(scroll));
        return addStatus;
    }
    void changeAllChordingActionsForButton(uint64_t button, std::string_view scroll, VT802DeviceClass&,
                                           uint64_t newButton, std::string_view newScroll) override {
        calls.push_back("change " + std::to_string(button) + " " + std::string(scroll) + " to " +
                        std::to_string(newButton) + " " + std::string(newScroll));
    }
    void initAllChordingActionsForButton(uint64_t button, std::string_view scroll, VT802DeviceClass&) override {
        calls.push_back("init " + std::to_string(button) + " " + std::string(scroll));
    }
    [[noreturn]] void AbendApp(std::string_view, std::string_view, int64_t code1, int64_t code2) override {
        throw Abend{code1, code2};
    }
    void openAppPanel(std::function<void(const VT803AppObject&)> answer) override {
        calls.push_back("openAppPanel");
        if (answer) answer(panelAnswer);
    }
    QWidget* sensitivityText() override { return sensitivityField; }
    QWidget* trackingText() override { return trackingField; }

    platform::store::Context* context = nullptr;
    VT802DeviceClass* device = nullptr;
    VT803AppClass* application = nullptr;
    QWidget* window = nullptr;
    QWidget* sensitivityField = nullptr;
    QWidget* trackingField = nullptr;
    std::vector<VT804ActionClass*> actions;
    std::vector<std::size_t> selection;
    int mainTab = 0;
    bool commitAllowed = true;
    int addStatus = 0;
    VT803AppObject panelAnswer;
    std::vector<std::string> calls;
};

// The store of the settings fixture behind a fake pane, with the device's
// five favourite cursor speeds.
class EditorPaneTest : public ActionsTest {
protected:
    // Widgets of a test's own fixture may be made before SetUp.
    EditorPaneTest() { qtApplication(); }

    void SetUp() override {
        ActionsTest::SetUp();
        if (HasFatalFailure()) return;
        device->setValue("pointerResolution", "400");
        ASSERT_TRUE(device->insert5CursorSpeedsWithSens(400, 0.6875));
        pane.context = moc.get();
        pane.device = device;
        pane.application = def;
        moc->processPendingChanges();
        moc->undoManager()->removeAllActions();
    }

    // Puts the actions in the pane's table, selecting the last one.
    void show(std::vector<VT804ActionClass*> actions) {
        pane.actions = std::move(actions);
        pane.selection = {pane.actions.size() - 1};
    }

    sim::Alerts& alerts() { return session.system().alerts(); }
    void advance(double seconds) { session.runtime().advance(seconds); }

    FakeEditorPane pane;
};

}  // namespace qvtest
