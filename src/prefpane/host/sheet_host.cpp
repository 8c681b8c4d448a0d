/*
 * Attaches dialogs to windows as sheets and ends them in order. The state lives on the dialog as
 * two dynamic properties, and a window's sheet is found by searching its direct child dialogs for
 * the attached mark. beginSheet sets the marks and the finished handler clears them; endSheet and
 * closeAttachedSheets call each other to unwind a chain from its inner end.
 */
#include "prefpane/host/sheet_host.h"

#include <QDialog>
#include <QVariant>

namespace {

// Kept on the dialog itself, so a sheet that is deleted leaves no record.
constexpr char kAttached[] = "quorvel.attachedSheet";
constexpr char kController[] = "quorvel.sheetController";

}  // namespace

bool beginSheet(QDialog* sheet, QWidget* window, SheetController* controller, std::function<void(int)> didEnd) {
    if (!sheet || !window || attachedSheet(window) || sheet == window) return false;
    // attachedSheet looks only at direct children, so the dialog has to be the window's own child
    // to be found.
    if (sheet->parentWidget() != window) sheet->setParent(window, sheet->windowFlags() | Qt::Sheet | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setProperty(kAttached, true);
    sheet->setProperty(kController, QVariant::fromValue(reinterpret_cast<quintptr>(controller)));
    QObject::connect(
        sheet, &QDialog::finished, sheet,
        [sheet, didEnd = std::move(didEnd)](int result) {
            // The marks go before didEnd runs, so the callback can already begin another sheet on
            // the same window.
            sheet->setProperty(kAttached, false);
            sheet->setProperty(kController, QVariant());
            if (didEnd) didEnd(result);
        },
        Qt::SingleShotConnection);
    sheet->open();
    return true;
}

void endSheet(QDialog* sheet, int result) {
    if (!sheet || !sheet->property(kAttached).toBool()) return;
    // With A on the window and B on A, ending A first rejects B, then finishes A with the result.
    closeAttachedSheets(sheet);
    sheet->done(result);
}

void closeAttachedSheets(QWidget* window) {
    if (QDialog* sheet = attachedSheet(window)) endSheet(sheet, QDialog::Rejected);
}

QDialog* attachedSheet(const QWidget* window) {
    if (!window) return nullptr;
    for (QDialog* d : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (d->property(kAttached).toBool()) return d;
    return nullptr;
}

SheetController* sheetController(const QDialog* sheet) {
    if (!sheet || !sheet->property(kAttached).toBool()) return nullptr;
    return reinterpret_cast<SheetController*>(sheet->property(kController).value<quintptr>());
}

QWidget* frontmostWindow(QWidget* window) {
    QWidget* front = window;
    for (int level = 0; level < kMaxSheetChain; ++level) {
        QDialog* sheet = attachedSheet(front);
        if (!sheet) break;
        front = sheet;
    }
    return front;
}
