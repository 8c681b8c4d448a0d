#pragma once
// The main window's action tables: the tabs (0 buttons, 1 wheel, 2 chording,
// 3 snapping applications), the button groups of 8, the rebuild of the shared
// action list for the visible tab, the wheel controls, and the chord
// operations of the chording sheet.
//
// A rebuild inserts the rows that are missing, so that every operation shown
// has an Action record to edit. Those inserts are never undoable: undo
// registration is off for the whole rebuild and back on however it ends.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "prefpane/pane/action_list.h"
#include "prefpane/pane/modifier_selector.h"
#include "prefpane/pane/wheel_controls.h"
#include "settings/store.h"

class VT802DeviceClass;
class VT803AppClass;
class VT804ActionClass;

inline constexpr std::size_t kActionTabButtons = 0;
inline constexpr std::size_t kActionTabWheel = 1;
inline constexpr std::size_t kActionTabChording = 2;
inline constexpr std::size_t kActionTabSnapping = 3;
inline constexpr int64_t kActionTableChordFailure = 1280424;

class ActionTable {
public:
    // What the table needs of the rest of the pane; each may be left empty.
    struct Pane {
        std::function<VT814Context*()> moc;
        // The last selected object of the application list.
        std::function<VT803AppClass*()> selectedApplication;
        std::function<VT802DeviceClass*()> currentDevice;
        std::function<void()> updateAppListFilter;
        std::function<void()> removeAllUndoActions;
        std::function<void(bool hidden)> setCommonControlsHidden;
        // The button table is enabled and the main window is key.
        std::function<bool()> buttonTableActive;
    };

    explicit ActionTable(Pane pane);
    ~ActionTable();
    ActionTable(const ActionTable&) = delete;
    ActionTable& operator=(const ActionTable&) = delete;

    // What the table was given; the widgets fill in what only they know.
    Pane& pane() { return pane_; }
    ActionList& actionList() { return actionList_; }
    ModkeySelectors& modkeySelectors() { return modkeys_; }
    WheelControls& wheelControls() { return wheel_; }

    // Told when the widgets must follow: the button groups (count or
    // selection), the pressed buttons, the wheel controls and switches.
    std::function<void()> buttonSelectorChanged;
    std::function<void()> buttonStateChanged;
    std::function<void()> wheelControlsChanged;
    // Told first thing when this object ends.
    std::function<void()> willBeDestroyed;

    // ---- tabs and button groups
    void tabView(std::size_t selectedIndex);
    std::size_t mainTabSelectedIndex() const { return tab_; }
    void enableButtonSelector();
    void changeButtonCount() { enableButtonSelector(); }
    // The selector's own action: column is the cell the user chose.
    void changeButtonSelector(int column);
    // A group of 0 or more is selected first; -1 keeps the selection.
    void selectButtonSelector(int group);
    int buttonSelectorColumns() const { return columns_; }
    int buttonSelectorSelectedColumn() const { return selectedColumn_; }
    // A button pressed or released on the device picture; none clears the
    // pressed buttons.
    void changeButtonState(std::optional<std::pair<uint64_t, bool>> picture);
    uint32_t buttonState() const { return buttonState_; }

    // ---- the action list
    // At each selection of the pane: the list starts empty on the store now
    // open.
    void setupActionList();
    // When the pane is left: the monitor goes, and the list and the wheel
    // controls forget the store's objects before the store closes.
    void removeModKeyEventMonitor();
    void updateActionList();
    void updateButtonAction(VT803AppClass* application);
    void updateScrollAction(VT803AppClass* application);
    void updateChordingAction(VT803AppClass* application);
    static VT804ActionClass* insertActionWithApplication(VT803AppClass* application, uint64_t button,
                                                         std::string_view scroll, uint64_t modkeys);
    static VT804ActionClass* insertChordingActionWithApplication(VT803AppClass* application, uint64_t button,
                                                                 std::string_view scroll, uint64_t modkeys);
    // The wheel tab's name field edited; answers the text the field shows
    // afterwards (the default name again when it was cleared).
    std::string changeScrollText(WheelControl control, std::string_view text);
    // None: after a rebuild, the switches read from the actions. An axis:
    // its switch was set to on by the user.
    void scrollWaySelector();
    void scrollWaySelector(WheelAxis axis, bool on);
    static void chooseOneWayScroll(VT803AppClass* application);

    // ---- chord operations
    static std::set<std::string> allChordingOperationsForDevice(const VT802DeviceClass* device);
    static VT804ActionClass* addChordingActionWithApplication(VT803AppClass* application, uint64_t button,
                                                              std::string_view scroll);
    [[nodiscard]] static int addChordingActionWithDevice(VT802DeviceClass* device, uint64_t button,
                                                         std::string_view scroll);
    static bool initAllChordingActionsForButton(uint64_t button, std::string_view scroll,
                                                const VT802DeviceClass* device);
    static bool changeAllChordingActionsForButton(uint64_t button, std::string_view scroll,
                                                  const VT802DeviceClass* device, uint64_t newButton,
                                                  std::string_view newScroll);

private:
    VT814Context* moc() const { return pane_.moc ? pane_.moc() : nullptr; }
    VT802DeviceClass* currentDevice() const { return pane_.currentDevice ? pane_.currentDevice() : nullptr; }
    void observeContext();
    void tellWheelControls();

    Pane pane_;
    ActionList actionList_;
    ModkeySelectors modkeys_;
    WheelControls wheel_;
    std::size_t tab_ = kActionTabButtons;
    int columns_ = 0;
    int selectedColumn_ = -1;
    uint32_t buttonState_ = 0;
    VT814Context* observed_ = nullptr;
    // The context's observer outlives this object (the context may be gone
    // first, so it is never removed); it checks this before calling in.
    std::shared_ptr<ActionTable*> alive_;
};
