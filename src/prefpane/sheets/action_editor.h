#pragma once
// The action editor: the sheet in which the user changes the function of one
// action of the main window's table, its kind and the kind's parameters. The
// controls edit the action's function as the user goes; OK keeps the edit as
// one change (one undo step in the main window, one store change for the
// agent) unless it would leave the device without a plain Primary Click on
// its first three buttons or the kind refuses it; Cancel puts back the
// function the action had when the sheet opened, leaving nothing to undo.
//
// The controller holds the rules and needs no window for them; the sheet is a
// window-modal dialog with one page per kind. Main thread only.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/store/object.h"
#include "platform/workspace/bookmarks.h"
#include "prefpane/host/sheet_host.h"
#include "settings/application.h"
#include "settings/kinds/dispatch.h"

class QCheckBox;
class QDialog;
class QKeyEvent;
class QVBoxLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QV200EditorPane;
class QV226ActionWinDelegate;
class VT804ActionClass;

// ---- rules without widgets

// A window fitted around its controls: the rightmost control ends
// rightMargin before the area's right edge and the lowest bottomMargin above
// its lower edge; clamped to the minimum and maximum size; the horizontal
// centre and the top edge stay. Controls are in the area's coordinates.
QRect QV226fitWindowFrame(const QRect& frame, const QSize& minimum, const QSize& maximum, const QSize& area,
                          const std::vector<QRect>& controls, int rightMargin, int bottomMargin);

// The Primary Click rule for the edited action: none when it passes, else
// the alert's message and informative text.
struct QV226PrimaryClickError {
    std::string message;
    std::string informative;
};
std::optional<QV226PrimaryClickError> QV226primaryClickError(const VT804ActionClass& action);

// A Qt key event as the key fields hand it to the action; none for a key
// that records nothing (a modifier key by itself).
std::optional<QV704KeyEvent> QV226keyEventFromQt(const QKeyEvent& event);

// The Open list's drops: rows moved inside the list, or at most 20 places
// inserted at consecutive rows from the drop row. Answers the rows that hold
// the inserted places.
inline constexpr std::size_t kQV226maxDroppedURLs = 20;
std::vector<std::size_t> QV226dropURLs(VT804ActionClass& action, const std::vector<platform::Url>& urls,
                                       std::size_t row);

// ---- the sheet's controls

// A field that records the keys typed into it: every key goes to the
// editor, none acts on the text or on the sheet (Return, Tab, Escape).
class QV226KeyField : public QLineEdit {
    Q_OBJECT
public:
    QV226KeyField(QV226ActionWinDelegate& editor, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    QV226ActionWinDelegate& editor_;
};

// The key-name combo box: a name chosen from its list is applied, a name
// typed by hand is not.
class QV226KeyNameCombo : public QComboBox {
    Q_OBJECT
public:
    QV226KeyNameCombo(QV226ActionWinDelegate& editor, QWidget* parent = nullptr);
    void hidePopup() override;

private:
    QV226ActionWinDelegate& editor_;
};

// The Open kind's list: files and addresses dropped on it, rows moved in it.
inline constexpr char kQV226OpenTableMovePboardType[] = "application/x-QV226OpenTableMovePboardType";
class QV226OpenTable : public QListWidget {
    Q_OBJECT
public:
    QV226OpenTable(QV226ActionWinDelegate& editor, QWidget* parent = nullptr);

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptsDrop(const QDropEvent* event) const;
    QV226ActionWinDelegate& editor_;
};

// ---- the controller

class QV226ActionWinDelegate : public QObject, public SheetController {
    Q_OBJECT
public:
    // What opened the editor: the action table (its clicked row and
    // column), a button (its tag is the list index), or anything else (the
    // current selection).
    struct Sender {
        enum class Kind { Other, Table, Button } kind = Kind::Other;
        std::optional<std::size_t> clickedRow;
        int clickedColumn = -1;
        std::size_t tag = 0;
    };

