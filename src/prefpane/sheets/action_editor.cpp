/*
 * Runs the sheet in which the user edits the function of one action: its kind, and the op, keys,
 * speeds or files that go with that kind. showActionWindow takes the selected action as
 * targetAction_, keeps a copy of its function and builds the sheet on first use. The widgets write
 * straight into that action, and refresh fills them from it again, with refreshing_ telling
 * handlers to ignore changes made by the filling. closeActionWindow compares the action with the
 * kept copy, then either applies the edit anew as one change or puts the copy back.
 */
#include "prefpane/sheets/action_editor.h"

#include <QCheckBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/events/event_stream.h"
#include "platform/foundation/text.h"
#include "platform/keyboard/key_codes.h"
#include "platform/platform.h"
#include "platform/system/alerts.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/sheets/editor_pane.h"
#include "prefpane/sheets/value_fields.h"
#include "prefpane/views/image_well.h"
#include "prefpane/views/separator_menu.h"
#include "services/key_names.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/device.h"
#include "settings/device_settings.h"
#include "settings/kinds/click.h"
#include "settings/kinds/scroll.h"
#include "settings/kinds/shortcut.h"
#include "settings/kinds/snapping_device_compound.h"
#include "settings/kinds/switcher_open.h"
#include "settings/kinds/system_music_mission.h"

namespace {

// The pages in the order of the kinds; "Shortcut" is the page on which Return
// belongs to the key recorder rather than to OK.
const std::vector<std::string> kTabLabels = {"Initial", "Click",   "Scroll",   "Shortcut", "System", "Switcher",
                                             "Music",   "Mission", "Snapping", "Open",     "Device"};

// The op menu of the kinds that have one: its titles ("-" a separator) and
// the position of the action's op in it.
struct OpMenu {
    // Must equal a label in kTabLabels: makePage looks the menu up by the page's label, and
    // refresh finds it again through the page's object name.
    const char* page;
    std::vector<std::string> (*titles)(const VT804ActionClass&);
    // A position in the list that titles returns for the same action, separators included, because
    // fillMenu turns each "-" into an item of the popup.
    std::size_t (*index)(const VT804ActionClass&);
    void (*setIndex)(VT804ActionClass&, std::size_t);
};
// Pages without a row here (Initial, Shortcut and Open) get no op popup. The snapping titles do
// not depend on the action, so a lambda drops the argument to fit the common signature.
const OpMenu kOpMenus[] = {
    {"Click", QV750clickOpMenu, QV750clickOpMenuIX, setQV750clickOpMenuIX},
    {"Scroll", QV752scrollDirMenu, QV752scrollDirMenuIX, setQV752scrollDirMenuIX},
    {"System", QV756systemOpMenu, QV756systemOpMenuIX, QV756setSystemOpMenuIX},
    {"Switcher", QV760switcherOpMenu, QV760switcherOpMenuIX, QV760setSwitcherOpMenuIX},
    {"Music", QV762musicOpMenu, QV762musicOpMenuIX, QV762setMusicOpMenuIX},
    {"Mission", QV764missionOpMenu, QV764missionOpMenuIX, QV764setMissionOpMenuIX},
    {"Snapping", [](const VT804ActionClass&) { return QV768snappingOpMenu(); }, QV768snappingOpMenuIX,
     QV768setSnappingOpMenuIX},
    {"Device", QV766deviceOpMenu, QV766deviceOpIX, QV766setDeviceOpIX},
};

// The pointer refers to the static table, so the popup handlers made in makePage can keep it for
// as long as the sheet lives.
const OpMenu* opMenuOfPage(const std::string& page) {
    for (const OpMenu& m : kOpMenus)
        if (page == m.page) return &m;
    return nullptr;
}

// Fills a popup with menu titles, "-" becoming a separator.
void fillMenu(QComboBox* popup, const std::vector<std::string>& titles, std::size_t selected) {
    // Clearing and refilling changes the current index, and the blocker keeps those changes from
    // reaching slots as if the user had chosen something.
    const QSignalBlocker quiet(popup);
    popup->clear();
    for (const std::string& title : titles) QV232insertItemWithTitle(*popup, QString::fromStdString(title), -1);
    // An index outside the titles, as for an action whose op is not in the menu, leaves the popup
    // with no choice instead of showing a wrong one.
    popup->setCurrentIndex(selected < titles.size() ? static_cast<int>(selected) : -1);
}

// These three are positions in the pane's own action table and main tabs, compared with what the
// sender and the pane report. They have to change together with the order of columns or tabs
// there.
constexpr int kTableColumnFunction = 1;
constexpr int kMainTabScroll = 1;
constexpr int kMainTabChording = 2;

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string toStd(const QString& s) { return s.toStdString(); }

// Mac virtual key codes of the keys Qt names, for events that carry no
// hardware code (those a test or an input method makes).
std::optional<uint16_t> macKeyCodeForQtKey(int key) {
    // Qt reports Shift+Tab as Key_Backtab, so both names lead to 48, while Return (36) and the
    // keypad's Enter (76) stay apart. A key that is not listed yields no code, and the caller then
    // records nothing.
    static const std::vector<std::pair<int, uint16_t>> table = {
        {Qt::Key_A, 0},          {Qt::Key_S, 1},          {Qt::Key_D, 2},
        {Qt::Key_F, 3},          {Qt::Key_H, 4},          {Qt::Key_G, 5},
        {Qt::Key_Z, 6},          {Qt::Key_X, 7},          {Qt::Key_C, 8},
        {Qt::Key_V, 9},          {Qt::Key_B, 11},         {Qt::Key_Q, 12},
        {Qt::Key_W, 13},         {Qt::Key_E, 14},         {Qt::Key_R, 15},
        {Qt::Key_Y, 16},         {Qt::Key_T, 17},         {Qt::Key_1, 18},
        {Qt::Key_2, 19},         {Qt::Key_3, 20},         {Qt::Key_4, 21},
        {Qt::Key_6, 22},         {Qt::Key_5, 23},         {Qt::Key_Equal, 24},
        {Qt::Key_9, 25},         {Qt::Key_7, 26},         {Qt::Key_Minus, 27},
        {Qt::Key_8, 28},         {Qt::Key_0, 29},         {Qt::Key_BracketRight, 30},
        {Qt::Key_O, 31},         {Qt::Key_U, 32},         {Qt::Key_BracketLeft, 33},
        {Qt::Key_I, 34},         {Qt::Key_P, 35},         {Qt::Key_Return, 36},
        {Qt::Key_L, 37},         {Qt::Key_J, 38},         {Qt::Key_Apostrophe, 39},
        {Qt::Key_K, 40},         {Qt::Key_Semicolon, 41}, {Qt::Key_Backslash, 42},
        {Qt::Key_Comma, 43},     {Qt::Key_Slash, 44},     {Qt::Key_N, 45},
        {Qt::Key_M, 46},         {Qt::Key_Period, 47},    {Qt::Key_Tab, 48},
        {Qt::Key_Backtab, 48},   {Qt::Key_Space, 49},     {Qt::Key_QuoteLeft, 50},
        {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53},    {Qt::Key_Enter, 76},
        {Qt::Key_F5, 96},        {Qt::Key_F6, 97},        {Qt::Key_F7, 98},
        {Qt::Key_F3, 99},        {Qt::Key_F8, 100},       {Qt::Key_F9, 101},
        {Qt::Key_F11, 103},      {Qt::Key_F10, 109},      {Qt::Key_F12, 111},
        {Qt::Key_Home, 115},     {Qt::Key_PageUp, 116},   {Qt::Key_Delete, 117},
        {Qt::Key_F4, 118},       {Qt::Key_End, 119},      {Qt::Key_F2, 120},
        {Qt::Key_PageDown, 121}, {Qt::Key_F1, 122},       {Qt::Key_Left, 123},
        {Qt::Key_Right, 124},    {Qt::Key_Down, 125},     {Qt::Key_Up, 126},
    };
    for (const auto& [qt, mac] : table)
        if (qt == key) return mac;
    return std::nullopt;
}

// A modifier pressed alone is not a key to record. It reaches the action as a flag of the next
// ordinary key, so Shift followed by A gives one event for A with the shift flag.
bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// The sheet's Escape and close button ask the controller, which ends the
// sheet itself when it may close.
class EditorSheet : public QDialog {
public:
    EditorSheet(QWidget* parent, std::function<void()> cancel) : QDialog(parent), cancel_(std::move(cancel)) {}
    // QDialog::reject is deliberately not called: closeActionWindow may refuse, for instance when
    // a field cannot be committed, and the dialog must then stay up with its action still set.
    void reject() override { cancel_(); }

private:
    std::function<void()> cancel_;
};

uint64_t currentModifierFlags() { return platform::events().flagsState(platform::SourceState::CombinedSession); }

}  // namespace

