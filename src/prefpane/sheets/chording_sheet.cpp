/*
 * Turns the current device's buttons and wheel directions into popup items, reads the two choices
 * back as a button mask with an optional scroll name, and has the pane add or move the matching
 * chord. Opening the sheet refills both popups and remembers the action being changed, or null for
 * a new chord; confirming compares the choice with the pane's arranged actions before anything is
 * edited. Each popup is paired with an item vector by index, so the two must be filled together
 * and in the same order. The widgets are made at the first opening and reused afterwards.
 */
#include "prefpane/sheets/chording_sheet.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/platform.h"
#include "platform/system/alerts.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/sheets/editor_pane.h"
#include "prefpane/views/separator_menu.h"
#include "services/utilities.h"
#include "settings/action.h"
#include "settings/action_lists.h"
#include "settings/device.h"
#include "settings/device_settings.h"

namespace {

// Button sets are 32 bits wide, whatever a definition claims.
constexpr std::size_t kMaxButtons = 32;
constexpr int kMaxBlanks = 10;

// A missing or non-integer count gives 0, a negative one gives 0 and 40 gives 32, so an index
// below the result can be shifted into the chord's button mask.
std::size_t buttonCount(const VT802DeviceClass& device) {
    const int64_t n = device.value("buttonCount").integer().value_or(0);
    return static_cast<std::size_t>(std::clamp<int64_t>(n, 0, kMaxButtons));
}

// The title made unique among the items so far, as a popup menu needs it.
std::string uniqueTitle(std::string title, const std::vector<QV227PopupItem>& items) {
    auto taken = [&](const std::string& t) {
        return std::any_of(items.begin(), items.end(), [&](const QV227PopupItem& i) { return i.title == t; });
    };
    // With "Left" and "Left " already in the list, another "Left" gets two blanks. After
    // kMaxBlanks the title is taken as it is, even if it repeats; choices are read back by index,
    // never by title.
    for (int blanks = 0; blanks < kMaxBlanks && taken(title); ++blanks) title += ' ';
    return title;
}

void addButton(std::vector<QV227PopupItem>& items, const VT802DeviceClass& device, std::size_t ix) {
    items.push_back({uniqueTitle(QV702partNameForButtonIX(device, ix), items), ix, std::nullopt});
}

void addScroll(std::vector<QV227PopupItem>& items, const VT802DeviceClass& device, const std::string& scroll) {
    items.push_back({uniqueTitle(QV702partNameForScroll(device, scroll), items), std::nullopt, scroll});
}

}  // namespace

std::vector<QV227PopupItem> QV227popupItems(const VT802DeviceClass* device, int order) {
    std::vector<QV227PopupItem> items;
    if (!device) return items;
    for (std::size_t ix = 0; ix < buttonCount(*device); ++ix) addButton(items, *device, ix);
    if (order == 0) return items;
    // With neither a button nor a scroll, this item answers true to separator(). It takes up an
    // index like the others, which keeps the later items level with the popup's rows.
    items.push_back({"-", std::nullopt, std::nullopt});
    addScroll(items, *device, "Roll Up");
    addScroll(items, *device, "Roll Down");
    // The horizontal entries depend on the device: 1 offers rolling, 0 offers tilting, and with
    // any other value the list ends after the vertical directions.
    switch (QV702hScrollOpIX(*device)) {
        case 1:
            addScroll(items, *device, "Roll Left");
            addScroll(items, *device, "Roll Right");
            break;
        case 0:
            addScroll(items, *device, "Tilt Left");
            addScroll(items, *device, "Tilt Right");
            break;
        default: break;
    }
    return items;
}

// Buttons 0 and 2 give the mask 5. The same button chosen twice sets one bit only, which leaves a
// mask that QV227canConfirm refuses unless a scroll is there. A scroll is taken from the second
// choice alone, and a null choice adds nothing.
QV227Operation QV227operation(const QV227PopupItem* first, const QV227PopupItem* second) {
    QV227Operation op;
    if (first && first->buttonIX && *first->buttonIX < kMaxButtons) op.button |= uint64_t{1} << *first->buttonIX;
    if (second && second->buttonIX && *second->buttonIX < kMaxButtons) op.button |= uint64_t{1} << *second->buttonIX;
    if (second && second->scroll) op.scroll = *second->scroll;
    return op;
}

