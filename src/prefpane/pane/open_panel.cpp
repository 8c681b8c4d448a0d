/*
 * Runs the chooser as a sheet and, once a path is accepted, inserts its file URL into the action's
 * Open list and selects the new row.
 */
#include "prefpane/pane/open_panel.h"

#include "platform/workspace/bookmarks.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/pane/file_chooser.h"
#include "settings/action.h"
#include "settings/kinds/switcher_open.h"

bool QV769openPanel(VT804ActionClass& action, QWidget* window, QV769OpenListController controller) {
    auto* chooser = new FileOrFolderChooser(window);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    const bool begun = beginSheet(
        chooser, window, nullptr, [chooser, &action, controller = std::move(controller)](int result) {
            if (result != QDialog::Accepted || chooser->chosen().isEmpty()) return;
            const auto url = platform::Url::fileURL(chooser->chosen().toStdString());
            // The row is read on acceptance, not at opening. With three entries and no selection,
            // the URL goes in at row 3, the end.
            const std::optional<std::size_t> row = controller.selectionIndex ? controller.selectionIndex()
                                                                             : std::nullopt;
            const std::size_t at = QV769insertURL(action, url, row.value_or(QV769openList(action).size()));
            if (at != kVT804notFound && controller.select) controller.select(at);
        });
    // A chooser that was not shown gets no close event, so WA_DeleteOnClose would not free it.
    if (!begun) delete chooser;
    return begun;
}
