/*
 * Gathers an application from two sources, the panel opened by a click and a file dragged in, and
 * passes both through sendAction. A drag is checked on entry and its path kept in appValue_ until
 * it is dropped or leaves. The pressed and focused flags affect drawing alone.
 */
#include "prefpane/views/image_well.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <filesystem>

#include "services/utilities.h"

QV238ImageViewClass::QV238ImageViewClass(QWidget* parent) : QLabel(parent) { setAcceptDrops(true); }

void QV238ImageViewClass::setPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    update();
}

void QV238ImageViewClass::setFocused(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    update();
}

void QV238ImageViewClass::sendAction(const VT803AppObject& answer) {
    appValue_ = answer;
    // Receivers must read appValue during the signal, as it is cleared right after; a queued
    // connection would find it empty. A cancelled panel answers monostate and sends nothing.
    if (!std::holds_alternative<std::monostate>(appValue_)) emit action(this);
    appValue_ = std::monostate{};
}

void QV238ImageViewClass::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    setPressed(true);
}

void QV238ImageViewClass::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    setPressed(false);
    if (!window()->isVisible() || !openAppPanel_) return;
    // The panel may answer after the well has been destroyed; the guarded pointer then drops the
    // answer.
    openAppPanel_([well = QPointer(this)](const VT803AppObject& answer) {
        if (well) well->sendAction(answer);
    });
}

void QV238ImageViewClass::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Just the first URL is looked at; further files in the same drag are ignored.
    if (urls.isEmpty() || !urls.first().isLocalFile()) return event->ignore();
    std::filesystem::path file = urls.first().toLocalFile().toStdString();
    if (!VT812isExecutableFileAtURL(file)) return event->ignore();
    appValue_ = file;
    setFocused(true);
    // The file stays where it is: the well only learns where it is.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void QV238ImageViewClass::dragLeaveEvent(QDragLeaveEvent* event) {
    QLabel::dragLeaveEvent(event);
    setFocused(false);
    appValue_ = std::monostate{};
}

void QV238ImageViewClass::dropEvent(QDropEvent* event) {
    setFocused(false);
    // A copy, because sendAction overwrites and then clears the member while its argument is a
    // reference.
    VT803AppObject dropped = appValue_;
    sendAction(dropped);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void QV238ImageViewClass::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!pressed_ && !focused_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF bounds = rect();
    if (pressed_) {
        painter.setPen(Qt::NoPen);
        // Alpha 51 of 255 is a 20% black shade.
        painter.setBrush(QColor(0, 0, 0, 51));
        painter.drawRoundedRect(bounds.adjusted(4, 4, -4, -4), 3, 3);
    }
    if (focused_) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 4));
        painter.setBrush(Qt::NoBrush);
        // The pen straddles the outline: 4 wide on an inset of 5, it covers 3 to 7 from the edge
        // and so stays inside the well.
        painter.drawRoundedRect(bounds.adjusted(5, 5, -5, -5), 2, 2);
    }
}
