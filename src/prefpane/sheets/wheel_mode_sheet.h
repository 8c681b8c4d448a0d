#pragma once
// The wheel-mode sheet: the per-application wheel options of the current
// device (wheel mode and the sensitivity of its automatic shift for a wheel
// that switches modes itself, smooth scrolling for a device that scrolls
// smoothly), fitted at every opening to the options the device has.
// Main thread only.

#include <QObject>

#include "prefpane/host/sheet_host.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QV200EditorPane;

class QV608WinDelegate : public QObject, public SheetController {
    Q_OBJECT
public:
    explicit QV608WinDelegate(QV200EditorPane& prefPane);
    ~QV608WinDelegate() override;

    void showWindow();
    void closeWindow();
    bool answersCancelByPrefPane() const override { return true; }
    bool cancelByPrefPane() override;
    // Fits the sheet to its visible controls, leaving room below them for
    // the default button.
    void adjustWindowFrame();
    // Which options the sheet shows (the device's, at opening).
    void setOptionsVisible(bool wheelMode, bool smoothScroll);

    QDialog* wheelModeWindow() const { return sheet_; }
    QComboBox* wheelModePopup() const { return wheelMode_; }
    QLineEdit* shiftSensField() const { return shiftSens_; }
    QCheckBox* smoothScrollBox() const { return smoothScroll_; }

private:
    void makeSheet();
    void refresh();

    QV200EditorPane& prefPane_;
    QDialog* sheet_ = nullptr;
    QComboBox* wheelMode_ = nullptr;
    QLabel* shiftSensLabel_ = nullptr;
    QLineEdit* shiftSens_ = nullptr;
    QCheckBox* smoothScroll_ = nullptr;
    QPushButton* doneButton_ = nullptr;
};
