/*
 * Collects text in a read-only window that is built when the first non-empty text is put into it.
 * Later calls append to it, clear it, save it or close it, and before that first text they find no
 * window or view and treat the log as empty. Opening does nothing, so closing has no redirected
 * output to give back.
 */
#include "prefpane/sheets/log_window.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "prefpane/host/pane_text.h"
#include "prefpane/host/sheet_host.h"

QV219LogWinDelegate::QV219LogWinDelegate(QObject* parent) : QObject(parent) {}

// The window has no parent, so nothing in Qt's ownership tree deletes it; this does.
QV219LogWinDelegate::~QV219LogWinDelegate() { delete window_.data(); }

void QV219LogWinDelegate::loadWindow() {
    if (window_) return;
    window_ = new QWidget(nullptr, Qt::Window);
    window_->setObjectName("logWindow");
    window_->setWindowTitle(paneText("Log"));
    auto* layout = new QVBoxLayout(window_);
    logView_ = new QPlainTextEdit(window_);
    logView_->setReadOnly(true);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(kQV219logPoints);
    logView_->setFont(font);
    layout->addWidget(logView_);
}

void QV219LogWinDelegate::openLogViewer() {
    // This product collects no output.
}

void QV219LogWinDelegate::closeLogViewer() {
    if (!window_) return;
    closeAttachedSheets(window_);
    windowWillClose();
    window_->close();
}

void QV219LogWinDelegate::windowWillClose() {
    // Nothing was redirected into the window, so there is nothing to give back.
}

void QV219LogWinDelegate::putLogViewer(const QString& text) {
    if (text.isEmpty()) return;
    loadWindow();
    QScrollBar* bar = logView_->verticalScrollBar();
    // Measured before the insert, which raises the maximum. With a maximum of 200, a value of 192
    // is 8 away and follows the text, while 185 is 15 away and stays put.
    const bool atEnd = bar->maximum() - bar->value() <= kQV219followTolerance;
    // A separate cursor does the insert, so the place the user is reading or has selected need not
    // move.
    QTextCursor cursor(logView_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    if (atEnd) bar->setValue(bar->maximum());
}

void QV219LogWinDelegate::clearLogViewer() {
    if (logView_) logView_->clear();
}

bool QV219LogWinDelegate::saveLogViewer(const std::filesystem::path& file) const {
    QSaveFile out(QString::fromStdString(file.string()));
    const QByteArray bytes = text().toUtf8();
    // QSaveFile replaces the target only on commit. A failed open or a short write skips it, and
    // an existing file stays as it was.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

bool QV219LogWinDelegate::doCommandBySelector(Command command) {
    switch (command) {
        case Command::DeleteBackward: clearLogViewer(); return true;
        case Command::InsertNewline: putLogViewer(QString::fromLatin1(kQV219separator)); return true;
        case Command::Other: break;
    }
    return false;
}

QString QV219LogWinDelegate::text() const { return logView_ ? logView_->toPlainText() : QString(); }
