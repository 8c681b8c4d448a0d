/*
 * Switches one line edit between label and field, with savedHeight_ both remembering the label's
 * height and marking write mode when nonzero. Return, loss of focus and disabling all lead to
 * textDidEndEditing, which acts just once per edit because readMode clears that mark.
 */
#include "prefpane/views/click_editable_text.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "platform/platform.h"
#include "platform/runtime/run_loop.h"

namespace {

void showAsLabel(QLineEdit& field, bool label) {
    field.setFrame(!label);
    field.setReadOnly(label);
    field.setAutoFillBackground(!label);
    // A label draws no field background of its own.
    field.setStyleSheet(label ? QStringLiteral("QLineEdit { background: transparent; }") : QString());
}

}  // namespace

QV236ClickEditableTextClass::QV236ClickEditableTextClass(QWidget* parent) : QLineEdit(parent) {
    showAsLabel(*this, true);
}

bool QV236ClickEditableTextClass::writeMode() {
    if (isWriteMode() || !isEnabled()) return false;
    // Falls back to the size hint for a field without a height yet, since a saved 0 would read as
    // label mode.
    savedHeight_ = height() > 0 ? height() : sizeHint().height();
    savedMinimumHeight_ = minimumHeight();
    savedMaximumHeight_ = maximumHeight();
    showAsLabel(*this, false);
    setFixedHeight(kQV236writeModeHeight);
    return true;
}

bool QV236ClickEditableTextClass::readMode() {
    if (!isWriteMode()) return false;
    showAsLabel(*this, true);
    // setFixedHeight pinned both limits at 22, so they are restored first; otherwise the resize
    // would be held to 22.
    setMinimumHeight(savedMinimumHeight_);
    setMaximumHeight(savedMaximumHeight_);
    resize(width(), static_cast<int>(savedHeight_));
    savedHeight_ = 0;
    return true;
}

void QV236ClickEditableTextClass::setEnabled(bool enabled) {
    if (!enabled && isWriteMode()) {
        // Ends the edit while the field is still enabled; changeEvent then finds a label and does
        // nothing more.
        textDidEndEditing();
        clearFocus();
    }
    QLineEdit::setEnabled(enabled);
}

void QV236ClickEditableTextClass::textDidEndEditing() {
    if (!isWriteMode()) return;
    // Comes before the signal, so that a focus loss caused by a receiver finds a label and does
    // not send the text twice.
    readMode();
    emit textEdited(text());
    // Runs later, when the field may already be destroyed, hence the guarded pointer. The
    // focus-out it causes stops at the write mode check.
    platform::mainLoop().performAfter(0, {this, "clearFocus", {}}, [field = QPointer(this)] {
        if (field && field->hasFocus()) field->clearFocus();
    });
}

void QV236ClickEditableTextClass::mousePressEvent(QMouseEvent* event) {
    // A label takes single clicks for itself; only a field edits with them.
    if (isWriteMode()) QLineEdit::mousePressEvent(event);
}

void QV236ClickEditableTextClass::mouseDoubleClickEvent(QMouseEvent* event) {
    if (isWriteMode()) {
        QLineEdit::mouseDoubleClickEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton || !writeMode()) return;
    setFocus(Qt::MouseFocusReason);
    selectAll();
}

void QV236ClickEditableTextClass::keyPressEvent(QKeyEvent* event) {
    // The base class handles the key first, and its signals may already end the edit, so the mode
    // is tested afterwards.
    QLineEdit::keyPressEvent(event);
    if (isWriteMode() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) textDidEndEditing();
}

void QV236ClickEditableTextClass::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    textDidEndEditing();
}

void QV236ClickEditableTextClass::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) textDidEndEditing();
}