// ---- rules without widgets

QRect QV226fitWindowFrame(const QRect& frame, const QSize& minimum, const QSize& maximum, const QSize& area,
                          const std::vector<QRect>& controls, int rightMargin, int bottomMargin) {
    // Right and bottom edge of the box around the controls, in the coordinates of the area that
    // holds them. Both start at 0, so an empty list would shrink the window towards its minimum;
    // refitSheet returns before calling in that case.
    int right = 0, bottom = 0;
    for (const QRect& c : controls) {
        right = std::max(right, c.x() + c.width());
        bottom = std::max(bottom, c.y() + c.height());
    }
    // Qt counts y downwards: the gap below the lowest control is what the
    // window gives up (or takes) at its lower edge.
    const int width = std::clamp(frame.width() + right - (area.width() - rightMargin), minimum.width(),
                                 maximum.width());
    // The window changes by the difference between the space the controls need and the space the
    // area has. With a 400 by 300 frame, an area of 360 by 200, controls ending at 300 and 150,
    // and margins 20 and 0, the width becomes 400 + 300 - 340 = 360 and the height 300 - 50 = 250,
    // if the limits allow. The minimum must not exceed the maximum, which std::clamp requires.
    const int height = std::clamp(frame.height() - (area.height() - bottom - bottomMargin), minimum.height(),
                                  maximum.height());
    // Half of the change in width goes to each side, so the window keeps its horizontal centre,
    // while the top edge stays where it is. A frame at x 100 that shrinks from 400 to 360 moves to
    // 100 + 20 = 120.
    const int x = frame.x() - (width - frame.width()) / 2;
    return QRect(x, frame.y(), width, height);
}

// Returns the warning to show, or nothing when the action may be closed as it is. Only a plain
// press of one of the first three buttons without modifier keys can take the primary click away,
// so other actions leave at once.
std::optional<QV226PrimaryClickError> QV226primaryClickError(const VT804ActionClass& action) {
    if (!action.isSingleButtonOperation() || action.buttonIX() >= 3 || action.hasModkeys()) return std::nullopt;
    const VT802DeviceClass* device = action.device();
    const VT803AppClass* app = action.parentApplication();
    if (!device) return std::nullopt;
    std::vector<QString> others;
    // Collects the names of the two buttons that could take over the click. For button 1 these are
    // the names of buttons 0 and 2, so others[0] and others[1] below exist whenever the index
    // passed the check above.
    for (std::size_t i = 0; i < 3; ++i)
        if (i != action.buttonIX()) others.push_back(qs(QV702partNameForButtonIX(*device, i)));
    QString informative;
    // A missing primary click in the action's own application is reported first. Only if that
    // application is fine, and the action belongs to the default one, are the other applications
    // looked at, since they are named in a message of their own.
    if (!QV702hasPurePrimaryClickInApp(*device, app)) {
        informative = paneFormat("You need to change this function after assigning the click to the %@ or %@.",
                                 {others[0], others[1]});
    } else if (action.isParentApplicationDefault()) {
        QStringList names;
        for (const VT803AppClass* other : QV702primaryClickErrorApps(*device)) names << qs(other->displayName());
        // No application is left without a primary click, so the change of the default does no
        // harm and the sheet may close.
        if (names.isEmpty()) return std::nullopt;
        informative = paneFormat(
            "You need to change this function after assigning the click to the %@ or %@ in the following "
            "applications.\n\n%@",
            {others[0], others[1], names.join(", ")});
    } else {
        return std::nullopt;
    }
    const QString message = paneFormat(
        "You won't be able to operate your computer if any of  the %@, %@ and %@ does not have the “Primary "
        "Click” with no keys.",
        {qs(QV702partNameForButtonIX(*device, 0)), qs(QV702partNameForButtonIX(*device, 1)),
         qs(QV702partNameForButtonIX(*device, 2))});
    // The message names all three buttons and the informative text says where the click has to go
    // first. Both are finished text, so showPrimaryClickError only copies them into an alert.
    return QV226PrimaryClickError{toStd(message), toStd(informative)};
}

