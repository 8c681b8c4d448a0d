#pragma once
// What the agent's commands and the agent's control ask of the pane,
// answered by the pane, and the pointer's way over the views it tracks: the
// device picture (where every button behaves as itself), the action table
// (its help text) and the modifier-key selectors (their labels).

#include <QObject>
#include <QPointer>

#include "prefpane/pane/agent_commands.h"
#include "prefpane/pane/agent_control.h"
#include "prefpane/pane/pane.h"

class vantorel_Quorvel_prefpane::AgentHost final : public QObject, public AgentCommandsHost, public AgentControlHost {
public:
    explicit AgentHost(vantorel_Quorvel_prefpane& pane);
    ~AgentHost() override;

    // --- AgentCommandsHost
    VT814Context* managedObjectContext() const override { return pane_.managedObjectContext.get(); }
    void dropManagedObjectContext() override { pane_.managedObjectContext.reset(); }
    VT802DeviceClass* currentDevice() const override { return pane_.currentDevice; }
    bool commitEditing() override { return pane_.commitEditing(); }
    void removeAllUndoActions() override { pane_.removeAllUndoActions(); }
    bool isAppListFilterSnapping() const override;
    VT803AppClass* selectedApplication() const override;
    void abend(const platform::Error* error, int64_t code1, int64_t code2) override {
        pane_.abend(error, code1, code2);
    }

    // --- AgentControlHost
    void setRestarting(bool restarting) override;
    void showAll() override { pane_.showAll(); }

    // Watches the pointer entering and leaving the pane's tracked views.
    void addTrackingAreas();
    bool eventFilter(QObject* watched, QEvent* event) override;

    AgentCommands commands;
    AgentControl control;

private:
    void modkeyLabelsVisible(bool visible);

    vantorel_Quorvel_prefpane& pane_;
    // The views may go before the pane does.
    std::vector<QPointer<QWidget>> tracked_;
};