    explicit QV226ActionWinDelegate(QV200EditorPane& prefPane);
    ~QV226ActionWinDelegate() override;

    void showActionWindow(const Sender& sender);
    // OK (true) or Cancel (false).
    void closeActionWindow(bool ok);
    bool answersCancelByPrefPane() const override { return true; }
    bool cancelByPrefPane() override;
    bool showPrimaryClickError();
    // Cleans the function and sets it (none when it cleans to nothing), then
    // rebuilds the action table.
    void setFunc(VT804ActionClass& action, const platform::Dictionary& func);
    QDialog* actionWindow() const { return sheet_; }

    VT804ActionClass* targetAction() const { return targetAction_; }
    const std::optional<platform::Dictionary>& targetFunc() const { return targetFunc_; }

    // The kind menu of the sheet chose another kind.
    void changeKind(std::size_t menuIndex);
    // The page of the kind was selected.
    void tabViewDidSelectTabViewItem(const std::string& label);
    // A key typed into a key field.
    void control(QLineEdit& field, const QV704KeyEvent& event);
    // The key-name combo box's list closes with an item chosen, and its
    // action fires.
    void comboBoxWillDismiss(const std::string& chosenItem, const std::string& currentText);
    void keyNameCombobBox(std::size_t item, const std::string& currentText);
    // An application dropped on the switcher's image well.
    void switcherImageView(const VT803AppObject& object);
    // The Open list: rows moved inside it, places dropped on it.
    void moveOpenRows(const std::vector<std::size_t>& rows, std::size_t toRow);
    void dropOpenURLs(const std::vector<platform::Url>& urls, std::size_t row);

    // The sheet's parts, for the pane's screenshots and the tests.
    QTabWidget* funcTab() const { return funcTab_; }
    QPushButton* defaultButton() const { return okButton_; }
    QLineEdit* keyNameField() const { return keyNameField_; }
    QComboBox* kindMenu() const { return kindMenu_; }
    QListWidget* shortcutTable() const { return shortcutTable_; }
    QV226OpenTable* openTable() const { return openTable_; }

private:
    void makeSheet();
    QWidget* makePage(const std::string& label);
    void makeShortcutPage(QWidget* page, QVBoxLayout* layout);
    // The four modifier boxes of a page ("cmd", "shift", "option", "control").
    std::vector<QCheckBox*> makeModkeyBoxes(
        QWidget* page, QVBoxLayout* layout,
        std::function<void(VT804ActionClass&, const std::vector<std::string>&)> setNames);
    // Model to controls, for every page.
    void refresh();
    void selectTabForAction();
    void refitSheet();

    QV200EditorPane& prefPane_;
    QDialog* sheet_ = nullptr;
    QTabWidget* funcTab_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QComboBox* kindMenu_ = nullptr;
    QLabel* helpLabel_ = nullptr;
    QLineEdit* keyNameField_ = nullptr;
    QLineEdit* clickKeyField_ = nullptr;
    QComboBox* keyNameCombo_ = nullptr;
    QListWidget* shortcutTable_ = nullptr;
    QV226OpenTable* openTable_ = nullptr;
    std::vector<QWidget*> scrollFields_;
    std::vector<QComboBox*> opMenus_;  // one per page of a kind with ops
    QLabel* switcherName_ = nullptr;
    QComboBox* entryOpMenu_ = nullptr;
    QLineEdit* intervalField_ = nullptr;
    QPushButton* removeEntryButton_ = nullptr;
    QCheckBox* continuousBox_ = nullptr;
    std::vector<QCheckBox*> shortcutModkeys_;
    std::vector<QCheckBox*> clickModkeys_;
    std::vector<QCheckBox*> scrollModkeys_;
    QCheckBox* scrollReverseBox_ = nullptr;
    platform::store::Observation selectedEntry_;

    VT804ActionClass* targetAction_ = nullptr;
    std::optional<platform::Dictionary> targetFunc_;
    uint64_t currentModkeys_ = 0;
    std::size_t keynameHash_ = 0;
    bool refreshing_ = false;
};
