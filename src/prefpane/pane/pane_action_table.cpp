// The pane's action table: the table it owns, what the table asks of the
// rest of the pane, and its widgets on the main window's first three tabs.

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

#include "prefpane/host/sheet_host.h"
#include "prefpane/pane/action_table.h"
#include "prefpane/pane/action_table_view.h"
#include "prefpane/pane/main_list_selection.h"
#include "prefpane/pane/pane.h"
#include "prefpane/views/click_editable_text.h"
#include "prefpane/views/mouse_image.h"

// Builds the table on the first call and returns the same one afterwards, so it can run before any
// widgets exist. Its callbacks capture the pane and read the fields when called, not when the
// table is made, so a changed device, store or selection is seen without rebuilding it.
ActionTable& vantorel_Quorvel_prefpane::actionTable() {
    if (!actionTable_) {
        ActionTable::Pane pane;
        pane.moc = [this] { return managedObjectContext.get(); };
        // The list selection exists only while the pane is selected; outside that time the table
        // is told there is no application, and the filter update below does nothing.
        pane.selectedApplication = [this] {
            return mainListSelection_ ? mainListSelection_->appList().selectedObject() : nullptr;
        };
        pane.currentDevice = [this] { return currentDevice; };
        pane.updateAppListFilter = [this] {
            if (mainListSelection_) mainListSelection_->updateAppListFilter();
        };
        pane.removeAllUndoActions = [this] { removeAllUndoActions(); };
        pane.setCommonControlsHidden = [this](bool hidden) {
            if (commonControls) commonControls->setHidden(hidden);
        };
        actionTable_ = std::make_unique<ActionTable>(std::move(pane));
    }
    return *actionTable_;
}

// Makes the widgets once and copies their pointers into the pane's shared outlets. The agent
// host's addTrackingAreas reads several of these outlets and skips null ones, so it has to run
// after this to watch them.
void vantorel_Quorvel_prefpane::makeActionTableViews() {
    // QTabWidget::widget returns null for an index without a page, and the pages are dereferenced
    // below, so the tabs must already reach the chording index. Returning early leaves the outlets
    // null, and a later call can still build the view.
    if (actionTableView_ || !mainTab || mainTab->count() <= static_cast<int>(kActionTabChording)) return;
    auto page = [this](std::size_t tab) { return mainTab->widget(static_cast<int>(tab)); };
    auto* view = new ActionTableView(actionTable(), *mainTab, *page(kActionTabButtons), *page(kActionTabWheel),
                                     *page(kActionTabChording));
    // Evaluated at each call, because the main window may be set after the view is made; without a
    // window the answer is that no sheet is attached.
    view->sheetAttached = [this] { return mainWindow && attachedSheet(mainWindow) != nullptr; };
    actionTableView_ = view;
    // These outlets are borrowed: the view belongs to mainTab, so they must not be deleted through
    // the pane.
    buttonTable = view->buttonTable();
    chordingTable = view->chordingTable();
    buttonSelector = view->buttonSelector();
    mouseImageView = view->mouseImageView();
    modkeySelectorOnButton = view->modkeySelector(ModkeyMatrix::OnButton);
    modkeySelectorOnWheel = view->modkeySelector(ModkeyMatrix::OnWheel);
    modkeySelectorOnChording = view->modkeySelector(ModkeyMatrix::OnChording);
    modkeyLockOnButton = view->modkeyLock(ModkeyMatrix::OnButton);
    modkeyLockOnWheel = view->modkeyLock(ModkeyMatrix::OnWheel);
    modkeyLockOnChording = view->modkeyLock(ModkeyMatrix::OnChording);
    scrollUpText = view->scrollText(WheelControl::Up);
    scrollDownText = view->scrollText(WheelControl::Down);
    scrollLeftText = view->scrollText(WheelControl::Left);
    scrollRightText = view->scrollText(WheelControl::Right);
    vScrollText = view->scrollText(WheelControl::Vertical);
    hScrollText = view->scrollText(WheelControl::Horizontal);
    scrollUpButton = view->scrollButton(WheelControl::Up);
    scrollDownButton = view->scrollButton(WheelControl::Down);
    scrollLeftButton = view->scrollButton(WheelControl::Left);
    scrollRightButton = view->scrollButton(WheelControl::Right);
    vScrollButton = view->scrollButton(WheelControl::Vertical);
    hScrollButton = view->scrollButton(WheelControl::Horizontal);
    vScrollWayButton = view->scrollWayButton(WheelAxis::Vertical);
    hScrollWayButton = view->scrollWayButton(WheelAxis::Horizontal);
}