bool QV227canConfirm(const QV227Operation& op) {
    return op.button != 0 && (!op.scroll.empty() || VT812BitIndex(op.button) == INT64_MAX);
}

// ---- the controller

QV227OpWinDelegate::QV227OpWinDelegate(QV200EditorPane& prefPane) : prefPane_(prefPane) {}

// The sheet is a child of the main window, so this delete has to run before that window goes;
// deleting a child also takes it off its parent's list.
QV227OpWinDelegate::~QV227OpWinDelegate() { delete sheet_; }

void QV227OpWinDelegate::newOperation() { showOpWindow(nullptr); }

void QV227OpWinDelegate::changeOperation(const std::vector<VT804ActionClass*>& selected) {
    // Chords of the definition or the factory list are not the user's to change.
    if (selected.empty() || !selected.back() || !QV704canRemove(*selected.back())) return;
    showOpWindow(selected.back());
}

// Names the chord by its button set and scroll instead of by the action, since the pane clears it
// from all the device's applications and each of them holds an action of its own.
void QV227OpWinDelegate::removeOperation() {
    VT804ActionClass* action = prefPane_.lastSelectedAction();
    VT802DeviceClass* device = prefPane_.currentDevice();
    if (!action || !device) return;
    prefPane_.initAllChordingActionsForButton(action->buttonVal(), action->scroll(), *device);
    prefPane_.updateActionList();
}

void QV227OpWinDelegate::showOpWindow(VT804ActionClass* action) {
    if (!sheet_) makeSheet();
    targetAction_ = action;
    // Refilled at every opening because the current device may have changed, and before any
    // selection, because selectOperation searches the item vectors filled here. For a new chord
    // both popups stay blank.
    setItemsPopupButton(popup1_, 0);
    setItemsPopupButton(popup2_, 1);
    if (action) {
        // The lowest button first; the next one, else the scroll, second.
        const uint64_t set = action->buttonVal();
        // A set of 10 (bits 1 and 3) selects button 1 in the first popup and button 3 in the
        // second; higher bits are passed over. A set of 2 has no second button, so the second
        // popup takes the action's scroll.
        std::optional<std::size_t> first, second;
        for (std::size_t bit = 0; bit < kMaxButtons; ++bit) {
            if (!(set & (uint64_t{1} << bit))) continue;
            if (!first)
                first = bit;
            else if (!second)
                second = bit;
        }
        selectOperation(popup1_, 0, first, std::nullopt);
        if (second)
            selectOperation(popup2_, 1, second, std::nullopt);
        else
            selectOperation(popup2_, 1, std::nullopt, action->scroll());
    }
    // Needed even though the popups report changes: the refill is silent, and a new chord selects
    // nothing afterwards, so the button would otherwise keep its state from the last opening.
    enableOKButton();
    QV200beginSheet(prefPane_, sheet_, this);
}

void QV227OpWinDelegate::applyOperation() {
    VT802DeviceClass* device = prefPane_.currentDevice();
    const QV227Operation op = getButton();
    if (!device || !QV227canConfirm(op)) return;
    VT804ActionClass* existing = nullptr;
    for (VT804ActionClass* a : prefPane_.arrangedActions())
        if (a && a->isEqualToButton(op.button, op.scroll)) {
            existing = a;
            break;
        }
    // Finding the target itself means the choice was left unchanged: no alert and no edit, the
    // sheet just closes. Another action with the same chord raises the alert and leaves the sheet
    // open for a different choice.
    if (existing && existing != targetAction_) {
        platform::Alert alert;
        alert.message = paneText("This chording is already registered.").toStdString();
        platform::alerts().runSheet(alert, nullptr);
        return;
    }
    if (!existing) {
        if (targetAction_) {
            prefPane_.changeAllChordingActionsForButton(targetAction_->buttonVal(), targetAction_->scroll(), *device,
                                                        op.button, op.scroll);
        } else if (int status = prefPane_.addChordingActionWithDevice(*device, op.button, op.scroll)) {
            prefPane_.AbendApp("", "", status, kQV227insertFailed);
        }
        prefPane_.updateActionList();
    }
    closeOpWindow();
}

