/*
 * Helpers built on the pane's interface: they find the current cursor speed and the last selected
 * action, and begin or end a sheet with or without a main window.
 */
#include "prefpane/sheets/editor_pane.h"

#include <QDialog>

#include "prefpane/host/sheet_host.h"
#include "settings/device.h"

VT805CursorSpeedClass* QV200EditorPane::selectedCursorSpeed() {
    VT802DeviceClass* device = currentDevice();
    return device ? device->selectedCursorSpeed() : nullptr;
}

VT804ActionClass* QV200EditorPane::lastSelectedAction() {
    const std::vector<std::size_t> selection = actionSelectionIndexes();
    const std::vector<VT804ActionClass*> actions = arrangedActions();
    // Selection and actions come from separate calls, so the index is checked before use.
    if (selection.empty() || selection.back() >= actions.size()) return nullptr;
    return actions[selection.back()];
}

void QV200beginSheet(QV200EditorPane& pane, QDialog* sheet, SheetController* controller) {
    if (QWidget* window = pane.mainWindow())
        beginSheet(sheet, window, controller, nullptr);
    else
        sheet->open();
}

void QV200endSheet(QV200EditorPane& pane, QDialog* sheet, int result) {
    pane.closeAttachedSheet(sheet);
    // A sheet that was opened by itself is not attached and is finished directly.
    if (attachedSheet(pane.mainWindow()) == sheet)
        endSheet(sheet, result);
    else
        sheet->done(result);
}
