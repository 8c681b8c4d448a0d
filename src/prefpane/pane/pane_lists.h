#pragma once
// What the main window's lists ask of the pane, answered by the pane: its
// fatal alert, its undo stacks and sheets, the tab, the action table and the
// agent link.

#include "prefpane/host/sheet_host.h"
#include "prefpane/pane/action_table.h"
#include "prefpane/pane/agent_commands.h"
#include "prefpane/pane/lists_host.h"
#include "prefpane/pane/pane.h"

class vantorel_Quorvel_prefpane::ListsHost final : public PaneListsHost {
public:
    explicit ListsHost(vantorel_Quorvel_prefpane& pane) : pane_(pane) {}

    void abend(int64_t status, int64_t code) override { pane_.AbendApp({}, {}, status, code); }
    void setCurrentDevice(VT802DeviceClass* device) override {
        pane_.currentDevice = device;
        // The error-info button follows the device's diagnosis.
        emit pane_.errorInfoButtonChanged();
    }
    void removeAllUndoActions() override { pane_.removeAllUndoActions(); }
    void cancelAttachedSheet() override { pane_.cancelAttachedSheet(); }
    bool hasAttachedSheet() const override { return attachedSheet(pane_.mainWindow) != nullptr; }
    int mainTabSelectedIndex() const override { return static_cast<int>(pane_.actionTable().mainTabSelectedIndex()); }
    void setModkeySelectorValue(uint64_t modkeys) override {
        pane_.actionTable().modkeySelectors().setModkeySelectorValue(modkeys);
    }
    void enableButtonSelector() override { pane_.actionTable().enableButtonSelector(); }
    void selectButtonSelector(int group) override { pane_.actionTable().selectButtonSelector(group); }
    void updateActionList() override { pane_.actionTable().updateActionList(); }
    void chooseOneWayScroll(VT803AppClass* application) override { ActionTable::chooseOneWayScroll(application); }
    void changeSettingApplication() override { pane_.agentCommands().changeSettingApplication(std::nullopt); }

private:
    vantorel_Quorvel_prefpane& pane_;
};
