#pragma once
// The cursor-speed help panel: a help document with three live controls
// placed on its invisible markers "%1", "%2" and "%3": a button that sets the
// tracking speed to zero, and two boxes of choices that take the keyboard
// focus to the sensitivity or the tracking-speed field of the main window.
// The controls follow the text whenever it scrolls or is laid out again.
//
// The document is the pane bundle's "SpeedHelp" resource (HTML, which the
// text view reads), with a short built-in one when the bundle has none.
// Main thread only.

#include <QObject>
#include <QPoint>

#include <string>
#include <string_view>

class QGroupBox;
class QPushButton;
class QTextBrowser;
class QWidget;
class QV200EditorPane;
class VT802DeviceClass;

// Where a control goes when its marker is missing: out of sight.
inline constexpr QPoint kQV250outOfSight{-1000, -1000};

// Tracking speed "0" with acceleration on, unless the device's cursor speed
// is switched off or its selected favourite is locked; answers whether the
// favourite could be changed.
bool QV250setTrackingSpeedToZero(VT802DeviceClass* device);

class QV250SpeedHelpViewClass : public QObject {
    Q_OBJECT
public:
    explicit QV250SpeedHelpViewClass(QV200EditorPane& prefPane, QWidget* parent = nullptr);
    ~QV250SpeedHelpViewClass() override;

    // The panel's coordinates grow downwards, as the text's do.
    bool isFlipped() const { return true; }
    // Loads the document.
    void awakeFromNib();
    // Loads another document (an HTML text), for a pane that brings its own.
    void setDocument(const std::string& html);
    // Brings the panel forward, places the controls and clears the choices.
    void show();
    // Moves the three controls onto their markers.
    void adjustScroll();
    // The top-left of the first occurrence of the text in the view's
    // viewport, where the text is also made clear; out of sight when missing.
    QPoint boundingRectForString(std::string_view text);
    void setTrackingSpeedtoZero();
    void moveFocusToSensitivity();
    void moveFocusToTrackingSpeed();
    void clearAllButtons();
    void recursivelyClearButtons(QWidget* view);

    QWidget* window() const { return window_; }
    QTextBrowser* speedHelpTextView() const { return speedHelpTextView_; }
    QPushButton* zeroButton() const { return zeroButton_; }
    QGroupBox* shortBox() const { return shortBox_; }
    QGroupBox* longBox() const { return longBox_; }

private:
    void moveFocusTo(QWidget* field);

    QV200EditorPane& prefPane_;
    QWidget* window_ = nullptr;
    QTextBrowser* speedHelpTextView_ = nullptr;
    QPushButton* zeroButton_ = nullptr;
    QGroupBox* shortBox_ = nullptr;
    QGroupBox* longBox_ = nullptr;
};
