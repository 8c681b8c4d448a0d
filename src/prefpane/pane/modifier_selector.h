#pragma once
// The three modifier-key selectors of the main window's tabs (buttons,
// wheel, chording): four cells each (Command, Shift, Option, Control) whose
// sum is the left-key modifier bits of the actions shown. The three always
// show one value, read from the buttons tab's selector. While the selectors
// are available, holding modifier keys in the pane's windows selects them
// too, through an application-wide event monitor, unless the selectors are
// locked: then only clicks change them. Main thread only.

#include <QObject>
#include <Qt>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QEvent;
class QKeyEvent;

// The cells' bits, by cell.
inline constexpr std::array<uint64_t, 4> kModkeySelectorCellBits = {0x08, 0x02, 0x20, 0x01};
inline constexpr uint64_t kModkeySelectorMask = 0x08 | 0x02 | 0x20 | 0x01;

enum class ModkeyMatrix { OnButton, OnWheel, OnChording };
inline constexpr std::size_t kModkeyMatrixCount = 3;

// What the availability of the selectors depends on, as the window shows
// it at the moment of asking.
struct ModkeySelectorState {
    bool selectorEnabled = true;  // modkeySelectorOnButton is enabled
    bool sheetAttached = false;   // a sheet is attached to the main window
    std::size_t selectedTab = 0;
    bool editingButtonTable = false;    // the control being edited is the button table
    bool editingClickEditable = false;  // ... or a click-editable label
};

// The selector value of Qt's keyboard modifiers (Meta is the Command key).
uint64_t modkeySelectorValueOfModifiers(Qt::KeyboardModifiers modifiers);
// The same for a key event: a modifier key being pressed counts as held, one
// being released as no longer held, whatever the event's own modifiers say.
uint64_t modkeySelectorValueOfKeyEvent(const QKeyEvent& event);

class ModkeySelectors {
public:
    ModkeySelectors();
    ~ModkeySelectors();
    ModkeySelectors(const ModkeySelectors&) = delete;
    ModkeySelectors& operator=(const ModkeySelectors&) = delete;

    // Inputs from the window.
    std::function<ModkeySelectorState()> state;
    // The rebuild of the visible action table.
    std::function<void()> updateActionList;
    // Told after a matrix's cells changed, so that its widget follows.
    std::function<void(ModkeyMatrix)> matrixChanged;

    void registerModKeyEventMonitor();
    void removeModKeyEventMonitor();
    bool hasModKeyEventMonitor() const { return monitor_ != nullptr; }
    // What the monitor does with a key-down or modifier change.
    void handleModifierEvent(uint64_t value);

    bool isModkeySelectorAvailable() const;
    void changeModkeySelector(uint64_t value);
    // A click left the matrix showing value; unavailable, the matrix is put
    // back to another selector's value.
    void clickModkeySelector(ModkeyMatrix matrix, uint64_t value);
    uint64_t modkeySelectorValue(ModkeyMatrix matrix) const { return values_[index(matrix)]; }
    uint64_t modkeySelectorValue() const { return modkeySelectorValue(ModkeyMatrix::OnButton); }
    bool isCellSelected(ModkeyMatrix matrix, std::size_t cell) const;
    void setModkeySelectorValue(uint64_t value);
    void setModkeySelector(ModkeyMatrix matrix, uint64_t value);

    // One lock for the three tabs.
    void changeModkeyLock(bool on);
    bool modkeyLock(ModkeyMatrix matrix) const { return locks_[index(matrix)]; }

private:
    class Monitor;
    static std::size_t index(ModkeyMatrix m) { return static_cast<std::size_t>(m); }

    std::array<uint64_t, kModkeyMatrixCount> values_{};
    std::array<bool, kModkeyMatrixCount> locks_{};
    std::unique_ptr<Monitor> monitor_;
};
