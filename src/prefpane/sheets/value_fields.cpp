/*
 * Implements the number fields for cursor speed and scrolling, with the arrow-key steps, text
 * conversions and too-fast safeguard they use. A field reads its text from the selected favourite
 * or action and observes that object, so changes made elsewhere show up too. Arrow keys step the
 * visible text within a fixed range and write at once; finished edits are parsed and validated
 * first, and refused input is replaced by the model's text. After an accepted sensitivity edit,
 * the safeguard may ask the user to keep the speed, and restores it when time runs out.
 */
#include "prefpane/sheets/value_fields.h"

#include <QKeyEvent>
#include <QMessageBox>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

#include "platform/foundation/text.h"
#include "platform/platform.h"
#include "platform/system/alerts.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/sheets/editor_pane.h"
#include "services/utilities.h"
#include "settings/action.h"
#include "settings/cursor_speed.h"
#include "settings/kinds/scroll.h"

namespace {

// Each row gives the key, minimum, maximum, whether steps are fine, and the digit to step. The
// digit is read only when the steps are not fine. These limits bind arrow steps; typed values go
// through the model's validators instead.
constexpr std::array<QV230FieldRange, 6> kRanges{{
    {"sensitivityDisplay", 5, 1900, false, 0},
    {"trackingSpeed", 0, 20, true, 0},
    {"QV752scrollSensFactor", -100, 1, true, 0},
    {"QV752scrollAcceleration", 0, 20, true, 0},
    {"QV752scrollLines", 0, 1000, false, 1},
    {"QV752scrollIntervalMS", 1, 5000, false, 0},
}};

constexpr const char* kTooFast = "Cursor speed is too fast. It will be restored to the system defaults in 5 seconds.";

std::string toStd(const QString& s) { return s.toStdString(); }

// The selection of the whole text a moment after the field takes the focus,
// so the click that focused it does not place the caret over it.
void selectAllSoon(QLineEdit* field) {
    // The task is filed under the field, whose destructor cancels its tasks; otherwise the lambda
    // could run on a deleted field.
    platform::mainLoop().performAfter(0.3, platform::PerformKey{field, "selectAll", {}},
                                      [field] { field->selectAll(); });
}

// Up, Down and their Shift forms; none for any other key.
std::optional<std::pair<bool, bool>> arrowOf(const QKeyEvent* event) {
    // The first value is true for Up, the second is true when Shift is held.
    if (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down) return std::nullopt;
    return std::pair{event->key() == Qt::Key_Up, (event->modifiers() & Qt::ShiftModifier) != 0};
}

}  // namespace

// ---- ranges and steps

const QV230FieldRange* QV230fieldRangeForKey(std::string_view key) {
    for (const QV230FieldRange& range : kRanges)
        if (range.key == key) return &range;
    return nullptr;
}

// Shift selects another fine step, or moves one digit lower: for QV752scrollLines from digit 1 to
// digit 0. The clamp comes last, so a trackingSpeed step that reaches 21 ends at 20.
double QV230steppedValue(const QV230FieldRange& range, double value, bool up, bool shift) {
    const double stepped = range.fine ? VT812numberCounter(up, shift ? 1 : 0, value)
                                      : VT812numberCounterAtDigit(shift ? range.digit - 1 : range.digit, up, value);
    return std::clamp(stepped, range.minimum, range.maximum);
}

std::optional<double> QV230arrowStep(const QV230FieldRange& range, std::string_view text, double modelValue, bool up,
                                     bool shift) {
    // The text may hold an edit not committed yet; it is what the user sees.
    std::string_view trimmed = text;
    // One leading plus sign is dropped, so "+5" steps from 5. Text that is not a number, such as
    // an empty field, falls back to the model's value.
    if (!trimmed.empty() && trimmed.front() == '+') trimmed.remove_prefix(1);
    const double current = platform::parseDouble(trimmed).value_or(modelValue);
    const double next = QV230steppedValue(range, current, up, shift);
    // At a limit the clamp gives the same number back, for example Up at 20 for trackingSpeed, and
    // the callers then write nothing.
    if (next == current) return std::nullopt;
    return next;
}

// ---- the model behind the fields

std::optional<double> QV230cursorSpeedValue(const VT805CursorSpeedClass& cs, std::string_view key) {
    std::optional<std::string> text;
    if (key == "sensitivityDisplay") text = cs.sensitivityDisplay();
    if (key == "trackingSpeed")
        if (const std::string* s = cs.value("trackingSpeed").string()) text = *s;
    if (!text) return std::nullopt;
    return platform::doubleValue(*text);
}

