/*
 * Turns Qt keyboard state into a four-bit selector value and keeps one such value per matrix.
 * While the monitor is installed, key events pass through modkeySelectorValueOfKeyEvent to
 * handleModifierEvent, which drops them when the selectors are locked or the value is unchanged,
 * then to changeModkeySelector, which drops them when the selectors are unavailable. Clicks enter
 * at clickModkeySelector and skip the lock. Accepted values from both paths reach
 * setModkeySelectorValue, which writes all matrices and then asks for one rebuild of the action
 * list.
 */
#include "prefpane/pane/modifier_selector.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace {

// NoModifier doubles as the answer for an ordinary key; both callers test for it.
Qt::KeyboardModifier modifierOfKey(int key) {
    switch (key) {
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R: return Qt::MetaModifier;
        case Qt::Key_Shift: return Qt::ShiftModifier;
        case Qt::Key_Alt:
        case Qt::Key_AltGr: return Qt::AltModifier;
        case Qt::Key_Control: return Qt::ControlModifier;
        default: return Qt::NoModifier;
    }
}

}  // namespace

// Command with Shift gives 0x08 | 0x02 = 0x0A. Flags outside these four, such as the keypad's, add
// nothing.
uint64_t modkeySelectorValueOfModifiers(Qt::KeyboardModifiers modifiers) {
    uint64_t value = 0;
    if (modifiers & Qt::MetaModifier) value |= 0x08;
    if (modifiers & Qt::ShiftModifier) value |= 0x02;
    if (modifiers & Qt::AltModifier) value |= 0x20;
    if (modifiers & Qt::ControlModifier) value |= 0x01;
    return value;
}

// If Shift is released while Command stays down and the event still reports both, Shift is cleared
// here and the result is 0x08.
uint64_t modkeySelectorValueOfKeyEvent(const QKeyEvent& event) {
    Qt::KeyboardModifiers modifiers = event.modifiers();
    // Platforms disagree on whether a modifier key's own event already
    // carries its flag, so the key itself decides.
    if (Qt::KeyboardModifier own = modifierOfKey(event.key()); own != Qt::NoModifier) {
        if (event.type() == QEvent::KeyPress)
            modifiers |= own;
        else
            modifiers &= ~Qt::KeyboardModifiers(own);
    }
    return modkeySelectorValueOfModifiers(modifiers);
}

// Sees the key presses of the whole application, and the releases of
// modifier keys, and passes every event on.
class ModkeySelectors::Monitor : public QObject {
public:
    explicit Monitor(ModkeySelectors& owner) : owner_(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // An event that climbs to parent widgets comes by again; the
            // value is the same then, so it changes nothing.
            if (event->type() == QEvent::KeyPress || modifierOfKey(key->key()) != Qt::NoModifier)
                owner_.handleModifierEvent(modkeySelectorValueOfKeyEvent(*key));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ModkeySelectors& owner_;
};

ModkeySelectors::ModkeySelectors() = default;

ModkeySelectors::~ModkeySelectors() { removeModKeyEventMonitor(); }

void ModkeySelectors::registerModKeyEventMonitor() {
    // A second filter would handle each event twice.
    if (monitor_) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    monitor_ = std::make_unique<Monitor>(*this);
    app->installEventFilter(monitor_.get());
}

void ModkeySelectors::removeModKeyEventMonitor() {
    if (!monitor_) return;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(monitor_.get());
    monitor_.reset();
}

// changeModkeyLock sets all locks together, so the buttons tab's lock stands for all three. The
// comparison spares the action list a rebuild on auto-repeated keys.
void ModkeySelectors::handleModifierEvent(uint64_t value) {
    if (modkeyLock(ModkeyMatrix::OnButton)) return;
    if (value != modkeySelectorValue()) changeModkeySelector(value);
}

bool ModkeySelectors::isModkeySelectorAvailable() const {
    // Without a state callback the defaults apply, and they count as available.
    ModkeySelectorState s = state ? state() : ModkeySelectorState{};
    return s.selectorEnabled && !s.sheetAttached && s.selectedTab <= 2 && !s.editingButtonTable &&
           !s.editingClickEditable;
}

void ModkeySelectors::changeModkeySelector(uint64_t value) {
    if (isModkeySelectorAvailable()) setModkeySelectorValue(value);
}

void ModkeySelectors::clickModkeySelector(ModkeyMatrix matrix, uint64_t value) {
    if (isModkeySelectorAvailable()) {
        setModkeySelectorValue(value);
        return;
    }
    // The clicked widget already shows the new value. With the buttons at 0x08, a refused click on
    // the wheel's matrix stores 0x08 there again and matrixChanged makes the widget follow.
    ModkeyMatrix other = matrix == ModkeyMatrix::OnButton ? ModkeyMatrix::OnWheel : ModkeyMatrix::OnButton;
    setModkeySelector(matrix, modkeySelectorValue(other));
}

bool ModkeySelectors::isCellSelected(ModkeyMatrix matrix, std::size_t cell) const {
    return cell < kModkeySelectorCellBits.size() && (modkeySelectorValue(matrix) & kModkeySelectorCellBits[cell]);
}

void ModkeySelectors::setModkeySelectorValue(uint64_t value) {
    // The matrices are all written before the rebuild, so it reads the new value.
    for (std::size_t m = 0; m < kModkeyMatrixCount; ++m) setModkeySelector(static_cast<ModkeyMatrix>(m), value);
    if (updateActionList) updateActionList();
}

void ModkeySelectors::setModkeySelector(ModkeyMatrix matrix, uint64_t value) {
    values_[index(matrix)] = value & kModkeySelectorMask;
    // Told even when the value is the same, because a refused click relies on it to reset the
    // widget.
    if (matrixChanged) matrixChanged(matrix);
}

void ModkeySelectors::changeModkeyLock(bool on) { locks_.fill(on); }
