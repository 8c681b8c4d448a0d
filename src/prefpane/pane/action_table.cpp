/*
 * Rebuilds the action list for the visible tab and carries edits from the pane's widgets to the
 * stored actions. On the first three tabs, a change of tab, button group or modifier keys leads to
 * updateActionList, which takes the selected application, inserts the records the tab lacks and
 * then sets a filter that picks them out. The wheel controls keep row numbers into that list, so
 * they are filled after the filter is set. A store observer refreshes the list and drops its
 * application when that is deleted. The chord functions at the end are static and need no table.
 */
#include "prefpane/pane/action_table.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/foundation/undo.h"
#include "settings/action.h"
#include "settings/action_lists.h"
#include "settings/application.h"
#include "settings/chords.h"
#include "settings/device.h"
#include "settings/device_settings.h"
#include "settings/kinds/dispatch.h"

namespace {

// Pending changes go out before and after the guarded work, and undo
// registration is off in between, whichever way the work ends.
class UnregisteredChanges {
public:
    // Flushing first lets edits made before the guard keep their undo registration. A null context
    // makes the guard do nothing.
    explicit UnregisteredChanges(VT814Context* moc) : moc_(moc) {
        if (!moc_) return;
        moc_->processPendingChanges();
        undo_ = moc_->undoManager();
        if (undo_) undo_->disableUndoRegistration();
    }
    ~UnregisteredChanges() {
        if (!moc_) return;
        // The guarded work's own changes are flushed while registration is still off; switching it
        // on first would make them undoable.
        moc_->processPendingChanges();
        if (undo_) undo_->enableUndoRegistration();
    }
    UnregisteredChanges(const UnregisteredChanges&) = delete;
    UnregisteredChanges& operator=(const UnregisteredChanges&) = delete;

private:
    VT814Context* moc_;
    platform::UndoManager* undo_ = nullptr;
};

// No device, or no integer value, counts as 0 buttons.
int64_t buttonCountOf(const VT802DeviceClass* device) {
    return device ? device->value("buttonCount").integer().value_or(0) : 0;
}

}  // namespace

// alive_ is a shared cell holding this object's address. Store observers keep weak references to
// it and find null or nothing once the table has ended.
ActionTable::ActionTable(Pane pane) : pane_(std::move(pane)), alive_(std::make_shared<ActionTable*>(this)) {
    modkeys_.updateActionList = [this] { updateActionList(); };
    wheel_.reset();
}

ActionTable::~ActionTable() {
    // The callback is moved to a local first, because the listener may clear willBeDestroyed while
    // it runs. The members still exist at this point, so the listener can unhook itself from them.
    if (auto told = std::exchange(willBeDestroyed, nullptr)) told();
    *alive_ = nullptr;
}

// ---- tabs and button groups

void ActionTable::tabView(std::size_t selectedIndex) {
    tab_ = selectedIndex;
    if (pane_.setCommonControlsHidden) pane_.setCommonControlsHidden(selectedIndex >= kActionTabSnapping);
    if (pane_.updateAppListFilter) pane_.updateAppListFilter();
    if (selectedIndex <= kActionTabChording) {
        // The selection is a row number, so it is cleared before updateActionList can save it and
        // restore it on another tab's rows.
        actionList_.setSelectionIndex(kVT804notFound);
        actionList_.setFilter({});
        updateActionList();
    }
    if (pane_.removeAllUndoActions) pane_.removeAllUndoActions();
}

void ActionTable::enableButtonSelector() {
    int64_t count = buttonCountOf(currentDevice());
    // Groups of 8, rounded up: 12 buttons give 1.5 and so 2 groups, while 5 buttons give 1. A
    // single group needs no selector, so anything below 2 becomes 0 columns.
    int n = static_cast<int>(std::ceil(static_cast<double>(std::max<int64_t>(count, 0)) * 0.125));
    columns_ = n < 2 ? 0 : n;
    // Renewing the cells keeps the chosen one while it still exists.
    if (columns_ == 0)
        selectedColumn_ = -1;
    else if (selectedColumn_ < 0 || selectedColumn_ >= columns_)
        selectedColumn_ = 0;
    if (buttonSelectorChanged) buttonSelectorChanged();
}

void ActionTable::changeButtonSelector(int column) {
    if (column >= 0 && column < columns_) selectedColumn_ = column;
    // -1 because the widget already shows the clicked cell; passing the column would announce the
    // selection back to it.
    selectButtonSelector(-1);
}

void ActionTable::selectButtonSelector(int group) {
    if (group >= 0 && group < columns_) {
        selectedColumn_ = group;
        if (buttonSelectorChanged) buttonSelectorChanged();
    }
    updateActionList();
}

