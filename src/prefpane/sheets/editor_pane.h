#pragma once
// What the action editor, the chording sheet, the value fields, the speed help
// panel, the DPI table and the wheel-mode sheet ask of the pane's principal
// class. The pane hands itself to them as this interface, so each of them
// can be driven by a test without the pane's windows.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/application.h"

class QDialog;
class QWidget;
class SheetController;
class VT802DeviceClass;
class VT803AppClass;
class VT804ActionClass;
class VT805CursorSpeedClass;

namespace platform::store {
class Context;
}

class QV200EditorPane {
public:
    virtual ~QV200EditorPane() = default;

    // --- windows
    // The pane's main window: sheets are window-modal on it. None in a test
    // without widgets.
    virtual QWidget* mainWindow() = 0;
    // Asks the window to end the edit in progress (its focused field commits
    // its text); false when the edit cannot be committed.
    virtual bool commitEditing(QWidget* window) = 0;
    // Closes the sheets attached to the window, innermost first.
    virtual void closeAttachedSheet(QWidget* window) = 0;
    // Store changes made while the sheet is open are undone from the sheet.
    virtual void mocUndoRegisterWindow(QWidget* sheet) = 0;
    // Empties the store's undo stack and those of the pane's windows.
    virtual void removeAllUndoActions() = 0;

    // --- the store and the current device
    virtual platform::store::Context* moc() = 0;
    virtual VT802DeviceClass* currentDevice() = 0;
    // The application whose settings the main window shows.
    virtual VT803AppClass* currentApplication() = 0;
    VT805CursorSpeedClass* selectedCursorSpeed();

    // --- the action list of the main window's table
    // The actions the table shows, in its order.
    virtual std::vector<VT804ActionClass*> arrangedActions() = 0;
    virtual std::vector<std::size_t> actionSelectionIndexes() = 0;
    virtual void setActionSelectionIndexes(std::vector<std::size_t> indexes) = 0;
    // The last selected action; none without a selection.
    VT804ActionClass* lastSelectedAction();
    virtual void updateActionList() = 0;
    // 0 buttons, 1 scrolls, 2 chords.
    virtual int mainTabSelectedIndex() = 0;
    // The modifier-key selectors above the table (0: no modifier keys).
    virtual void changeModkeySelector(uint64_t modkeys) = 0;
    // The pressed-button highlight of the device picture (none: cleared).
    virtual void changeButtonState(std::optional<std::size_t> buttonIX) = 0;

    // --- chords of the current device, in every application
    // 0, or the status of the insertion that failed.
    virtual int addChordingActionWithDevice(VT802DeviceClass& device, uint64_t button, std::string_view scroll) = 0;
    virtual void changeAllChordingActionsForButton(uint64_t button, std::string_view scroll, VT802DeviceClass& device,
                                                   uint64_t newButton, std::string_view newScroll) = 0;
    virtual void initAllChordingActionsForButton(uint64_t button, std::string_view scroll,
                                                 VT802DeviceClass& device) = 0;

    // The fatal error alert with the error stack; the pane ends the host
    // process after it.
    [[noreturn]] virtual void AbendApp(std::string_view message, std::string_view table, int64_t code1,
                                       int64_t code2) = 0;

    // The application panel; the answer hears a file or a running
    // application, or nothing when the user cancelled.
    virtual void openAppPanel(std::function<void(const VT803AppObject&)> answer) = 0;

    // --- the cursor-speed fields of the main window (none without widgets)
    virtual QWidget* sensitivityText() = 0;
    virtual QWidget* trackingText() = 0;
};

// Begins the sheet on the pane's main window (without one it opens by itself).
void QV200beginSheet(QV200EditorPane& pane, QDialog* sheet, SheetController* controller);
// Closes the sheets attached to the sheet, then ends it with the result.
void QV200endSheet(QV200EditorPane& pane, QDialog* sheet, int result);
