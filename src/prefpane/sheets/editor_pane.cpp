#include "prefpane/sheets/editor_pane.h"

#include "settings/device.h"

VT805CursorSpeedClass* QV200EditorPane::selectedCursorSpeed() {
    VT802DeviceClass* device = currentDevice();
    return device ? device->selectedCursorSpeed() : nullptr;
}

VT804ActionClass* QV200EditorPane::lastSelectedAction() {
    const std::vector<std::size_t> selection = actionSelectionIndexes();
    const std::vector<VT804ActionClass*> actions = arrangedActions();
    if (selection.empty() || selection.back() >= actions.size()) return nullptr;
    return actions[selection.back()];
}
