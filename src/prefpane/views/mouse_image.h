#pragma once
// The device picture of the main window: reports each mouse button pressed
// or released on it (0 left, 1 right, otherwise the button's number) to its
// target, which reads buttonIX and buttonPressed.

#include <QLabel>

#include <cstdint>

class QMouseEvent;

class QV240MouseImageClass : public QLabel {
    Q_OBJECT

public:
    explicit QV240MouseImageClass(QWidget* parent = nullptr);

    uint64_t buttonIX() const { return buttonIX_; }
    bool buttonPressed() const { return buttonPressed_; }
    // Stores the index and state, then sends the view's action.
    void sendActionButtonIX(uint64_t buttonIX, bool pressed);
    // The index of a Qt mouse button: its bit number.
    static uint64_t buttonIXOfButton(Qt::MouseButton button);

signals:
    void action(QV240MouseImageClass* sender);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A double click is a second press to the picture.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    uint64_t buttonIX_ = 0;
    bool buttonPressed_ = false;
};
