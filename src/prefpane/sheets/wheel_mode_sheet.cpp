/*
 * Builds the sheet once, on first need, and keeps it for later openings. Opening chooses the
 * options from the current device, loads their values from the current application, and then fits
 * the frame; the fit measures unhidden controls, so it has to come after the choice. The control
 * handlers write straight to the current application, which leaves closing with nothing to save.
 */
#include "prefpane/sheets/wheel_mode_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

#include "prefpane/host/pane_text.h"
#include "prefpane/pane/wheel_controls.h"
#include "prefpane/sheets/action_editor.h"
#include "prefpane/sheets/editor_pane.h"
#include "settings/device.h"
#include "settings/device_options.h"
#include "settings/device_settings.h"

namespace {

constexpr int kRightMargin = 20;
// Room below the lowest option for the default button and its margin.
constexpr int kBottomMargin = 32 + 20;

}  // namespace

QV608WinDelegate::QV608WinDelegate(QV200EditorPane& prefPane) : prefPane_(prefPane) {}

// The sheet's parent is the main window, not this delegate, so it would outlive the delegate
// without this. A sheet that was never built is null, which delete accepts.
QV608WinDelegate::~QV608WinDelegate() { delete sheet_; }

void QV608WinDelegate::showWindow() {
    if (!sheet_) makeSheet();
    const VT802DeviceClass* device = prefPane_.currentDevice();
    // Without a device both options are off and the sheet shows just its OK button; a smooth
    // scroll value of 0 hides the check box.
    setOptionsVisible(device && QV600autoWheelMode(*device), device && QV702smoothScrollSens(*device) != 0);
    refresh();
    adjustWindowFrame();
    QV200beginSheet(prefPane_, sheet_, this);
    prefPane_.removeAllUndoActions();
}

void QV608WinDelegate::closeWindow() {
    if (!sheet_) return;
    prefPane_.removeAllUndoActions();
    QV200endSheet(prefPane_, sheet_, QDialog::Accepted);
}

// Cancelling closes exactly as OK does: edits made so far are already in the settings and stay
// there.
bool QV608WinDelegate::cancelByPrefPane() {
    closeWindow();
    return true;
}

// Builds the sheet if needed, so it may be called before the first showWindow.
void QV608WinDelegate::setOptionsVisible(bool wheelMode, bool smoothScroll) {
    if (!sheet_) makeSheet();
    wheelMode_->setHidden(!wheelMode);
    shiftSensLabel_->setHidden(!wheelMode);
    shiftSens_->setHidden(!wheelMode);
    smoothScroll_->setHidden(!smoothScroll);
}

void QV608WinDelegate::adjustWindowFrame() {
    if (!sheet_) return;
    std::vector<QRect> controls;
    // isHidden, not isVisible: before the sheet is on screen no child is visible, but children not
    // explicitly hidden still count here. The OK button is left out because its place is derived
    // from the resulting frame.
    for (QWidget* child : sheet_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden() && child != doneButton_) controls.push_back(child->geometry());
    const QRect frame = QV226fitWindowFrame(sheet_->geometry(), sheet_->minimumSize(), sheet_->maximumSize(),
                                            sheet_->size(), controls, kRightMargin, kBottomMargin);
    // Applied before the button moves, since the button is placed from the final size: a frame of
    // 360 by 200 puts it at x = 360 - 90 - 20 = 250 and y = 200 - 32 - 8 = 160.
    sheet_->setGeometry(frame);
    // The default button keeps its place at the lower right.
    doneButton_->move(frame.width() - doneButton_->width() - kRightMargin, frame.height() - 32 - 8);
}

void QV608WinDelegate::makeSheet() {
    sheet_ = new QDialog(prefPane_.mainWindow());
    sheet_->setObjectName("wheelModeWindow");
    sheet_->resize(360, 200);
    // Placed by hand: the sheet's size follows the options it shows.
    wheelMode_ = new QComboBox(sheet_);
    // An entry's position is the mode index that is stored and read back, so the menu order must
    // agree with the settings.
    for (const std::string& title : QV603wheelModeMenu()) wheelMode_->addItem(QString::fromStdString(title));
    wheelMode_->setGeometry(20, 20, 200, 26);
    shiftSensLabel_ = new QLabel(QString::fromStdString(QV603localizedName("Shift Sensitivity")), sheet_);
    shiftSensLabel_->setGeometry(20, 56, 150, 24);
    shiftSens_ = new QLineEdit(sheet_);
    // Qt holds back editingFinished while the validator rejects the text, so an emptied field does
    // not write 0.
    shiftSens_->setValidator(new QIntValidator(0, 255, shiftSens_));
    shiftSens_->setGeometry(180, 56, 60, 24);
    smoothScroll_ = new QCheckBox(QString::fromStdString(QV603localizedName("Smooth Scroll")), sheet_);
    smoothScroll_->setGeometry(20, 90, 200, 24);
    doneButton_ = new QPushButton(paneText("OK"), sheet_);
    doneButton_->setDefault(true);
    doneButton_->resize(90, 32);

    // activated, like clicked below, fires for the user's choice and not for a programmatic
    // change, so refresh can load values without writing them back.
    connect(wheelMode_, &QComboBox::activated, this, [this](int index) {
        if (VT803AppClass* app = prefPane_.currentApplication()) setQV603wheelModeIX(*app, std::size_t(index));
    });
    connect(shiftSens_, &QLineEdit::editingFinished, this, [this] {
        if (VT803AppClass* app = prefPane_.currentApplication())
            setQV603shiftSens(*app, shiftSens_->text().toLongLong());
        // Reads the stored value back, so the field shows what the settings now hold.
        refresh();
    });
    connect(smoothScroll_, &QCheckBox::clicked, this, [this](bool on) {
        if (VT803AppClass* app = prefPane_.currentApplication()) setQV703smoothScrollOn(*app, on);
    });
    connect(doneButton_, &QPushButton::clicked, this, &QV608WinDelegate::closeWindow);
}

void QV608WinDelegate::refresh() {
    const VT803AppClass* app = prefPane_.currentApplication();
    // Without an application the controls keep what they last showed, and the handlers write
    // nothing.
    if (!app) return;
    const QSignalBlocker quiet(wheelMode_);
    const auto mode = QV603wheelModeIX(*app);
    // An application with no mode gets index -1, which leaves the popup with no selection.
    wheelMode_->setCurrentIndex(mode ? static_cast<int>(*mode) : -1);
    shiftSens_->setText(QString::number(QV603shiftSens(*app)));
    smoothScroll_->setChecked(QV703smoothScrollOn(*app));
}
