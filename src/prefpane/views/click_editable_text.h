#pragma once
// A name label that the user edits in place: a plain label (read mode) that
// a double click turns into a bezelled field 22 points high (write mode),
// and that turns back into the label at every end of editing.

#include <QLineEdit>

class QEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;

inline constexpr int kQV236writeModeHeight = 22;

class QV236ClickEditableTextClass : public QLineEdit {
    Q_OBJECT

public:
    explicit QV236ClickEditableTextClass(QWidget* parent = nullptr);

    // Only while a label and enabled; answers whether it switched.
    bool writeMode();
    // Only while editable; answers whether it switched.
    bool readMode();
    bool isWriteMode() const { return savedHeight_ != 0; }
    double savedHeight() const { return savedHeight_; }
    // Disabling while in write mode ends the edit first.
    void setEnabled(bool enabled);
    // The end of an edit (Return, or leaving the field): back to read mode,
    // the text handed on, and the field no longer focused once this pass of
    // the run loop is over.
    void textDidEndEditing();

signals:
    // The edited text, at the end of an edit.
    void textEdited(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // A field disabled through the base class still ends its edit.
    void changeEvent(QEvent* event) override;

private:
    double savedHeight_ = 0;
    int savedMinimumHeight_ = 0;
    int savedMaximumHeight_ = 0;
};