std::string QV230cursorSpeedText(const VT805CursorSpeedClass& cs, std::string_view key) {
    auto v = QV230cursorSpeedValue(cs, key);
    return v ? platform::formatG(*v) : std::string();
}

// The sensitivity goes through its own setter as a number, while the tracking speed is stored as
// text. An unknown key changes nothing.
void QV230setCursorSpeedValue(VT805CursorSpeedClass& cs, std::string_view key, double value) {
    if (key == "sensitivityDisplay") cs.setSensitivityDisplay(value);
    if (key == "trackingSpeed") cs.setValue("trackingSpeed", platform::formatG(value));
}

std::string QV234scrollText(const VT804ActionClass& action, std::string_view key) {
    if (key == "QV752scrollSensFactor") return QV752scrollSensFactor(action);
    if (key == "QV752scrollAcceleration") return QV752scrollAcceleration(action);
    if (key == "QV752scrollLines") return QV752scrollLines(action);
    if (key == "QV752scrollIntervalMS") return QV752scrollIntervalMS(action);
    return std::string();
}

void QV234setScrollValue(VT804ActionClass& action, std::string_view key, double value) {
    const std::string text = platform::formatG(value);
    if (key == "QV752scrollSensFactor") setQV752scrollSensFactor(action, platform::Value(text));
    if (key == "QV752scrollAcceleration") setQV752scrollAcceleration(action, text);
    if (key == "QV752scrollLines") setQV752scrollLines(action, text);
    if (key == "QV752scrollIntervalMS") setQV752scrollIntervalMS(action, platform::Value(text));
}

// ---- value transformers

std::string QV200SensitivityTransClass::reverseTransformedValue(std::string_view typed) {
    const double v = std::trunc(platform::doubleValue(typed));
    const double clamped = std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
    return platform::formatC("%d", static_cast<int>(clamped));
}

// The slider runs on the square root of the speed, so low speeds get more of its travel: moving
// from 0 to 1 covers speeds 0 to 1, but from 3 to 4 covers 9 to 16. Negative speeds count as 0.
double QV200TrackingTransClass::transformedValue(double trackingSpeed) {
    return std::sqrt(std::max(0.0, trackingSpeed));
}

// Squares the slider position and keeps three significant digits: 1.5 gives "2.25", and 4.47 gives
// 19.9809, which is written as "20".
std::string QV200TrackingTransClass::reverseTransformedValue(double sliderValue) {
    return platform::formatC("%.3g", sliderValue * sliderValue);
}

// Pads to at least four digits without cutting longer values: 255 gives "0x00FF" and 74565 gives
// "0x12345". A negative value shows its 64-bit two's complement form.
std::string QV200HexTransClass::transformedValue(int64_t value) {
    return platform::formatC("0x%04llX", static_cast<unsigned long long>(value));
}

// ---- the too-fast safeguard

QV230SpeedSafeguard::~QV230SpeedSafeguard() { cancel(); }

// Returns true when the question was asked; a value exactly at the limit is not questioned. The
// timer and the alert's answer race, and the first to arrive settles the matter. The favourite is
// held as a plain pointer until then.
bool QV230SpeedSafeguard::check(VT805CursorSpeedClass& cursorSpeed, double sensitivityDisplay) {
    if (sensitivityDisplay <= kQV230maxSensitivityDisplay) return false;
    cancel();
    target_ = &cursorSpeed;
    // Both callbacks carry this number. cancel raises the counter, so a callback belonging to a
    // settled or replaced question no longer matches and returns.
    const int question = ++question_;
    // The weak pointer lets a late callback notice that the safeguard is gone before it touches a
    // member.
    std::weak_ptr<int> alive = alive_;
    // A timer of its own: other delayed work of the pane is left alone.
    timer_ = platform::mainLoop().addTimerAfter(kQV230safeguardDelay, [this, alive, question] {
        if (alive.expired() || question != question_) return;
        // The timer has fired, so its handle is dropped first and cancel does not try to
        // invalidate it.
        timer_.reset();
        // The question is settled before the alert is dismissed, so an answer caused by the
        // dismissal carries an old number and is ignored.
        end(false);
        if (dismissAlert) dismissAlert();
    });
    platform::Alert alert;
    alert.style = platform::AlertStyle::Informational;
    alert.message = toStd(paneText(kTooFast));
    alert.buttons = {toStd(paneText("Restore now")), toStd(paneText("Keep setting"))};
    platform::alerts().beep();
    platform::alerts().runSheet(alert, [this, alive, question](platform::AlertButton button) {
        if (alive.expired() || question != question_ || !target_) return;
        // Only button 1 keeps the speed; every other answer restores it.
        end(button == 1);
    });
    return true;
}