// Clearing works at any time, but a press or release is ignored unless the button table is active.
// Pressing button 10 sets bit 10 and, with 2 or more groups, brings up group 1.
void ActionTable::changeButtonState(std::optional<std::pair<uint64_t, bool>> picture) {
    if (!picture) {
        buttonState_ = 0;
        if (buttonStateChanged) buttonStateChanged();
        return;
    }
    if (!pane_.buttonTableActive || !pane_.buttonTableActive()) return;
    auto [buttonIX, pressed] = *picture;
    // The remainder keeps the shift below the mask's 32 bits; a longer shift would be undefined.
    uint32_t bit = uint32_t{1} << (buttonIX % 32);
    buttonState_ = pressed ? (buttonState_ | bit) : (buttonState_ & ~bit);
    // Without cells the one group shown is group 0; a group that has no cell
    // cannot be shown.
    int group = static_cast<int>(std::min<uint64_t>(buttonIX / 8, 64));
    // The group was capped at 64 before narrowing, so a huge index cannot wrap to a small or
    // negative int.
    int shown = selectedColumn_ < 0 ? 0 : selectedColumn_;
    if (group != shown && group < columns_)
        selectButtonSelector(group);
    else if (buttonStateChanged)
        buttonStateChanged();
}

// ---- the action list

void ActionTable::observeContext() {
    VT814Context* context = moc();
    // Each rebuild comes through here, so a context already held in observed_ is not registered
    // again.
    if (!context || context == observed_) return;
    observed_ = context;
    std::weak_ptr<ActionTable*> owner = alive_;
    context->addObserver([owner](const platform::store::ChangeNotification& n) {
        auto alive = owner.lock();
        ActionTable* self = alive ? *alive : nullptr;
        // Turns away notifications that arrive after the table has ended or come from a context it
        // no longer follows.
        if (!self || self->observed_ != n.context) return;
        ActionList& list = self->actionList_;
        VT803AppClass* shown = list.content();
        // A deleted application is let go instead of rearranged, since rearranging would ask it
        // for its actions.
        if (shown && std::find(n.deleted.begin(), n.deleted.end(), shown) != n.deleted.end())
            list.setContent(nullptr);
        else if (shown)
            list.rearrangeObjects();
    });
}

void ActionTable::setupActionList() {
    // The store may be another one than at the last selection, even at the
    // same address: nothing of the earlier one is kept.
    observed_ = nullptr;
    actionList_.setContent(nullptr);
    observeContext();
}

void ActionTable::removeModKeyEventMonitor() {
    modkeys_.removeModKeyEventMonitor();
    // The store closes after this: the list lets go of its objects first.
    actionList_.setContent(nullptr);
    wheel_.reset();
    tellWheelControls();
    // From here on, observers left on the context see a different observed_ and do nothing.
    observed_ = nullptr;
}

void ActionTable::updateActionList() {
    if (tab_ > kActionTabChording) return;
    observeContext();
    {
        // Lives to the end of the block, so the inserts, the filter and the restored selection all
        // fall between its two flushes.
        UnregisteredChanges quiet(moc());
        std::size_t selection = actionList_.selectionIndex();
        VT803AppClass* application = pane_.selectedApplication ? pane_.selectedApplication() : nullptr;
        if (!application) {
            actionList_.setContent(nullptr);
            wheel_.reset();
            tellWheelControls();
        } else {
            actionList_.setContent(application);
            if (tab_ == kActionTabButtons)
                updateButtonAction(application);
            else if (tab_ == kActionTabWheel)
                updateScrollAction(application);
            else
                updateChordingAction(application);
        }
        // Content and filter changes can move or drop the selection, so the saved row is put back.
        // It is the row number that is kept, not the action.
        if (actionList_.selectionIndex() != selection) actionList_.setSelectionIndex(selection);
    }
}

// Worked case: 12 buttons with column 1 selected give f = 8; the loop inserts buttons 8 to 11 and
// leaves e = 12, so the filter accepts exactly those. A group without buttons leaves e equal to f
// and matches nothing.
void ActionTable::updateButtonAction(VT803AppClass* application) {
    if (!application) return;
    uint64_t m = modkeys_.modkeySelectorValue();
    int64_t c = buttonCountOf(application->device());
    std::size_t f = 8 * static_cast<std::size_t>(std::max(selectedColumn_, 0));
    std::size_t e = f;
    // The limit of 64 keeps the shift inside the 64-bit button mask.
    for (std::size_t i = f; static_cast<int64_t>(i) < c && i <= f + 7 && i < 64; ++i) {
        insertActionWithApplication(application, uint64_t{1} << i, "", m);
        e = i + 1;
    }
    ActionListFilter filter;
    filter.kind = ActionListFilter::Kind::Buttons;
    filter.firstButtonIX = f;
    filter.endButtonIX = e;
    filter.modkeys = m;
    // Comes after the inserts because setting the filter works the rows out again, now with the
    // new records.
    actionList_.setFilter(std::move(filter));
}

