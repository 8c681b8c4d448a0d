#pragma once
// The chording sheet: chooses the operation of a new chord, or changes that
// of a chord the user defined, from two popups: a button, and a second button
// or a wheel direction. Only two different buttons, or a button with a wheel
// direction, may be confirmed, and a chord that exists already is refused;
// the pane adds, moves and removes the chord's actions in every application
// of the device. Main thread only.

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "prefpane/host/sheet_host.h"

class QComboBox;
class QDialog;
class QPushButton;
class QV200EditorPane;
class VT802DeviceClass;
class VT804ActionClass;

inline constexpr int kQV227insertFailed = 2270085;

// One item of a popup: a button index or a scroll name, or the separator.
struct QV227PopupItem {
    std::string title;
    std::optional<std::size_t> buttonIX;
    std::optional<std::string> scroll;
    bool separator() const { return !buttonIX && !scroll; }
    friend bool operator==(const QV227PopupItem&, const QV227PopupItem&) = default;
};
// The items of the first popup (order 0: the buttons) or of the second
// (order 1: the buttons, a separator and the device's wheel directions);
// none without a device. A title already present gets blanks appended.
std::vector<QV227PopupItem> QV227popupItems(const VT802DeviceClass* device, int order);

// A chord read from the two popups' choices.
struct QV227Operation {
    uint64_t button = 0;
    std::string scroll;
};
QV227Operation QV227operation(const QV227PopupItem* first, const QV227PopupItem* second);
// Two different buttons, or a button and a scroll.
bool QV227canConfirm(const QV227Operation& operation);

class QV227OpWinDelegate : public QObject, public SheetController {
    Q_OBJECT
public:
    explicit QV227OpWinDelegate(QV200EditorPane& prefPane);
    ~QV227OpWinDelegate() override;

    void newOperation();
    // The chord table's selected actions: the last may be changed when the
    // user defined it.
    void changeOperation(const std::vector<VT804ActionClass*>& selected);
    void removeOperation();
    void showOpWindow(VT804ActionClass* action);
    void applyOperation();
    void closeOpWindow();
    bool answersCancelByPrefPane() const override { return true; }
    bool cancelByPrefPane() override;
    void enableOKButton();
    QV227Operation getButton() const;

    VT804ActionClass* targetAction() const { return targetAction_; }
    QDialog* opWindow() const { return sheet_; }
    QComboBox* opPopupButton1() const { return popup1_; }
    QComboBox* opPopupButton2() const { return popup2_; }
    QPushButton* defaultButton() const { return okButton_; }

private:
    void makeSheet();
    void setItemsPopupButton(QComboBox* popup, int order);
    const QV227PopupItem* selectedItem(const QComboBox* popup, int order) const;
    void selectOperation(QComboBox* popup, int order, std::optional<std::size_t> buttonIX,
                         std::optional<std::string> scroll);

    QV200EditorPane& prefPane_;
    QDialog* sheet_ = nullptr;
    QComboBox* popup1_ = nullptr;
    QComboBox* popup2_ = nullptr;
    QPushButton* okButton_ = nullptr;
    std::vector<QV227PopupItem> items1_, items2_;
    VT804ActionClass* targetAction_ = nullptr;
};
