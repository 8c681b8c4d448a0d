#include "prefpane/host/sheet_chain.h"

#include <QDialog>
#include <QPointer>

#include <vector>

#include "prefpane/host/sheet_host.h"

void cancelAttachedSheet(QWidget* mainWindow) {
    // Collected from the main window outwards; a sheet whose controller does
    // not take part is passed over and does not end the walk.
    std::vector<QPointer<QDialog>> chain;
    QWidget* window = mainWindow;
    for (int level = 0; level < kMaxSheetChain; ++level) {
        QDialog* sheet = attachedSheet(window);
        if (!sheet) break;
        SheetController* controller = sheetController(sheet);
        if (controller && controller->answersCancelByPrefPane()) chain.push_back(sheet);
        window = sheet;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // A controller may have closed more than its own sheet.
        SheetController* controller = sheetController(*it);
        if (!controller) continue;
        if (!controller->cancelByPrefPane()) break;
    }
}
