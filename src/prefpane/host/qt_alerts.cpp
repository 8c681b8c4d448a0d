/*
 * Turns platform alerts and errors into Qt message boxes and reports the chosen button as its
 * index in the alert. makeAlertBox builds the box and alertButton reads the answer back; runModal
 * blocks between the two, while sheets return at once and answer through a completion. Errors are
 * first converted to alerts, and notice builds its own box, which reports nothing.
 */
#include "prefpane/host/qt_alerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/foundation/error.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/host/window_helpers.h"

namespace {

// Dynamic property in which each button carries its alert index, so the answer does not depend on
// how Qt places the buttons.
constexpr char kIndex[] = "quorvel.alertButton";

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QMessageBox::Icon iconOf(platform::AlertStyle style) {
    switch (style) {
        case platform::AlertStyle::Informational: return QMessageBox::Information;
        case platform::AlertStyle::Error: return QMessageBox::Warning;
        case platform::AlertStyle::Fatal: return QMessageBox::Critical;
    }
    // Reached only by a value that none of the cases names.
    return QMessageBox::NoIcon;
}

platform::Alert alertOf(const platform::Error& error) {
    platform::Alert alert;
    alert.style = platform::AlertStyle::Error;
    alert.message = error.description;
    alert.informativeText = error.recoverySuggestion;
    return alert;
}

}  // namespace

QMessageBox* makeAlertBox(const platform::Alert& alert, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setIcon(iconOf(alert.style));
    box->setText(fromUtf8(alert.message));
    box->setInformativeText(fromUtf8(alert.informativeText));
    std::vector<std::string> titles = alert.buttons;
    if (titles.empty()) titles.push_back("OK");
    const std::string cancel = VT812localizedCancelButtonTitle();
    QAbstractButton* escape = nullptr;
    for (size_t i = 0; i < titles.size(); ++i) {
        QPushButton* b = box->addButton(fromUtf8(titles[i]),
                                        i == 0 ? QMessageBox::AcceptRole : QMessageBox::ActionRole);
        b->setProperty(kIndex, static_cast<int>(i));
        if (i == 0) box->setDefaultButton(b);
        // Escape takes a button titled Cancel, localized or not; failing that, the last one. For
        // Delete, Cancel, Help it is index 1, and for a lone OK index 0.
        if (titles[i] == cancel || titles[i] == "Cancel") escape = b;
        if (!escape && i + 1 == titles.size()) escape = b;
    }
    box->setEscapeButton(escape);
    return box;
}

platform::AlertButton alertButton(const QMessageBox& box) {
    const QAbstractButton* clicked = box.clickedButton();
    // With no click recorded the escape button answers, or index 0 when there is none.
    if (!clicked) clicked = box.escapeButton();
    return clicked ? clicked->property(kIndex).toInt() : 0;
}

void QtAlerts::beep() { QApplication::beep(); }

platform::AlertButton QtAlerts::runModal(const platform::Alert& alert) {
    // The caller waits for the answer: the one place a nested loop runs.
    QMessageBox* box = makeAlertBox(alert, nullptr);
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    const platform::AlertButton button = alertButton(*box);
    delete box;
    return button;
}

void openAlertSheet(const platform::Alert& alert, QWidget* window,
                    std::function<void(platform::AlertButton)> completion) {
    QMessageBox* box = makeAlertBox(alert, window);
    auto done = [box, completion = std::move(completion)](int) {
        const platform::AlertButton button = alertButton(*box);
        // Deferred, because this can run inside the box's own finished signal, where deleting it
        // at once would destroy the sender.
        box->deleteLater();
        if (completion) completion(button);
    };
    // done is not moved from, so it is still usable below when no sheet could be begun.
    if (window && beginSheet(box, window, nullptr, done)) return;
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QDialog::finished, box, done, Qt::SingleShotConnection);
    box->open();
}

void QtAlerts::runSheet(const platform::Alert& alert, std::function<void(platform::AlertButton)> completion) {
    QWidget* key = QApplication::activeWindow();
    openAlertSheet(alert, key ? frontmostWindow(key) : nullptr, std::move(completion));
}

void QtAlerts::presentError(const platform::Error& error) { runModal(alertOf(error)); }

void QtAlerts::presentErrorSheet(const platform::Error& error, std::function<void(bool)> completion) {
    // No recovery is offered, so the completion hears false whichever button was chosen.
    runSheet(alertOf(error), [completion = std::move(completion)](platform::AlertButton) {
        if (completion) completion(false);
    });
}

void QtAlerts::notice(std::string_view title, std::string_view text) {
    auto* box = new QMessageBox(QMessageBox::Information, fromUtf8(title), fromUtf8(text));
    // Nothing waits for this box or keeps a pointer to it, so it frees itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}