void ActionTable::updateScrollAction(VT803AppClass* application) {
    if (!application) return;
    uint64_t m = modkeys_.modkeySelectorValue();
    for (const std::string& scroll : VT804ActionClass::VT804actScrollList())
        insertActionWithApplication(application, 0, scroll, m);
    ActionListFilter filter;
    filter.kind = ActionListFilter::Kind::Scrolls;
    filter.modkeys = m;
    actionList_.setFilter(std::move(filter));
    // Pairs that get no row this time must not keep the row of an earlier
    // rebuild: it may now be another action's.
    wheel_.reset();
    const auto& rows = actionList_.arrangedObjects();
    // i becomes the pair's tag, the row by which later name edits, switches and clicks find the
    // action.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (auto control = WheelControls::controlForScrollIX(rows[i]->scrollIX()))
            wheel_.setupScrollButton(*control, rows[i], i);
    // Reads the actions through the tags just stored, so it must follow the loop.
    scrollWaySelector();
}

// Operations come from chords already on the device and from its base list, merged in one set.
// Each gets a record under the current modifier keys, and the same set then becomes the filter.
void ActionTable::updateChordingAction(VT803AppClass* application) {
    VT802DeviceClass* device = application ? application->device() : nullptr;
    if (!device) return;
    uint64_t m = modkeys_.modkeySelectorValue();
    std::set<std::string> operations = allChordingOperationsForDevice(device);
    for (const VT804ActionPtr& a : QV702baseActionList(*device)) {
        // A base action that has a twoWayScrollAction is represented by that one instead.
        const VT804ActionClass& source = a->twoWayScrollAction ? *a->twoWayScrollAction : *a;
        if (source.isChordingOperation()) operations.insert(source.operationWithoutModkeys());
    }
    for (const std::string& operation : operations) {
        uint64_t button = 0;
        std::optional<std::string> scroll;
        // Splits the operation back into button mask and scroll. No modifier output is asked for,
        // since these operations carry none.
        VT804ActionClass::getButton(&button, &scroll, nullptr, operation);
        insertChordingActionWithApplication(application, button, scroll.value_or(""), m);
    }
    ActionListFilter filter;
    filter.kind = ActionListFilter::Kind::Chords;
    filter.modkeys = m;
    filter.operations = std::move(operations);
    actionList_.setFilter(std::move(filter));
}

// An existing record for the same button, scroll and modifier keys is returned as it is, so
// repeated rebuilds add no duplicates.
VT804ActionClass* ActionTable::insertActionWithApplication(VT803AppClass* application, uint64_t button,
                                                           std::string_view scroll, uint64_t modkeys) {
    if (!application) return nullptr;
    for (VT804ActionClass* a : application->actions())
        if (a->isEqualToButton(button, scroll, modkeys)) return a;
    VT804ActionClass* inserted = application->insertActionWithButton(button, scroll, modkeys);
    if (!inserted || !application->isDefault()) return inserted;
    // A new row of the default application starts as the device's base
    // action of that operation.
    if (const VT802DeviceClass* device = application->device())
        if (VT804ActionPtr base = VT804actionForButton(button, scroll, modkeys, QV702baseActionList(*device))) {
            inserted->initWithObject(*base);
            // Set again after the copy, so the record has the requested operation whatever the
            // base action carried.
            inserted->setButton(button, scroll, modkeys);
        }
    return inserted;
}

VT804ActionClass* ActionTable::insertChordingActionWithApplication(VT803AppClass* application, uint64_t button,
                                                                   std::string_view scroll, uint64_t modkeys) {
    if (button == 0 && scroll.empty()) return nullptr;
    VT804ActionClass* action = insertActionWithApplication(application, button, scroll, modkeys);
    // Written only when the flag is off, so a rebuild leaves a record that already has it
    // unchanged.
    if (action && action->isOneWayScroll() && !action->prefersToTwoWayScroll()) action->setPrefersToTwoWayScroll(true);
    return action;
}

std::string ActionTable::changeScrollText(WheelControl control, std::string_view text) {
    VT804ActionClass* action = actionList_.actionAtRow(wheel_.pair(control).tag);
    if (!action) return std::string(text);
    if (text != QV704displayName(*action)) QV704setDisplayName(*action, text);
    // Read after the write above: a cleared field has stored an empty name, and the field then
    // shows whatever display name results.
    std::string shown = text.empty() ? QV704displayName(*action) : std::string(text);
    wheel_.pair(control).name = shown;
    tellWheelControls();
    return shown;
}

