#pragma once
// What the main window's lists ask of the rest of the pane: the action table
// and its selectors, the undo stacks and the sheet chain, the agent link, and
// the pane's fatal alert. The pane implements it; tests record the calls.

#include <cstdint>

class VT802DeviceClass;
class VT803AppClass;

class PaneListsHost {
public:
    virtual ~PaneListsHost() = default;

    // The pane's fatal alert with the status and the code; it ends the
    // host, so a caller returns at once should it come back.
    virtual void abend(int64_t status, int64_t code) = 0;

    // The device the window now edits (none when no device is selected).
    virtual void setCurrentDevice(VT802DeviceClass* device) = 0;

    // --- Undo stacks and sheets.
    virtual void removeAllUndoActions() = 0;
    // Cancels the sheets attached to the main window, innermost first.
    virtual void cancelAttachedSheet() = 0;
    virtual bool hasAttachedSheet() const = 0;

    // --- The action table and the selectors above it.
    virtual int mainTabSelectedIndex() const = 0;
    virtual void setModkeySelectorValue(uint64_t modkeys) = 0;
    virtual void enableButtonSelector() = 0;
    virtual void selectButtonSelector(int group) = 0;
    virtual void updateActionList() = 0;
    // Marks the application's one-way wheel actions.
    virtual void chooseOneWayScroll(VT803AppClass* application) = 0;

    // --- The agent: the pane now edits the application the list shows.
    virtual void changeSettingApplication() = 0;
};