// Turns a Qt key press into the key event the settings code records. The hardware code is tried
// first, as it names the physical key whatever the keyboard layout; the Qt key is the fallback.
// Without a code from either the key cannot be recorded and the result is empty.
std::optional<QV704KeyEvent> QV226keyEventFromQt(const QKeyEvent& event) {
    if (isModifierKey(event.key())) return std::nullopt;
    std::optional<uint16_t> code;
    // An event made in software often carries scan code 0. Requiring more than the offset keeps
    // the unsigned subtraction from wrapping round to a huge number that would then be cut down to
    // some unrelated key.
    if (event.nativeScanCode() > platform::kXkbEvdevOffset)
        code = platform::macKeyCodeForEvdevKey(
            static_cast<uint16_t>(event.nativeScanCode() - platform::kXkbEvdevOffset));
    if (!code) code = macKeyCodeForQtKey(event.key());
    if (!code) return std::nullopt;
    QV704KeyEvent out;
    out.keyCode = *code;
    out.characters = toStd(event.text());
    const Qt::KeyboardModifiers m = event.modifiers();
    // Linux keyboards have no Command key; the Super key stands in for it.
    if (m & Qt::ShiftModifier) out.modifierFlags |= kQV704flagShift;
    if (m & Qt::ControlModifier) out.modifierFlags |= kQV704flagControl;
    if (m & Qt::AltModifier) out.modifierFlags |= kQV704flagOption;
    if (m & Qt::MetaModifier) out.modifierFlags |= kQV704flagCommand;
    return out;
}

// Inserts the URLs in their given order from the row on and returns the rows they took, for
// dropOpenURLs to select. The limit counts the URLs looked at, so refused ones use it up as well.
std::vector<std::size_t> QV226dropURLs(VT804ActionClass& action, const std::vector<platform::Url>& urls,
                                       std::size_t row) {
    std::vector<std::size_t> rows;
    std::size_t at = row;
    for (std::size_t i = 0; i < urls.size() && i < kQV226maxDroppedURLs; ++i) {
        const std::size_t used = QV769insertURL(action, urls[i], at);
        // A refused URL leaves the insertion point alone, so the rest stay together. Dropping a, b
        // and c at row 2 with b refused puts a in row 2 and c in row 3, and returns 2 and 3.
        if (used == kVT804notFound) continue;
        rows.push_back(used);
        at = used + 1;
    }
    return rows;
}

// ---- the sheet's controls

QV226KeyField::QV226KeyField(QV226ActionWinDelegate& editor, QWidget* parent) : QLineEdit(parent), editor_(editor) {
    // The field takes no typing of its own: what it shows comes from the model, through control
    // and refresh.
    setReadOnly(true);
}

bool QV226KeyField::event(QEvent* event) {
    // Window shortcuts, focus moves and the dialog's Return and Escape must
    // not see the keys: they are what the user records.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press to this field
        // instead of running a matching shortcut, so the branch below gets to see it.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress)
            if (auto recorded = QV226keyEventFromQt(*key)) editor_.control(*this, *recorded);
        // Releases and lone modifiers are accepted too although nothing is recorded for them;
        // passed on, they would go through the line edit's and then the dialog's own key handling.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

QV226KeyNameCombo::QV226KeyNameCombo(QV226ActionWinDelegate& editor, QWidget* parent)
    : QComboBox(parent), editor_(editor) {
    setEditable(true);
    // Text typed into the combo must not become a new item, because the position of an item is
    // what keyNameCombobBox hands on.
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this,
            [this](int index) { editor_.keyNameCombobBox(static_cast<std::size_t>(index), toStd(currentText())); });
}

void QV226KeyNameCombo::hidePopup() {
    // Before the chosen item becomes the text: what was chosen is told apart
    // from what was typed.
    const QModelIndex chosen = view()->currentIndex();
    // Runs before the combo sends activated, which keyNameCombobBox relies on: this call notes
    // which item was chosen, and the activation that follows is checked against it. A popup closed
    // without a current item reports an empty string.
    editor_.comboBoxWillDismiss(chosen.isValid() ? toStd(itemText(chosen.row())) : std::string(), toStd(currentText()));
    QComboBox::hidePopup();
}

QV226OpenTable::QV226OpenTable(QV226ActionWinDelegate& editor, QWidget* parent) : QListWidget(parent), editor_(editor) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

// Puts two forms on the drag: the row numbers, for a move within this list, and the URLs, for
// other targets. Rows 0 and 2 are written as "0 2 " with a space after each number.
QMimeData* QV226OpenTable::mimeData(const QList<QListWidgetItem*>& items) const {
    auto* data = QListWidget::mimeData(items);
    QByteArray rows;
    for (QListWidgetItem* item : items) rows += QByteArray::number(row(item)) + ' ';
    // The rows are positions at the start of the drag and mean something only while the list is
    // unchanged, which is why dropEvent uses them right away.
    data->setData(kQV226OpenTableMovePboardType, rows);
    QList<QUrl> urls;
    for (QListWidgetItem* item : items) urls << QUrl(item->data(Qt::UserRole).toString());
    data->setUrls(urls);
    return data;
}

// Refuses drops while the editor has no window or while a sheet is attached to it, so the list
// cannot change underneath an open alert.
bool QV226OpenTable::acceptsDrop(const QDropEvent* event) const {
    if (!editor_.actionWindow() || attachedSheet(editor_.actionWindow())) return false;
    return event->mimeData()->hasUrls() ||
           (event->source() == this && event->mimeData()->hasFormat(kQV226OpenTableMovePboardType));
}