// Up alone decides for the vertical axis and Left alone for the horizontal one. An axis whose
// deciding control has no row reads as off.
void ActionTable::scrollWaySelector() {
    auto prefers = [this](WheelControl c) {
        const VT804ActionClass* a = actionList_.actionAtRow(wheel_.pair(c).tag);
        return a && a->prefersToTwoWayScroll();
    };
    wheel_.setOneWay(WheelAxis::Vertical, prefers(WheelControl::Up));
    wheel_.setOneWay(WheelAxis::Horizontal, prefers(WheelControl::Left));
    wheel_.showAxis(WheelAxis::Vertical);
    wheel_.showAxis(WheelAxis::Horizontal);
    tellWheelControls();
}

// Stores the choice in the axis's one-way actions, from which the next rebuild reads the switch
// back.
void ActionTable::scrollWaySelector(WheelAxis axis, bool on) {
    wheel_.setOneWay(axis, on);
    for (WheelControl c : WheelControls::oneWayControls(axis))
        if (VT804ActionClass* a = actionList_.actionAtRow(wheel_.pair(c).tag)) {
            a->setDeleteProtected(on);
            a->setPrefersToTwoWayScroll(on);
        }
    if (pane_.removeAllUndoActions) pane_.removeAllUndoActions();
    wheel_.showAxis(axis);
    tellWheelControls();
}

// Gives the one-way scrolls without modifier keys the same two flags that turning on the axis
// switch sets.
void ActionTable::chooseOneWayScroll(VT803AppClass* application) {
    for (const std::string& scroll : VT804ActionClass::VT804actScrollList()) {
        if (!VT804ActionClass::isOneWayScroll(scroll)) continue;
        if (VT804ActionClass* a = insertActionWithApplication(application, 0, scroll, 0)) {
            a->setDeleteProtected(true);
            a->setPrefersToTwoWayScroll(true);
        }
    }
}

void ActionTable::tellWheelControls() {
    if (wheelControlsChanged) wheelControlsChanged();
}

// ---- chord operations

std::set<std::string> ActionTable::allChordingOperationsForDevice(const VT802DeviceClass* device) {
    std::set<std::string> operations;
    // The set keeps an operation once however many actions carry it; purgeable actions do not
    // count as use.
    for (const VT804ActionClass* a : VT804fetchAllChordingActionsForDevice(device))
        if (!QV704isPurgeable(*a)) operations.insert(a->operationWithoutModkeys());
    return operations;
}

VT804ActionClass* ActionTable::addChordingActionWithApplication(VT803AppClass* application, uint64_t button,
                                                                std::string_view scroll) {
    VT804ActionClass* action = insertChordingActionWithApplication(application, button, scroll, 0);
    if (!action) return nullptr;
    // A null application already gave a null action above, so it can be used here. An action that
    // existed before is treated like a new one.
    if (application->isDefault())
        action->setDeleteProtected(true);
    else
        action->setSelector("Undefined");
    return action;
}

// Stops at the first application that fails; those before it keep what was added. A device without
// applications answers 0.
int ActionTable::addChordingActionWithDevice(VT802DeviceClass* device, uint64_t button, std::string_view scroll) {
    if (!device) return kActionTableChordFailure;
    for (VT803AppClass* application : device->applications())
        if (!addChordingActionWithApplication(application, button, scroll)) return kActionTableChordFailure;
    return 0;
}

bool ActionTable::initAllChordingActionsForButton(uint64_t button, std::string_view scroll,
                                                  const VT802DeviceClass* device) {
    bool found = false;
    for (VT804ActionClass* a : VT804fetchAllChordingActionsForDevice(device))
        if (a->isEqualToButton(button, scroll)) {
            a->setFuncWithDictionary(nullptr);
            found = true;
        }
    return found;
}

// Example: moving A to B turns actions on A into B, and actions on B into A with their function
// set from a null dictionary. The answer is true only if some action was on A; equal operations
// change nothing.
bool ActionTable::changeAllChordingActionsForButton(uint64_t button, std::string_view scroll,
                                                    const VT802DeviceClass* device, uint64_t newButton,
                                                    std::string_view newScroll) {
    if (newButton == button && newScroll == scroll) return false;
    bool moved = false;
    // Every chord is looked at once, as it was before the move, so the two
    // operations swap rather than move back.
    for (VT804ActionClass* a : VT804fetchAllChordingActionsForDevice(device)) {
        if (a->isEqualToButton(button, scroll)) {
            QV704setButton(*a, newButton, newScroll);
            // Must follow the move, because isOneWayScroll has to judge the new operation.
            a->setPrefersToTwoWayScroll(a->isOneWayScroll());
            moved = true;
        } else if (a->isEqualToButton(newButton, newScroll)) {
            a->setButton(button, scroll);
            a->setFuncWithDictionary(nullptr);
        }
    }
    return moved;
}
