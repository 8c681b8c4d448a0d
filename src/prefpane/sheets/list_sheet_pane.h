#pragma once
// What the device and application list sheets use of the pane: its store
// context, its two lists as the main window arranges them, the application
// panel, and the undo and action-table hooks that opening and closing a sheet
// run. The pane's principal class implements it; a test implements it over a
// store of its own.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "settings/application.h"
#include "settings/store.h"

class QWidget;
class VT802DeviceClass;

class QV220ListSheetPane {
public:
    virtual ~QV220ListSheetPane() = default;

    virtual VT814Context* managedObjectContext() = 0;
    virtual VT802DeviceClass* currentDevice() = 0;

    // The device list: every stored device the main window shows, fetched
    // again at each call, and the row the main window shows.
    virtual std::vector<VT802DeviceClass*> arrangedDevices() = 0;
    virtual std::optional<std::size_t> deviceSelectionIndex() = 0;
    virtual void setDeviceSelectionIndex(std::size_t row) = 0;

    // The application list: the current device's applications or, on the
    // snapping tab, the snapping targets; fetched again at each call.
    virtual std::vector<VT803AppClass*> arrangedApplications() = 0;
    virtual std::optional<std::size_t> appSelectionIndex() = 0;
    virtual void setAppSelectionIndex(std::size_t row) = 0;
    virtual bool isAppListFilterSnapping() = 0;

    // The main window gives up its first responder; false when an edit there
    // cannot be committed.
    virtual bool commitMainWindowEditing() = 0;
    virtual void removeAllUndoActions() = 0;

    // The action table: its filter removed, rebuilt, and the button-group
    // selector laid out again for the current device's button count.
    virtual void removeActionListFilter() = 0;
    virtual void updateActionList() = 0;
    virtual void changeButtonCount() = 0;

    // The application panel; the completion hears a file URL or a running
    // application, or nothing when the user cancelled.
    virtual void openAppPanel(QWidget* window, std::function<void(const VT803AppObject&)> completion) = 0;
};