void QV230SpeedSafeguard::cancel() {
    if (timer_) platform::mainLoop().invalidate(*timer_);
    timer_.reset();
    target_ = nullptr;
    ++question_;
}

void QV230SpeedSafeguard::end(bool keep) {
    // The target is copied first because cancel clears it.
    VT805CursorSpeedClass* cs = target_;
    cancel();
    // The favourite is restored by itself, not by undoing whatever was done
    // last; one deleted meanwhile is left alone.
    if (!keep && cs && cs->context()) cs->restoreSensitivity();
}

// ---- the cursor-speed field

QV230CursorSpeedTextClass::QV230CursorSpeedTextClass(QV200EditorPane& prefPane, bool isSens, QWidget* parent)
    : QLineEdit(parent), prefPane_(prefPane), isSens_(isSens) {
    // textEdited reports the user's changes only and not setText, so a refresh does not mark the
    // field as edited.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (isSens_) edited_ = true;
    });
    connect(this, &QLineEdit::editingFinished, this, &QV230CursorSpeedTextClass::controlTextDidEndEditing);
    // The alert is found by its text among the message boxes of this field's window, so other
    // boxes there stay open.
    safeguard_.dismissAlert = [this] {
        const QString message = paneText(kTooFast);
        if (QWidget* w = window())
            for (QMessageBox* box : w->findChildren<QMessageBox*>())
                if (box->text() == message) box->close();
    };
    refresh();
}

QV230CursorSpeedTextClass::~QV230CursorSpeedTextClass() { platform::mainLoop().cancelPerforms(this); }

void QV230CursorSpeedTextClass::refresh() {
    VT805CursorSpeedClass* cs = prefPane_.selectedCursorSpeed();
    const std::string key = isSens_ ? "sensitivityDisplay" : "trackingSpeed";
    auto show = [this, key](const VT805CursorSpeedClass* speed) {
        setText(speed ? QString::fromStdString(QV230cursorSpeedText(*speed, key)) : QString());
    };
    show(cs);
    // The field follows the favourite it shows, whoever changes it (the
    // safeguard's restore, undo, another field).
    if (cs != watched_) {
        // The subscription is renewed only when the selection changes. The observer calls show
        // directly and not refresh, so it does not touch the subscription it is running from.
        watched_ = cs;
        observation_ = cs ? cs->observe(key, [show, cs](platform::store::Object&, const std::string&) { show(cs); })
                          : platform::store::Observation();
    }
}

// Every path returns true, so the key counts as handled even with nothing selected or nothing to
// change. A step does not set edited_ or start the safeguard itself.
bool QV230CursorSpeedTextClass::doCommandBySelector(bool up, bool shift) {
    VT805CursorSpeedClass* cs = prefPane_.selectedCursorSpeed();
    if (!cs) return true;
    const std::string_view key = isSens_ ? "sensitivityDisplay" : "trackingSpeed";
    // The lookup is dereferenced unchecked, so both keys used here must keep their rows in
    // kRanges.
    const QV230FieldRange& range = *QV230fieldRangeForKey(key);
    auto next = QV230arrowStep(range, toStd(text()), QV230cursorSpeedValue(*cs, key).value_or(range.minimum), up,
                               shift);
    if (!next) return true;
    QV230setCursorSpeedValue(*cs, key, *next);
    refresh();
    setFocus();
    return true;
}

void QV230CursorSpeedTextClass::controlTextDidEndEditing() {
    VT805CursorSpeedClass* cs = prefPane_.selectedCursorSpeed();
    if (!cs) return;
    const std::string_view key = isSens_ ? "sensitivityDisplay" : "trackingSpeed";
    // The flag is used up by one commit. Should editingFinished come again, for Return and then
    // for loss of focus, the same value is not questioned twice.
    const bool edited = std::exchange(edited_, false);
    auto typed = platform::parseDouble(toStd(text()));
    if (typed) {
        platform::Error error;
        const bool valid = isSens_ ? cs->validateSensitivityDisplay(*typed, &error)
                                   : cs->validateTrackingSpeed(*typed, &error);
        if (!valid) {
            platform::alerts().presentErrorSheet(error, nullptr);
            // A refused value is dropped, so the refresh below puts the model's text back and the
            // safeguard is not asked.
            typed.reset();
        }
    }
    if (typed) QV230setCursorSpeedValue(*cs, key, *typed);
    refresh();
    // Only a value the user typed, and the model took, is questioned.
    if (edited && typed && isSens_) safeguard_.check(*cs, *typed);
}

