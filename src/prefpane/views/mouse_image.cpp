/*
 * Turns Qt mouse events into a button index and a pressed state, stored in the view before the
 * signal goes out, because the signal carries just the sender. The values stay until the next
 * report.
 */
#include "prefpane/views/mouse_image.h"

#include <QMouseEvent>

#include <bit>

QV240MouseImageClass::QV240MouseImageClass(QWidget* parent) : QLabel(parent) {}

uint64_t QV240MouseImageClass::buttonIXOfButton(Qt::MouseButton button) {
    auto bits = static_cast<uint32_t>(button);
    // Right is 2 and gives 1, middle is 4 and gives 2. No button is handled apart, since counting
    // zeros in 0 would give 32.
    return bits == 0 ? 0 : static_cast<uint64_t>(std::countr_zero(bits));
}

void QV240MouseImageClass::sendActionButtonIX(uint64_t buttonIX, bool pressed) {
    buttonIX_ = buttonIX;
    buttonPressed_ = pressed;
    emit action(this);
}

void QV240MouseImageClass::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    sendActionButtonIX(buttonIXOfButton(event->button()), true);
}

void QV240MouseImageClass::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    sendActionButtonIX(buttonIXOfButton(event->button()), false);
}

void QV240MouseImageClass::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    sendActionButtonIX(buttonIXOfButton(event->button()), true);
}