void QV226OpenTable::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptsDrop(event)) return event->ignore();
    // A drag from this list is announced as a move and one from elsewhere as a copy. The same
    // choice is made in all three drag handlers, so the pointer shows what the drop will do.
    event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void QV226OpenTable::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrop(event)) return event->ignore();
    event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void QV226OpenTable::dropEvent(QDropEvent* event) {
    if (!acceptsDrop(event)) return event->ignore();
    // The drop goes above the row under the pointer.
    const QModelIndex at = indexAt(event->position().toPoint());
    // A drop below the last item has no row under it and counts as one past the end, which
    // appends.
    const std::size_t row = at.isValid() ? static_cast<std::size_t>(at.row()) : static_cast<std::size_t>(count());
    // Rows of the private type are honoured only from this list itself:
    // another application's drag cannot name rows to move.
    if (event->source() == this && event->mimeData()->hasFormat(kQV226OpenTableMovePboardType)) {
        std::vector<std::size_t> rows;
        // The trailing space of the list leaves an empty piece at the end of the split, which is
        // skipped, as is a piece that is not a number.
        for (const QByteArray& r : event->mimeData()->data(kQV226OpenTableMovePboardType).split(' '))
            if (bool ok = false; !r.isEmpty() && (r.toULongLong(&ok), ok)) rows.push_back(r.toULongLong());
        editor_.moveOpenRows(rows, row);
    } else {
        std::vector<platform::Url> urls;
        // A URL that cannot be parsed is left out, and the others are still dropped.
        for (const QUrl& u : event->mimeData()->urls())
            if (auto url = platform::Url::parse(toStd(u.toString()))) urls.push_back(*url);
        editor_.dropOpenURLs(urls, row);
    }
    event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

// ---- the controller

QV226ActionWinDelegate::QV226ActionWinDelegate(QV200EditorPane& prefPane) : prefPane_(prefPane) {}

QV226ActionWinDelegate::~QV226ActionWinDelegate() {
    // Queued requests hold this object and widgets of the sheet, so they are withdrawn before
    // either goes away.
    platform::mainLoop().cancelPerforms(this);
    delete sheet_;
}

// Opens the sheet for the action a click points at. A table click counts only in the function
// column and on a row, a button brings its row as tag, and any other sender works with the
// selection as it stands.
void QV226ActionWinDelegate::showActionWindow(const Sender& sender) {
    // A target is set for as long as the sheet is up, so a second request, such as the other click
    // of a double click, does not replace the action being edited.
    if (targetAction_) return;
    if (sender.kind == Sender::Kind::Table) {
        if (!sender.clickedRow || sender.clickedColumn != kTableColumnFunction) return;
        prefPane_.setActionSelectionIndexes({*sender.clickedRow});
    } else if (sender.kind == Sender::Kind::Button) {
        prefPane_.setActionSelectionIndexes({sender.tag});
    }
    VT804ActionClass* action = prefPane_.lastSelectedAction();
    if (!action) return;
    targetAction_ = action;
    // A copy, not a reference, since the widgets change the action directly. No value means that
    // the action had no function, which is kept apart from an empty dictionary.
    targetFunc_ = action->func() ? std::optional<platform::Dictionary>(*action->func()) : std::nullopt;
    // Kept to find out at closing whether the modifier keys held down have changed meanwhile.
    currentModkeys_ = currentModifierFlags();
    // The entry list starts on its first entry, so the key fields have one.
    if (action->selectorIX() == kQV704shortcut && QV754shortcutListSelectionIndexes(*action).empty())
        setQV754shortcutListSelectionIndexes(*action, {0});

    if (!sheet_) makeSheet();
    // The fields of the selected entry follow the list and the selection,
    // however they change.
    selectedEntry_ = action->observe("QV754selectedShortcut", [this](platform::store::Object&, const std::string&) {
        // Filling the controls may itself touch the selected entry; the check keeps such a
        // notification from starting a refresh inside a refresh.
        if (!refreshing_) refresh();
    });
    selectTabForAction();
    refresh();
    prefPane_.mocUndoRegisterWindow(sheet_);
    QV200beginSheet(prefPane_, sheet_, this);
    // The page was chosen while the sheet was still hidden, when refitSheet does nothing, so the
    // fitting is done here once the sheet has begun.
    refitSheet();
    // Undo within the sheet starts empty: steps from before the opening, and any registered while
    // it was prepared, cannot be reached from it.
    prefPane_.removeAllUndoActions();
}

// Returns true when a warning was shown, which tells closeActionWindow to keep the sheet open.
// With no target or nothing to warn about it returns false.
bool QV226ActionWinDelegate::showPrimaryClickError() {
    if (!targetAction_) return false;
    auto error = QV226primaryClickError(*targetAction_);
    if (!error) return false;
    platform::Alert alert;
    alert.message = error->message;
    alert.informativeText = error->informative;
    platform::alerts().runSheet(alert, nullptr);
    return true;
}

// Ends the sheet and settles the edit. Until the sheet has ended the method may return early with
// the target still set, so that editing goes on; after that point it always runs to the end and
// clears the state.
void QV226ActionWinDelegate::closeActionWindow(bool ok) {
    VT804ActionClass* action = targetAction_;
    if (!action) return;
    // Only OK is held back by these checks, as a cancelled edit is thrown away. The first one that
    // shows an error skips the second, so the user gets one alert at a time.
    if (ok && (showPrimaryClickError() || QV704showValidationError(*action))) return;
    if (!ok) {
        // The text being edited is put back from the model, so that ending
        // the edit writes nothing into the action.
        refresh();
    }
    // Losing the focus makes a line edit send editingFinished, and the interval handler then
    // writes its text into the action. This has to come while targetAction_ is set and before the
    // function is compared with the old one.
    if (QWidget* focus = sheet_->focusWidget()) focus->clearFocus();
    if (!prefPane_.commitEditing(sheet_)) return;

    prefPane_.removeAllUndoActions();
    QV200endSheet(prefPane_, sheet_, ok ? QDialog::Accepted : QDialog::Rejected);

    // On the chording tab the selection is kept; on the others the row that was selected for the
    // sheet is let go.
    if (prefPane_.mainTabSelectedIndex() != kMainTabChording) prefPane_.setActionSelectionIndexes({});

    // Points into targetFunc_, so that must not be reset before the last use of this pointer.
    const platform::Dictionary* original = targetFunc_ ? &*targetFunc_ : nullptr;
    // An action deleted while the sheet was open (its device went) is left alone.
    if (action->context() && !action->isEqualToFunc(original)) {
        if (ok) {
            // The edit becomes one change from the function at opening: the
            // old function goes back silently and the edited one is set anew
            // on the next pass, which records it as one undo step and one
            // store change.
            platform::Dictionary edited = action->func() ? *action->func() : platform::Dictionary{};
            // The edited function is copied before this line because the line overwrites its
            // source. Written as a primitive value, the old function returns without counting as a
            // change.
            action->setPrimitiveValue("func", original ? platform::Value(*original) : platform::Value());
            // One request per action: the edit of another action does not
            // replace this one.
            const platform::Value which(static_cast<int64_t>(reinterpret_cast<intptr_t>(action)));
            // By the time the request runs targetAction_ is null, so it carries the action and the
            // edited function with it.
            platform::mainLoop().performAfter(0, platform::PerformKey{this, "setFunc", which}, [this, action, edited] {
                if (action->context()) setFunc(*action, edited);
            });
        } else {
            // Putting the old function back is no edit of the user's: it
            // leaves nothing to undo.
            platform::UndoManager* undo = prefPane_.moc() ? prefPane_.moc()->undoManager() : nullptr;
            if (undo) undo->disableUndoRegistration();
            // Registration is switched off only around this call and switched on again by the same
            // test, which keeps the two calls paired; without a context there is no undo manager
            // to ask.
            action->setFuncWithDictionary(original);
            if (undo) undo->enableUndoRegistration();
            if (prefPane_.mainTabSelectedIndex() == kMainTabScroll) prefPane_.updateActionList();
        }
    }
    // The observer goes before the list selection is forgotten, so a notification from that cannot
    // refresh a sheet that is closing.
    selectedEntry_.cancel();
    QV754forgetShortcutListSelection(*action);
    targetAction_ = nullptr;
    targetFunc_.reset();
    // Compared with the state at opening, not with zero: a key held the whole time causes no
    // change, while one pressed or released during the edit has the pane's selector updated.
    if (currentModifierFlags() != currentModkeys_) prefPane_.changeModkeySelector(0);
    prefPane_.changeButtonState(std::nullopt);
}

bool QV226ActionWinDelegate::cancelByPrefPane() {
    closeActionWindow(false);
    return true;
}

// The final write of an accepted edit. A function with nothing left after the cleanup is stored as
// no function at all, so an action emptied in the sheet does not keep an empty dictionary.
void QV226ActionWinDelegate::setFunc(VT804ActionClass& action, const platform::Dictionary& func) {
    const platform::Dictionary cleaned = QV704cleanupFunc(&func);
    action.setFuncWithDictionary(cleaned.empty() ? nullptr : &cleaned);
    prefPane_.updateActionList();
}

// The kind is written to the action first, and the page and the fields are then worked out from
// the action. The menu position is not used to pick a page, so the kind menu need not have the
// order of the pages.
void QV226ActionWinDelegate::changeKind(std::size_t menuIndex) {
    if (!targetAction_ || refreshing_) return;
    QV704setSelectorMenuIX(*targetAction_, menuIndex);
    if (targetAction_->selectorIX() == kQV704shortcut) setQV754shortcutListSelectionIndexes(*targetAction_, {0});
    selectTabForAction();
    refresh();
}

// Reached through currentChanged when the page changes, and straight from selectTabForAction when
// it stays the same, so Return, focus and size are settled in both cases.
void QV226ActionWinDelegate::tabViewDidSelectTabViewItem(const std::string& label) {
    // Return goes to the key recorder on the Shortcut page, to OK elsewhere.
    platform::mainLoop().performAfter(0, platform::PerformKey{this, "keyEquivalent", {}}, [this, label] {
        if (okButton_) okButton_->setDefault(label != "Shortcut");
    });
    QLineEdit* keyField = label == "Shortcut" ? keyNameField_ : label == "Click" ? clickKeyField_ : nullptr;
    // While the sheet is being opened this runs before it is shown, so the focus is requested a
    // little later, when the field can take it. A field that has the focus already is left alone.
    if (keyField && !keyField->hasFocus())
        platform::mainLoop().performAfter(0.1, platform::PerformKey{this, "keyField", {}},
                                          [keyField] { keyField->setFocus(); });
    refitSheet();
}

// Receives the keys recorded by both key fields. The field itself is not passed on: the action and
// the event alone decide what changes, and refresh then shows the result in all controls.
void QV226ActionWinDelegate::control(QLineEdit& field, const QV704KeyEvent& event) {
    if (!targetAction_) return;
    if (auto name = QV704changeControlText(*targetAction_, event)) field.setText(qs(*name));
    refresh();
}

void QV226ActionWinDelegate::comboBoxWillDismiss(const std::string& chosenItem, const std::string& currentText) {
    // Zero stands for no choice. With "Back" shown, choosing "Forward" keeps the hash of
    // "Forward", while choosing "Back" again keeps 0 and the activation that follows changes
    // nothing.
    keynameHash_ = chosenItem != currentText ? std::hash<std::string>{}(chosenItem) : 0;
}

void QV226ActionWinDelegate::keyNameCombobBox(std::size_t item, const std::string& currentText) {
    // Reading also clears the note, so one closing of the popup lets at most one activation
    // through. An activation without a popup, from typing and Return for example, finds 0 and is
    // ignored.
    const std::size_t pending = std::exchange(keynameHash_, 0);
    if (!targetAction_ || pending == 0 || pending != std::hash<std::string>{}(currentText)) return;
    QV754changeKeyByComboBox(*targetAction_, item, currentText);
    refresh();
}

void QV226ActionWinDelegate::switcherImageView(const VT803AppObject& object) {
    // An empty object, such as an image well without an application, leaves the action as it was.
    if (!targetAction_ || std::holds_alternative<std::monostate>(object)) return;
    QV760setSwitcherWithObject(*targetAction_, object);
    refresh();
}

// Both the moved rows and the target refer to the list before the move, with the entries going
// above toRow; a target equal to the number of rows means the end.
void QV226ActionWinDelegate::moveOpenRows(const std::vector<std::size_t>& rows, std::size_t toRow) {
    if (!targetAction_) return;
    QV769moveBookmarkAtIndexes(*targetAction_, rows, toRow);
    refresh();
}

void QV226ActionWinDelegate::dropOpenURLs(const std::vector<platform::Url>& urls, std::size_t row) {
    if (!targetAction_) return;
    const std::vector<std::size_t> rows = QV226dropURLs(*targetAction_, urls, row);
    // Refreshing rebuilds the list and loses its selection, so the new rows can be selected only
    // afterwards.
    refresh();
    if (!openTable_) return;
    openTable_->clearSelection();
    for (std::size_t r : rows)
        if (QListWidgetItem* item = openTable_->item(static_cast<int>(r))) item->setSelected(true);
}

// ---- the sheet

void QV226ActionWinDelegate::makeSheet() {
    // Built once and used again for later actions, so the handlers look at targetAction_ when they
    // run instead of holding the action they were made for.
    sheet_ = new EditorSheet(prefPane_.mainWindow(), [this] { closeActionWindow(false); });
    sheet_->setObjectName("actionWindow");
    sheet_->setWindowTitle(paneText("Action"));
    auto* layout = new QVBoxLayout(sheet_);
    kindMenu_ = new QComboBox(sheet_);
    layout->addWidget(kindMenu_);
    funcTab_ = new QTabWidget(sheet_);
    // The user changes pages only through the kind menu. A visible tab bar would let the page
    // shown differ from the action's kind.
    funcTab_->tabBar()->hide();
    for (const std::string& label : kTabLabels) funcTab_->addTab(makePage(label), qs(label));
    layout->addWidget(funcTab_);
    helpLabel_ = new QLabel(sheet_);
    helpLabel_->setWordWrap(true);
    layout->addWidget(helpLabel_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(paneText("Cancel"), sheet_);
    okButton_ = new QPushButton(paneText("OK"), sheet_);
    // In a dialog Qt makes push buttons auto-default, and the focused one would take Return over
    // from OK. With that off, the default is what tabViewDidSelectTabViewItem sets.
    cancel->setAutoDefault(false);
    okButton_->setAutoDefault(false);
    okButton_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(okButton_);
    layout->addLayout(buttons);

    QObject::connect(okButton_, &QPushButton::clicked, this, [this] { closeActionWindow(true); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { closeActionWindow(false); });
    QObject::connect(kindMenu_, &QComboBox::activated, this,
                     [this](int index) { changeKind(static_cast<std::size_t>(index)); });
    // Connected after the pages are added because a tab widget already sends currentChanged for
    // its first page, when there is nothing to show yet.
    QObject::connect(funcTab_, &QTabWidget::currentChanged, this,
                     [this](int index) { tabViewDidSelectTabViewItem(toStd(funcTab_->tabText(index))); });
}

// Builds one page of the tab. The label decides the extra controls and becomes the object name, by
// which refresh recognises the page of a popup; a label without controls gives an empty page.
QWidget* QV226ActionWinDelegate::makePage(const std::string& label) {
    auto* page = new QWidget;
    page->setObjectName(qs(label));
    auto* layout = new QVBoxLayout(page);
    if (const OpMenu* menu = opMenuOfPage(label)) {
        auto* popup = new QComboBox(page);
        popup->setObjectName("opMenu");
        layout->addWidget(popup);
        opMenus_.push_back(popup);
        QObject::connect(popup, &QComboBox::activated, this, [this, menu](int index) {
            if (refreshing_ || !targetAction_ || index < 0) return;
            menu->setIndex(*targetAction_, static_cast<std::size_t>(index));
            // The titles and the other fields are read from the action, so they are all filled
            // again after the op has changed.
            refresh();
        });
    }
    if (label == "Shortcut") {
        makeShortcutPage(page, layout);
    } else if (label == "Click") {
        clickKeyField_ = new QV226KeyField(*this, page);
        clickKeyField_->setObjectName("clickKeyField");
        layout->addWidget(clickKeyField_);
        clickModkeys_ = makeModkeyBoxes(page, layout, [](VT804ActionClass& a, const std::vector<std::string>& names) {
            setQV750selectedClickModkeys(a, names);
        });
    } else if (label == "Scroll") {
        scrollReverseBox_ = new QCheckBox(paneText("Reverse"), page);
        layout->addWidget(scrollReverseBox_);
        QObject::connect(scrollReverseBox_, &QCheckBox::clicked, this, [this](bool on) {
            if (!refreshing_ && targetAction_) setQV752scrollReverse(*targetAction_, on);
        });
        scrollModkeys_ = makeModkeyBoxes(page, layout, [](VT804ActionClass& a, const std::vector<std::string>& names) {
            setQV752selectedScrollModkeys(a, names);
        });
        for (const char* key :
             {"QV752scrollSensFactor", "QV752scrollAcceleration", "QV752scrollLines", "QV752scrollIntervalMS"}) {
            // The setting key serves both as the value the field edits and as its object name.
            auto* field = new QV234ScrollSpeedTextClass(prefPane_, key, page);
            field->setObjectName(key);
            scrollFields_.push_back(field);
            layout->addWidget(field);
        }
    } else if (label == "Switcher") {
        auto* well = new QV238ImageViewClass(page);
        well->setObjectName("switcherImageView");
        well->setMinimumSize(64, 64);
        // The panel answers through the callback, and the well reports the chosen application with
        // its action signal, which leads to switcherImageView.
        well->setPrefPane(
            [this](std::function<void(const VT803AppObject&)> answer) { prefPane_.openAppPanel(std::move(answer)); });
        QObject::connect(well, &QV238ImageViewClass::action, this,
                         [this](QV238ImageViewClass* sender) { switcherImageView(sender->appValue()); });
        layout->addWidget(well);
        switcherName_ = new QLabel(page);
        layout->addWidget(switcherName_);
    } else if (label == "Open") {
        openTable_ = new QV226OpenTable(*this, page);
        layout->addWidget(openTable_);
    }
    layout->addStretch();
    return page;
}

// Makes one row of modifier boxes; the setter given decides which part of the action they write
// to, so the click, scroll and shortcut pages share this code.
std::vector<QCheckBox*> QV226ActionWinDelegate::makeModkeyBoxes(
    QWidget* page, QVBoxLayout* layout,
    std::function<void(VT804ActionClass&, const std::vector<std::string>&)> setNames) {
    auto* row = new QHBoxLayout;
    std::vector<QCheckBox*> boxes;
    for (const char* name : {"cmd", "shift", "option", "control"}) {
        auto* box = new QCheckBox(paneText(name), page);
        // The untranslated name is the one stored and compared, here and in refresh; the title may
        // differ by language.
        box->setObjectName(name);
        row->addWidget(box);
        boxes.push_back(box);
    }
    // A second loop, since each handler copies the list of boxes. Connected in the loop above, the
    // box for "cmd" would know only itself and a click on it would drop the other modifiers.
    for (QCheckBox* box : boxes)
        QObject::connect(box, &QCheckBox::clicked, this, [this, boxes, setNames] {
            if (refreshing_ || !targetAction_) return;
            std::vector<std::string> names;
            for (QCheckBox* b : boxes)
                if (b->isChecked()) names.push_back(b->objectName().toStdString());
            setNames(*targetAction_, names);
            refresh();
        });
    layout->addLayout(row);
    return boxes;
}

void QV226ActionWinDelegate::makeShortcutPage(QWidget* page, QVBoxLayout* layout) {
    shortcutTable_ = new QListWidget(page);
    layout->addWidget(shortcutTable_);
    QObject::connect(shortcutTable_, &QListWidget::currentRowChanged, this, [this](int row) {
        // The signal also comes when refresh empties and refills the list, with row -1 for no row.
        // Neither is a choice of the user, and writing it would lose the selected entry.
        if (refreshing_ || !targetAction_ || row < 0) return;
        setQV754shortcutListSelectionIndexes(*targetAction_, {static_cast<std::size_t>(row)});
    });
    auto* listButtons = new QHBoxLayout;
    auto* add = new QPushButton("+", page);
    removeEntryButton_ = new QPushButton("-", page);
    for (QPushButton* b : {add, removeEntryButton_}) {
        b->setAutoDefault(false);
        listButtons->addWidget(b);
    }
    listButtons->addStretch();
    layout->addLayout(listButtons);
    // A new entry goes below the selected one and becomes the selection.
    QObject::connect(add, &QPushButton::clicked, this, [this] {
        if (!targetAction_) return;
        auto list = QV754shortcutList(*targetAction_);
        if (list.size() >= kQV754maxEntries) return;
        const auto selection = QV754shortcutListSelectionIndexes(*targetAction_);
        // In a list of three with entry 1 selected the new one goes to 2; with no selection it
        // goes to 3, the end. The minimum keeps a selection beyond the list from giving a position
        // that insert does not allow.
        const std::size_t at = selection.empty() ? list.size() : std::min(selection.back() + 1, list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), platform::Dictionary{});
        setQV754shortcutList(*targetAction_, list);
        // Set after the list, because the index names an entry that did not exist before.
        setQV754shortcutListSelectionIndexes(*targetAction_, {at});
    });
    QObject::connect(removeEntryButton_, &QPushButton::clicked, this, [this] {
        if (!targetAction_ || !QV754shortcutListCanRemove(*targetAction_)) return;
        auto list = QV754shortcutList(*targetAction_);
        const auto selection = QV754shortcutListSelectionIndexes(*targetAction_);
        if (selection.empty() || selection.back() >= list.size()) return;
        const std::size_t at = selection.back();
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        setQV754shortcutList(*targetAction_, list);
        // The entry that moves up into the gap is selected, or the new last one if the end was
        // removed. Removing 2 of three entries selects 1, removing 0 selects 0.
        setQV754shortcutListSelectionIndexes(*targetAction_, {std::min(at, list.size() - 1)});
    });

    entryOpMenu_ = new QComboBox(page);
    entryOpMenu_->setObjectName("entryOpMenu");
    for (const std::string& op : QV754shortcutOps()) entryOpMenu_->addItem(qs(QV704localized(op, "qv")));
    layout->addWidget(entryOpMenu_);
    QObject::connect(entryOpMenu_, &QComboBox::activated, this, [this](int index) {
        if (!refreshing_ && targetAction_ && index >= 0)
            setQV754shortcutOpIX(*targetAction_, static_cast<std::size_t>(index));
    });
    keyNameField_ = new QV226KeyField(*this, page);
    keyNameField_->setObjectName("keyNameField");
    layout->addWidget(keyNameField_);
    // The position of an item is passed to QV754changeKeyByComboBox, so the three fixed items and
    // the order of the key names after them must match what that function expects.
    auto* combo = new QV226KeyNameCombo(*this, page);
    combo->addItem(paneText("No Key"));
    combo->addItem(paneText("Back"));
    combo->addItem(paneText("Forward"));
    // Codes without a name add no item, so an item's position cannot be turned into a key code by
    // subtracting 3.
    for (uint16_t code = 0; code < 128; ++code)
        if (auto name = QV712controlKeyname(code)) combo->addItem(qs(*name));
    keyNameCombo_ = combo;
    layout->addWidget(combo);
    shortcutModkeys_ = makeModkeyBoxes(page, layout, [](VT804ActionClass& a, const std::vector<std::string>& names) {
        setQV754selectedShortcutModkeys(a, names);
    });
    intervalField_ = new QLineEdit(page);
    intervalField_->setObjectName("intervalField");
    layout->addWidget(intervalField_);
    QObject::connect(intervalField_, &QLineEdit::editingFinished, this, [this] {
        if (refreshing_ || !targetAction_) return;
        const std::string typed = toStd(intervalField_->text().trimmed());
        platform::Error error;
        const auto seconds = platform::parseDouble(typed);
        // Empty text is allowed and passed on as it is. Anything else must be a number within the
        // permitted interval; otherwise the field goes back to the stored value.
        if (!typed.empty() && (!seconds || !validateQV754shortcutInterval(*seconds, &error))) {
            // Only the validation fills in the error, so text that is no number is put back
            // without an alert.
            if (seconds) platform::alerts().presentErrorSheet(error, nullptr);
            refresh();
            return;
        }
        setQV754shortcutInterval(*targetAction_, typed);
    });
    continuousBox_ = new QCheckBox(paneText("Every notch"), page);
    layout->addWidget(continuousBox_);
    QObject::connect(continuousBox_, &QCheckBox::clicked, this, [this](bool on) {
        if (!refreshing_ && targetAction_) setQV754shortcutContinuous(*targetAction_, on);
    });
}

// Shows the page that belongs to the action's kind. A label that is not among the pages falls back
// to the first one, Initial.
void QV226ActionWinDelegate::selectTabForAction() {
    if (!targetAction_ || !funcTab_) return;
    const std::string label = QV704selectorTabLabel(*targetAction_);
    const auto it = std::find(kTabLabels.begin(), kTabLabels.end(), label);
    const int index = it == kTabLabels.end() ? 0 : static_cast<int>(it - kTabLabels.begin());
    // Setting the index a tab widget already has sends no signal, so the handler is called
    // directly. Without this, opening a second action of the same kind would not set up Return and
    // the focus.
    if (funcTab_->currentIndex() == index)
        tabViewDidSelectTabViewItem(label);
    else
        funcTab_->setCurrentIndex(index);
}

// Copies the state of the action into the controls and writes nothing back from them. The flag is
// set until the last control is filled, so an early return added in between would leave the
// handlers switched off.
void QV226ActionWinDelegate::refresh() {
    if (!targetAction_ || !sheet_) return;
    refreshing_ = true;
    VT804ActionClass& action = *targetAction_;
    fillMenu(kindMenu_, QV704selectorMenu(action), QV704selectorMenuIX(action));
    const std::string page = QV704selectorTabLabel(action);
    for (QComboBox* popup : opMenus_) {
        const OpMenu* menu = opMenuOfPage(popup->parentWidget()->objectName().toStdString());
        // Only the popup of the current page is filled, since the others' functions describe kinds
        // this action does not have.
        if (menu && menu->page == page) fillMenu(popup, menu->titles(action), menu->index(action));
    }
    // Must come first: it prepares the help text that the next line reads from the action.
    QV704updateHelp(action);
    helpLabel_->setText(qs(action.helpText));

    shortcutTable_->clear();
    if (action.selectorIX() == kQV704shortcut) {
        for (const platform::Dictionary& entry : QV754shortcutList(action))
            shortcutTable_->addItem(qs(QV754::shortcutDisplayName(entry).value_or("")));
        const auto selection = QV754shortcutListSelectionIndexes(action);
        // With several entries selected the last one counts, as it does for the add and remove
        // buttons.
        if (!selection.empty()) shortcutTable_->setCurrentRow(static_cast<int>(selection.back()));
    }
    // The entry's fields show the selected entry.
    keyNameField_->setText(qs(QV754shortcutKeyname(action)));
    const std::size_t entryOp = QV754shortcutOpIX(action);
    entryOpMenu_->setCurrentIndex(entryOp == kVT804notFound ? -1 : static_cast<int>(entryOp));
    intervalField_->setText(qs(QV754shortcutInterval(action)));
    removeEntryButton_->setEnabled(QV754shortcutListCanRemove(action));
    continuousBox_->setChecked(QV754shortcutContinuous(action));
    const auto checkNames = [](const std::vector<QCheckBox*>& boxes, const std::vector<std::string>& names) {
        for (QCheckBox* b : boxes)
            b->setChecked(std::find(names.begin(), names.end(), b->objectName().toStdString()) != names.end());
    };
    checkNames(shortcutModkeys_, QV754selectedShortcutModkeys(action));
    checkNames(clickModkeys_, QV750selectedClickModkeys(action));
    checkNames(scrollModkeys_, QV752selectedScrollModkeys(action));
    scrollReverseBox_->setHidden(QV752scrollReverseHidden(action));
    scrollReverseBox_->setChecked(QV752scrollReverse(action));
    clickKeyField_->setText(qs(QV750clickKeyname(action)));
    switcherName_->setText(qs(QV760switcherName(action)));
    // The cast holds because makePage puts nothing but fields of this class into the list.
    for (QWidget* field : scrollFields_) static_cast<QV234ScrollSpeedTextClass*>(field)->refresh();
    openTable_->clear();
    // The items are added in the order of the stored list, without skipping one that has no URL,
    // because moves and drops use the row as the position in that list.
    if (action.selectorIX() == kQV704open)
        for (const platform::Data& bookmark : QV769openList(action)) {
            auto* item = new QListWidgetItem(qs(QV769bookmarkPath(bookmark)));
            if (auto url = QV769bookmarkURL(bookmark)) item->setData(Qt::UserRole, qs(url->absoluteString()));
            openTable_->addItem(item);
        }
    refreshing_ = false;
}

// Fits the sheet to the controls of the current page. It does nothing until the sheet is visible,
// which is why showActionWindow calls it again after beginning the sheet.
void QV226ActionWinDelegate::refitSheet() {
    if (!sheet_ || !funcTab_ || !funcTab_->currentWidget() || !sheet_->isVisible()) return;
    QWidget* page = funcTab_->currentWidget();
    std::vector<QRect> controls;
    // Direct children only: their geometry is in the coordinates of the page, while the inner
    // parts of a combo box or list are placed relative to that widget and would give wrong edges.
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden()) controls.push_back(child->geometry());
    if (controls.empty()) return;
    sheet_->setGeometry(QV226fitWindowFrame(sheet_->geometry(), sheet_->minimumSize(), sheet_->maximumSize(),
                                            page->size(), controls, 20, 0));
}
