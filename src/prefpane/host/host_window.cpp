/*
 * Builds the window and walks the pane through its entry and exit calls. selectPane and leavePane
 * are the two transitions between the overview page and the pane's view, with selected_ recording
 * which is shown. showAll and closeEvent guard the exit, while the destructor leaves without
 * asking.
 */
#include "prefpane/host/host_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUndoGroup>
#include <QVBoxLayout>

#include "prefpane/host/pane_text.h"
#include "prefpane/host/preference_pane.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/host/window_undo.h"

HostWindow::HostWindow(PreferencePane& pane, const QString& paneName, const QIcon& paneIcon) : pane_(pane) {
    setWindowTitle(paneName);

    QMenu* edit = menuBar()->addMenu(paneText("Edit"));
    // Made from the undo group, these actions follow whichever stack is active there; changeEvent
    // switches it.
    undo_ = windowUndoGroup().createUndoAction(this, paneText("Undo"));
    undo_->setShortcut(QKeySequence::Undo);
    redo_ = windowUndoGroup().createRedoAction(this, paneText("Redo"));
    redo_->setShortcut(QKeySequence::Redo);
    edit->addAction(undo_);
    edit->addAction(redo_);

    QToolBar* bar = addToolBar(paneText("Show All"));
    bar->setMovable(false);
    showAll_ = bar->addAction(paneText("Show All"));
    connect(showAll_, &QAction::triggered, this, [this] { showAll(); });

    pages_ = new QStackedWidget(this);
    overview_ = new QWidget(pages_);
    auto* layout = new QVBoxLayout(overview_);
    auto* icon = new QToolButton(overview_);
    icon->setObjectName("paneIcon");
    icon->setText(paneName);
    icon->setIcon(paneIcon);
    icon->setIconSize(QSize(32, 32));
    icon->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    icon->setAutoRaise(true);
    connect(icon, &QToolButton::clicked, this, [this] { selectPane(); });
    layout->addWidget(icon, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch();
    pages_->addWidget(overview_);
    setCentralWidget(pages_);
}

HostWindow::~HostWindow() {
    // pages_ is still alive here, since Qt deletes child widgets in the base destructor. After an
    // accepted close selected_ is already false, so the pane is not left twice.
    if (selected_) leavePane();
}

void HostWindow::selectPane() {
    if (selected_) return;
    if (!view_) {
        view_ = pane_.loadMainView();
        // A null view leaves the overview shown and view_ unset, so the next click tries loading
        // again.
        if (!view_) return;
        pages_->addWidget(view_);
        pane_.mainViewDidLoad();
    }
    pane_.willSelect();
    pages_->setCurrentWidget(view_);
    selected_ = true;
    pane_.didSelect();
}

bool HostWindow::leavePane() {
    pane_.willUnselect();
    pages_->setCurrentWidget(overview_);
    selected_ = false;
    pane_.didUnselect();
    return true;
}

bool HostWindow::showAll() {
    if (!selected_) return true;
    // With a sheet attached the pane is not even asked.
    if (attachedSheet(this) || !pane_.shouldUnselect()) {
        QApplication::beep();
        return false;
    }
    return leavePane();
}

void HostWindow::closeEvent(QCloseEvent* event) {
    if (attachedSheet(this) || (selected_ && !pane_.shouldUnselect())) {
        QApplication::beep();
        event->ignore();
        return;
    }
    if (selected_) leavePane();
    event->accept();
}

void HostWindow::changeEvent(QEvent* event) {
    // ActivationChange also arrives when the window loses activation, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) activateWindowUndo(this);
    QMainWindow::changeEvent(event);
}

HostWindow* hostWindowOf(QWidget* widget) {
    // A sheet parented to the window is reached through its parents; a null widget gives null.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* host = qobject_cast<HostWindow*>(w)) return host;
    return nullptr;
}