void QV230CursorSpeedTextClass::keyPressEvent(QKeyEvent* event) {
    if (auto arrow = arrowOf(event)) {
        doCommandBySelector(arrow->first, arrow->second);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void QV230CursorSpeedTextClass::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    selectAllSoon(this);
}

void QV230CursorSpeedTextClass::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // A left click counts as an edit here, so a sensitivity above the limit is questioned on
    // leaving the field even if no character changed.
    if (isSens_) edited_ = true;
    setFocus();
}

// ---- the scroll field

QV234ScrollSpeedTextClass::QV234ScrollSpeedTextClass(QV200EditorPane& prefPane, std::string valueKeyPath,
                                                     QWidget* parent)
    : QLineEdit(parent), prefPane_(prefPane), valueKeyPath_(std::move(valueKeyPath)) {
    connect(this, &QLineEdit::editingFinished, this, &QV234ScrollSpeedTextClass::commit);
    refresh();
}

QV234ScrollSpeedTextClass::~QV234ScrollSpeedTextClass() { platform::mainLoop().cancelPerforms(this); }

void QV234ScrollSpeedTextClass::refresh() {
    VT804ActionClass* action = prefPane_.lastSelectedAction();
    auto show = [this](const VT804ActionClass* a) {
        setText(a ? QString::fromStdString(QV234scrollText(*a, valueKeyPath_)) : QString());
    };
    show(action);
    if (action != watched_) {
        watched_ = action;
        // The scroll values are watched through the single key "func", whichever of them this
        // field shows.
        observation_ = action ? action->observe("func", [show, action](platform::store::Object&,
                                                                       const std::string&) { show(action); })
                              : platform::store::Observation();
    }
}

bool QV234ScrollSpeedTextClass::doCommandBySelector(bool up, bool shift) {
    VT804ActionClass* action = prefPane_.lastSelectedAction();
    const QV230FieldRange* range = QV230fieldRangeForKey(valueKeyPath_);
    // A key path without a row in kRanges has no steps; the arrow key is still swallowed.
    if (!action || !range) return true;
    const double model = platform::doubleValue(QV234scrollText(*action, valueKeyPath_));
    auto next = QV230arrowStep(*range, toStd(text()), model, up, shift);
    if (!next) return true;
    QV234setScrollValue(*action, valueKeyPath_, *next);
    refresh();
    setFocus();
    return true;
}

// Return is handled here without the base class, so the value is committed once, directly, and the
// field keeps the focus with its text selected for the next entry.
void QV234ScrollSpeedTextClass::insertNewline() {
    commit();
    setFocus();
    selectAll();
}

void QV234ScrollSpeedTextClass::commit() {
    VT804ActionClass* action = prefPane_.lastSelectedAction();
    if (!action) return;
    std::string typed = toStd(text());
    if (!typed.empty() && typed.front() == '+') typed.erase(0, 1);
    auto value = platform::parseDouble(typed);
    // Text that is not a number is discarded without an error message, and the model's value
    // returns.
    if (!value) {
        refresh();
        return;
    }
    platform::Error error;
    // A key that none of the tests match stays valid, but QV234setScrollValue ignores it too, so
    // nothing is written.
    bool valid = true;
    if (valueKeyPath_ == "QV752scrollSensFactor") valid = validateQV752scrollSensFactor(*value, &error);
    if (valueKeyPath_ == "QV752scrollAcceleration") valid = validateQV752scrollAcceleration(*value, &error);
    if (valueKeyPath_ == "QV752scrollLines") valid = validateQV752scrollLines(*value, &error);
    if (valueKeyPath_ == "QV752scrollIntervalMS") valid = validateQV752scrollIntervalMS(*value, &error);
    if (valid)
        QV234setScrollValue(*action, valueKeyPath_, *value);
    else
        platform::alerts().presentErrorSheet(error, nullptr);
    // Runs after success and failure alike: the field shows the model's own form of an accepted
    // value, or the old one after a refusal.
    refresh();
}

void QV234ScrollSpeedTextClass::keyPressEvent(QKeyEvent* event) {
    if (auto arrow = arrowOf(event)) {
        doCommandBySelector(arrow->first, arrow->second);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        insertNewline();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void QV234ScrollSpeedTextClass::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    selectAllSoon(this);
}

void QV234ScrollSpeedTextClass::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    // The base class has placed the caret by now, so selecting here wins over it, and also
    // replaces a part selected by dragging.
    if (event->button() == Qt::LeftButton) selectAll();
}
