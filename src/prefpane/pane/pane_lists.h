#pragma once
// What the main window's lists ask of the pane, answered by the pane: its
// fatal alert, its undo stacks and sheets, the tab, the action table and the
// agent link.

#include <QTabWidget>

#include "prefpane/host/sheet_chain.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/pane/action_table.h"
#include "prefpane/pane/lists_host.h"
#include "prefpane/pane/pane.h"

class vantorel_Quorvel_prefpane::ListsHost final : public PaneListsHost {
public:
    explicit ListsHost(vantorel_Quorvel_prefpane& pane) : pane_(pane) {}

    void abend(int64_t status, int64_t code) override { pane_.AbendApp({}, {}, status, code); }
    void setCurrentDevice(VT802DeviceClass* device) override { pane_.currentDevice = device; }
    void removeAllUndoActions() override { pane_.removeAllUndoActions(); }
    void cancelAttachedSheet() override {
        if (pane_.mainWindow) ::cancelAttachedSheet(pane_.mainWindow);
    }
    bool hasAttachedSheet() const override { return attachedSheet(pane_.mainWindow) != nullptr; }
    int mainTabSelectedIndex() const override { return pane_.mainTab ? pane_.mainTab->currentIndex() : 0; }
    // Action table, tabs and modifier-key selectors: the selectors and the
    // rebuild follow here once the pane owns its action table.
    void setModkeySelectorValue(uint64_t) override {}
    void enableButtonSelector() override {}
    void selectButtonSelector(int) override {}
    void updateActionList() override {}
    void chooseOneWayScroll(VT803AppClass* application) override { ActionTable::chooseOneWayScroll(application); }
    void changeSettingApplication(VT803AppClass*) override { pane_.changeSettingApplicationToNone(); }

private:
    vantorel_Quorvel_prefpane& pane_;
};
