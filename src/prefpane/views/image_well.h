#pragma once
// The well that takes the target application of the Application Switcher
// kind in the action editor: a click asks the pane for its application
// panel, and an executable or application package dropped on it is taken;
// either way the answer is handed to the target once and then forgotten.
// Drawn pressed between mouse down and up, and with a focus ring while a
// drag it accepts is over it.

#include <QLabel>

#include <functional>

#include "settings/application.h"

class QDragEnterEvent;
class QDragLeaveEvent;
class QDropEvent;
class QMouseEvent;
class QPaintEvent;

class QV238ImageViewClass : public QLabel {
    Q_OBJECT

public:
    // The pane's application panel: shows it and calls back with the
    // application chosen (none when the user cancelled).
    using AppPanel = std::function<void(std::function<void(const VT803AppObject&)> answer)>;

    explicit QV238ImageViewClass(QWidget* parent = nullptr);

    void setPrefPane(AppPanel openAppPanel) { openAppPanel_ = std::move(openAppPanel); }
    // The application being delivered: a file or a running application,
    // none (monostate) otherwise.
    const VT803AppObject& appValue() const { return appValue_; }
    bool pressed() const { return pressed_; }
    bool focused() const { return focused_; }
    void setPressed(bool pressed);
    void setFocused(bool focused);
    // Takes the answer; when there is one, sends the view's action (whose
    // target reads appValue); then forgets it.
    void sendAction(const VT803AppObject& answer);

signals:
    void action(QV238ImageViewClass* sender);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AppPanel openAppPanel_;
    VT803AppObject appValue_;
    bool pressed_ = false;
    bool focused_ = false;
};