// Cancel, a completed OK and the pane's own cancel all end here with the same Accepted code, so
// that code doesn't tell whether a chord was applied. The target is dropped so that no action
// pointer is kept between openings.
void QV227OpWinDelegate::closeOpWindow() {
    if (!sheet_) return;
    QV200endSheet(prefPane_, sheet_, QDialog::Accepted);
    targetAction_ = nullptr;
}

bool QV227OpWinDelegate::cancelByPrefPane() {
    closeOpWindow();
    return true;
}

void QV227OpWinDelegate::enableOKButton() {
    if (okButton_) okButton_->setEnabled(QV227canConfirm(getButton()));
}

QV227Operation QV227OpWinDelegate::getButton() const {
    return QV227operation(selectedItem(popup1_, 0), selectedItem(popup2_, 1));
}

void QV227OpWinDelegate::makeSheet() {
    sheet_ = new QDialog(prefPane_.mainWindow());
    sheet_->setObjectName("opWindow");
    auto* layout = new QVBoxLayout(sheet_);
    auto* row = new QHBoxLayout;
    popup1_ = new QComboBox(sheet_);
    popup2_ = new QComboBox(sheet_);
    row->addWidget(popup1_);
    row->addWidget(popup2_);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(paneText("Cancel"), sheet_);
    okButton_ = new QPushButton(paneText("OK"), sheet_);
    // Push buttons in a dialog are auto-default, so Return would press Cancel whenever it had the
    // focus; this leaves OK as the default.
    cancel->setAutoDefault(false);
    okButton_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(okButton_);
    layout->addLayout(buttons);
    connect(okButton_, &QPushButton::clicked, this, &QV227OpWinDelegate::applyOperation);
    connect(cancel, &QPushButton::clicked, this, &QV227OpWinDelegate::closeOpWindow);
    connect(popup1_, &QComboBox::currentIndexChanged, this, &QV227OpWinDelegate::enableOKButton);
    connect(popup2_, &QComboBox::currentIndexChanged, this, &QV227OpWinDelegate::enableOKButton);
}

void QV227OpWinDelegate::setItemsPopupButton(QComboBox* popup, int order) {
    std::vector<QV227PopupItem>& items = order == 0 ? items1_ : items2_;
    items = QV227popupItems(prefPane_.currentDevice(), order);
    // The vector is already new while the popup still holds its old rows. Without the blocker,
    // clearing and inserting would call enableOKButton in between and pair an old index with new
    // items.
    const QSignalBlocker quiet(popup);
    popup->clear();
    // The second popup's menu takes "-" as its separator.
    for (const QV227PopupItem& item : items) QV232insertItemWithTitle(*popup, QString::fromStdString(item.title), -1);
    // A combo box selects its first item by itself when it is filled from empty; this takes that
    // choice back.
    popup->setCurrentIndex(-1);
}

// Null stands for no choice: no sheet yet, a blank popup or the separator. The pointer leads into
// the item vector and is valid only until the next refill.
const QV227PopupItem* QV227OpWinDelegate::selectedItem(const QComboBox* popup, int order) const {
    const std::vector<QV227PopupItem>& items = order == 0 ? items1_ : items2_;
    if (!popup || popup->currentIndex() < 0) return nullptr;
    const auto ix = static_cast<std::size_t>(popup->currentIndex());
    return ix < items.size() && !items[ix].separator() ? &items[ix] : nullptr;
}

// Both fields must match, so a button is sought with no scroll and a scroll with no button. If
// nothing matches, such as button 6 on a device that now has five, the popup goes blank and OK
// stays disabled.
void QV227OpWinDelegate::selectOperation(QComboBox* popup, int order, std::optional<std::size_t> buttonIX,
                                         std::optional<std::string> scroll) {
    const std::vector<QV227PopupItem>& items = order == 0 ? items1_ : items2_;
    int found = -1;
    for (std::size_t i = 0; i < items.size() && found < 0; ++i)
        if (!items[i].separator() && items[i].buttonIX == buttonIX && items[i].scroll == scroll)
            found = static_cast<int>(i);
    popup->setCurrentIndex(found);
}
