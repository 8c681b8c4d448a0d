/*
 * Shows the agent's log in a Qt window, although the process runs on the platform's main loop
 * instead of Qt's. Opening builds the widgets once and starts a repeating timer there that hands
 * Qt its pending events; without it the window would neither paint nor answer clicks. Those events
 * come back through the event filter, which switches the controller's event tap off while the
 * window is active and on again when it loses focus or closes. Closing also stops the timer and
 * empties the text, but keeps the widgets for the next opening.
 */
#include "agent/log_viewer/log_viewer.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

#include "agent/engine/app_controller.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"

namespace {

// The view follows the end when its visible part ends this close to it.
constexpr int kQV192followDistance = 20;
constexpr int kQV192fontSize = 12;

// The agent has no QApplication of its own until its window is wanted. It
// then lives as long as the process: Qt's own globals go before a static
// one would, and take it down with them.
void ensureApplication() {
    if (QCoreApplication::instance()) return;
    // QApplication keeps references to argc and argv, so both must outlive this call.
    static int argc = 1;
    static char name[] = "Quorvel Manager";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

}  // namespace

QV192LogViewer::QV192LogViewer(AppControllerClass& controller) : controller_(controller) {}

QV192LogViewer::~QV192LogViewer() {
    // Closing a visible window sends its close event through the filter, which restores the tap
    // and empties pump_. Only a pump still held after that is invalidated here.
    closeLogViewer();
    if (pump_) platform::mainLoop().invalidate(*pump_);
}

void QV192LogViewer::openLogViewer() {
    ensureApplication();
    if (!window_) {
        window_ = std::make_unique<QWidget>();
        window_->setWindowTitle(QStringLiteral("Quorvel Manager Log"));
        logView_ = new QPlainTextEdit(window_.get());
        // Undo history would otherwise grow with every piece of log text inserted.
        logView_->setUndoRedoEnabled(false);
        auto* save = new QPushButton(QStringLiteral("Save..."), window_.get());
        auto* clear = new QPushButton(QStringLiteral("Clear"), window_.get());
        QObject::connect(save, &QPushButton::clicked, this, [this] { saveLogViewer(); });
        QObject::connect(clear, &QPushButton::clicked, this, [this] { clearLogViewer(); });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(clear);
        buttons->addWidget(save);
        auto* layout = new QVBoxLayout(window_.get());
        layout->addWidget(logView_);
        layout->addLayout(buttons);
        window_->resize(640, 400);
        window_->installEventFilter(this);
        logView_->installEventFilter(this);
    }
    if (!pump_) {
        platform::RunLoop& loop = platform::mainLoop();
        pump_ = loop.addTimer(platform::clock().uptime() + kQV192pumpInterval, kQV192pumpInterval,
                              [] { QCoreApplication::processEvents(); });
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void QV192LogViewer::closeLogViewer() {
    if (!window_) return;
    // Rejecting a save panel ends it without fileSelected, so nothing is written.
    for (QDialog* sheet : window_->findChildren<QDialog*>())
        if (sheet->isVisible()) sheet->reject();
    if (window_->isVisible()) window_->close();
}

bool QV192LogViewer::isOpen() const { return window_ && window_->isVisible(); }

bool QV192LogViewer::hasSheet() const {
    for (const QDialog* sheet : window_->findChildren<QDialog*>())
        if (sheet->isVisible()) return true;
    return false;
}

// The flag records that the tap was switched off here, so losing focus never enables a tap this
// viewer left alone.
void QV192LogViewer::windowDidBecomeKey() {
    if (hasSheet()) return;
    controller_.setEventTapEnabled(false);
    tapStoodAside_ = true;
}

void QV192LogViewer::windowDidResignKey() {
    if (!tapStoodAside_) return;
    tapStoodAside_ = false;
    controller_.setEventTapEnabled(true);
}

void QV192LogViewer::windowWillClose() {
    // A close may come without a deactivation first. If both come, the second finds the flag
    // cleared and does nothing.
    windowDidResignKey();
    // The pump may be what delivered this close: it stops at the next pass.
    if (pump_) {
        // The posted call holds only the copied id, so it may run after this viewer is gone, and
        // reopening before then starts a fresh timer.
        const platform::TimerId pump = *pump_;
        pump_.reset();
        platform::mainLoop().post([pump] { platform::mainLoop().invalidate(pump); });
    }
    clearLogViewer();
}

void QV192LogViewer::putLogViewer(const QString& text) {
    if (text.isEmpty() || !logView_) return;
    QScrollBar* bar = logView_->verticalScrollBar();
    // Measured before the insertion, which raises the maximum. The bar counts lines: with a
    // maximum of 100, a value of 80 follows the new text and 79 stays put.
    const bool atEnd = bar->value() >= bar->maximum() - kQV192followDistance;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(kQV192fontSize);
    QTextCharFormat format;
    format.setFont(font);
    // A cursor of its own appends at the end wherever the user's caret or selection stands.
    QTextCursor cursor(logView_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
    if (atEnd) bar->setValue(bar->maximum());
}

void QV192LogViewer::clearLogViewer() {
    if (logView_) logView_->clear();
}

// True makes the filter swallow the key, so Return adds the separator without a newline of its
// own.
bool QV192LogViewer::textView(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: putLogViewer(QString::fromLatin1(kQV192separator)); return true;
        case Qt::Key_Backspace: clearLogViewer(); return true;
        default: return false;
    }
}

bool QV192LogViewer::writeLog(const QString& path) {
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier log
    // intact. An empty log writes 0 bytes and still succeeds.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) &&
        file.write(logView_ ? logView_->toPlainText().toUtf8() : QByteArray()) >= 0 && file.commit())
        return true;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quorvel Manager"),
                                  QStringLiteral("The log could not be saved."), QMessageBox::Ok, window_.get());
    alert->setInformativeText(file.errorString());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
    return false;
}

void QV192LogViewer::saveLogViewer() {
    if (!window_) return;
    auto* panel = new QFileDialog(window_.get(), QString(), QString(), QString());
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->selectFile(QString::fromLatin1(kQV192proposedFileName));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) { writeLog(path); });
    // Returns at once, so the log can grow while the panel is up; the text saved is what the view
    // holds when a file is chosen.
    panel->open();
}

bool QV192LogViewer::eventFilter(QObject* watched, QEvent* event) {
    if (window_ && watched == window_.get()) {
        switch (event->type()) {
            case QEvent::WindowActivate: windowDidBecomeKey(); break;
            case QEvent::WindowDeactivate: windowDidResignKey(); break;
            case QEvent::Close: windowWillClose(); break;
            default: break;
        }
    } else if (watched == logView_ && event->type() == QEvent::KeyPress) {
        return textView(static_cast<QKeyEvent*>(event)->key());
    }
    return QObject::eventFilter(watched, event);
}
