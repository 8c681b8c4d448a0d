#pragma once
// The host window: the main window that holds the pane as the system's
// preferences window would. It shows either the overview of all panes (one
// icon, the pane's) or the pane's view, and has "Show All" and an Edit menu
// whose Undo and Redo act on the key window's undo stack. While a sheet is
// attached it does not leave the pane, and it does not close.

#include <QMainWindow>
#include <QString>

class PreferencePane;
class QAction;
class QStackedWidget;
class QToolButton;

class HostWindow final : public QMainWindow {
    Q_OBJECT
public:
    // The pane must outlive the window.
    HostWindow(PreferencePane& pane, const QString& paneName, const QIcon& paneIcon);
    ~HostWindow() override;

    // Enters the pane (loading its view the first time); nothing when it is
    // already shown.
    void selectPane();
    // Leaves the pane for the overview: refused (false, with a beep) while a
    // sheet is attached or when the pane asks to stay.
    bool showAll();
    bool paneSelected() const { return selected_; }

    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }
    QAction* showAllAction() const { return showAll_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool leavePane();

    PreferencePane& pane_;
    QStackedWidget* pages_ = nullptr;
    QWidget* overview_ = nullptr;
    QWidget* view_ = nullptr;  // the pane's, once loaded
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* showAll_ = nullptr;
    bool selected_ = false;
};

// The host window that holds the widget (the pane's view or one of its
// sheets), or null.
HostWindow* hostWindowOf(QWidget* widget);
