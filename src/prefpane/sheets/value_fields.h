#pragma once
// The pane's numeric fields: the cursor-speed fields (sensitivity and
// tracking speed of the device's selected favourite) and the Scroll kind's
// fields (sensitivity factor, acceleration, lines, interval). Typed values go
// to the model when editing ends; Up and Down step the value on a grid (Shift
// ten times the step) within the field's range and write it as "%g" text.
// A sensitivity typed above 1900 asks whether to keep it, and restores the
// device's own resolution after 5 s unless the user keeps it.
//
// The stepping, the writes and the safeguard need no widget; the two field
// classes are thin QLineEdits over them. Main thread only.

#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/run_loop.h"
#include "platform/store/object.h"

class QV200EditorPane;
class VT804ActionClass;
class VT805CursorSpeedClass;

// ---- ranges and steps

struct QV230FieldRange {
    std::string_view key;  // the last component of the bound key path
    double minimum = 0;
    double maximum = 0;
    // A fine step (0.01, or 0.001 for values of 0.1 and less), else a step at
    // a decimal digit (0 whole numbers, 1 tenths); Shift steps ten times.
    bool fine = false;
    int digit = 0;
};
// The range and steps of a field by its key; none for a key that is no value field's.
const QV230FieldRange* QV230fieldRangeForKey(std::string_view key);
// The value stepped up or down and clamped to the range.
double QV230steppedValue(const QV230FieldRange& range, double value, bool up, bool shift);
// The arrow key's result for a field showing the text (the model value when
// the text is no number); none when the step changes nothing.
std::optional<double> QV230arrowStep(const QV230FieldRange& range, std::string_view text, double modelValue, bool up,
                                     bool shift);

// ---- the model behind the fields

// "sensitivityDisplay" or "trackingSpeed" of a cursor speed; none when unset.
std::optional<double> QV230cursorSpeedValue(const VT805CursorSpeedClass& cursorSpeed, std::string_view key);
std::string QV230cursorSpeedText(const VT805CursorSpeedClass& cursorSpeed, std::string_view key);
void QV230setCursorSpeedValue(VT805CursorSpeedClass& cursorSpeed, std::string_view key, double value);
// The Scroll kind's parameters by key.
std::string QV234scrollText(const VT804ActionClass& action, std::string_view key);
void QV234setScrollValue(VT804ActionClass& action, std::string_view key, double value);

// ---- value transformers

struct QV200SensitivityTransClass {
    static std::string transformedValue(std::string_view value) { return std::string(value); }
    // The integer reading of the typed text ("12.7" gives "12").
    static std::string reverseTransformedValue(std::string_view typed);
};
struct QV200TrackingTransClass {
    // The square root (0 for negative speeds: acceleration off reads -1).
    static double transformedValue(double trackingSpeed);
    // The square, as "%.3g".
    static std::string reverseTransformedValue(double sliderValue);
};
struct QV200HexTransClass {
    static std::string transformedValue(int64_t value);  // "0x%04X"
};

// ---- the too-fast safeguard

inline constexpr double kQV230maxSensitivityDisplay = 1900;
inline constexpr double kQV230safeguardDelay = 5.0;

class QV230SpeedSafeguard {
public:
    QV230SpeedSafeguard() = default;
    ~QV230SpeedSafeguard();
    QV230SpeedSafeguard(const QV230SpeedSafeguard&) = delete;
    QV230SpeedSafeguard& operator=(const QV230SpeedSafeguard&) = delete;

    // Above the limit: beeps, asks on a sheet and arms the 5 s end (a new
    // question replaces one still open). Answers whether it asked.
    bool check(VT805CursorSpeedClass& cursorSpeed, double sensitivityDisplay);
    bool isAsking() const { return target_ != nullptr; }
    // Ends the question without touching the value (the pane is left).
    void cancel();

    // Called when the 5 s end comes before an answer, so the widget can take
    // the question off the screen; a later answer is ignored.
    std::function<void()> dismissAlert;

private:
    void end(bool keep);

    VT805CursorSpeedClass* target_ = nullptr;
    std::optional<platform::TimerId> timer_;
    // Answers of a question that has ended, or of a guard that has gone, are
    // recognised and dropped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    int question_ = 0;
};

// ---- the fields

// A field of the selected favourite cursor speed.
class QV230CursorSpeedTextClass : public QLineEdit {
    Q_OBJECT
public:
    QV230CursorSpeedTextClass(QV200EditorPane& prefPane, bool isSens, QWidget* parent = nullptr);
    ~QV230CursorSpeedTextClass() override;

    bool isSens() const { return isSens_; }
    bool edited() const { return edited_; }
    QV230SpeedSafeguard& safeguard() { return safeguard_; }
    // Shows the model's value.
    void refresh();
    // Up or Down; answers whether the command was handled.
    bool doCommandBySelector(bool up, bool shift);
    // The end of editing: the typed value goes to the model, then the
    // safeguard looks at it.
    void controlTextDidEndEditing();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QV200EditorPane& prefPane_;
    const bool isSens_;
    bool edited_ = false;
    QV230SpeedSafeguard safeguard_;
    const VT805CursorSpeedClass* watched_ = nullptr;
    platform::store::Observation observation_;
};

// A field of one Scroll kind parameter of the selected action.
class QV234ScrollSpeedTextClass : public QLineEdit {
    Q_OBJECT
public:
    QV234ScrollSpeedTextClass(QV200EditorPane& prefPane, std::string valueKeyPath, QWidget* parent = nullptr);
    ~QV234ScrollSpeedTextClass() override;

    const std::string& valueKeyPath() const { return valueKeyPath_; }
    void setValueKeyPath(std::string keyPath) { valueKeyPath_ = std::move(keyPath); }
    void refresh();
    bool doCommandBySelector(bool up, bool shift);
    // Return: the typed value is committed and the field stays selected.
    void insertNewline();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void commit();

    QV200EditorPane& prefPane_;
    std::string valueKeyPath_;
    const VT804ActionClass* watched_ = nullptr;
    platform::store::Observation observation_;
};
