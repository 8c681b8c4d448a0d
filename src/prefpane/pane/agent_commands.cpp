/*
 * Turns changes in the settings store into commands for the agent. A change notification passes
 * through planAgentRequests, which only decides; each resulting request then waits on the main
 * loop, where a repeat of the same request restarts the wait. When the delay ends, run hands the
 * request to its sender, which saves the store and posts its notification only if the save
 * succeeded. The pending list mirrors the queued timers, and both must be cleared before the
 * context or this object goes, because requests hold raw object pointers. registerMOCNotification
 * starts the flow and removeMOCNotification ends it, sending outstanding commands first.
 */
#include "prefpane/pane/agent_commands.h"

#include <algorithm>
#include <set>

#include "platform/foundation/error.h"
#include "platform/platform.h"
#include "platform/workspace/workspace.h"
#include "services/command_channel.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"
#include "settings/device_settings.h"
#include "settings/snapping.h"

namespace {

using platform::store::ChangeNotification;
using platform::store::Object;

constexpr char kDeviceEntity[] = "Device";
constexpr char kApplicationEntity[] = "Application";
constexpr char kCursorSpeedEntity[] = "CursorSpeed";
constexpr char kActionEntity[] = "Action";

bool contains(const std::set<std::string>& keys, std::string_view key) { return keys.count(std::string(key)) > 0; }

// A snapping record that names a target other than "Same as Default".
bool isOwnTargetSnappingApp(const VT803AppClass& app) {
    // Index 0 is "Same as Default". A record without an index also counts as having its own
    // target, since an empty optional differs from 0: none gives true, 3 gives true, 0 gives
    // false.
    return VT803snapping::isSnappingApp(app) && VT803snapping::snappingIX(app) != std::optional<std::size_t>(0);
}

bool hasNonInitialAction(const VT803AppClass& app) {
    const auto actions = app.actions();
    return std::any_of(actions.begin(), actions.end(),
                       [](const VT804ActionClass* a) { return !a->isInitialSelector(); });
}

// The result may still be null when neither device exists; the request then carries no object.
Object* deviceOr(VT802DeviceClass* device, VT802DeviceClass* fallback) { return device ? device : fallback; }

// The first updated device that a rule decides, with what it decides.
bool planUpdatedDevices(const ChangeNotification& change, std::vector<AgentRequest>& out) {
    for (Object* o : objectsForEntityName(kDeviceEntity, change.updated)) {
        const auto& keys = change.keysOf(o);
        // Tested before the other keys, so a device with both actionDisabled and buttonCount
        // changed gets the activation command and no separate changeDeviceAction.
        if (contains(keys, "actionDisabled")) {
            out.push_back({AgentRequestWork::ChangeDeviceActionActivate, o});
            out.push_back({AgentRequestWork::RemoveAllUndoActions, nullptr});
            return true;
        }
        // No key at all: a value kept inside a stored one was announced as
        // changed (the DPI levels in the expansion data).
        if (keys.empty() || keys == std::set<std::string>{"expansionData"}) {
            // The match above is exact: expansionData together with buttonCount falls through to
            // the next test, which sends the same command but leaves the undo actions alone.
            out.push_back({AgentRequestWork::ChangeDeviceAction, o});
            out.push_back({AgentRequestWork::RemoveAllUndoActions, nullptr});
            return true;
        }
        if (contains(keys, "buttonCount") || contains(keys, "hScrollOp")) {
            out.push_back({AgentRequestWork::ChangeDeviceAction, o});
            return true;
        }
    }
    // False makes planAgentRequests queue a plain save, since no device command was planned that
    // would save on its own.
    return false;
}

// Yields at most one request. Insertions are looked at before deletions and deletions before
// updates, and the first record that meets a rule ends the search.
std::optional<AgentRequest> planApplications(const ChangeNotification& change, VT802DeviceClass* currentDevice) {
    for (Object* o : objectsForEntityName(kApplicationEntity, change.inserted)) {
        auto* app = dynamic_cast<VT803AppClass*>(o);
        if (!app) continue;
        if (isOwnTargetSnappingApp(*app)) return AgentRequest{AgentRequestWork::ChangeSnapping, nullptr};
        if (hasNonInitialAction(*app))
            return AgentRequest{AgentRequestWork::ChangeDeviceAction, deviceOr(app->device(), currentDevice)};
    }
    for (Object* o : objectsForEntityName(kApplicationEntity, change.deleted)) {
        auto* app = dynamic_cast<VT803AppClass*>(o);
        if (!app) continue;
        if (isOwnTargetSnappingApp(*app)) return AgentRequest{AgentRequestWork::ChangeSnapping, nullptr};
        // Uses the current device, unlike the other two loops, which ask the application for its
        // device first.
        return AgentRequest{AgentRequestWork::ChangeDeviceAction, currentDevice};
    }
    for (Object* o : objectsForEntityName(kApplicationEntity, change.updated)) {
        auto* app = dynamic_cast<VT803AppClass*>(o);
        if (!app) continue;
        // A copy, because keys are erased from it below.
        std::set<std::string> keys = change.keysOf(o);
        if (VT803snapping::isSnappingApp(*app)) {
            if (keys.empty() || keys == std::set<std::string>{"name"}) continue;
            return AgentRequest{AgentRequestWork::ChangeSnapping, nullptr};
        }
        // A new name needs no command, and changed actions are judged by planActions from the
        // Action objects themselves. So {name, actions} leaves nothing and is passed over, while
        // one further key is enough for a request.
        keys.erase("name");
        keys.erase("actions");
        if (!keys.empty())
            return AgentRequest{AgentRequestWork::ChangeDeviceAction, deviceOr(app->device(), currentDevice)};
    }
    return std::nullopt;
}

std::optional<AgentRequest> planCursorSpeeds(const ChangeNotification& change) {
    // One cursor speed stands for the whole change: the first in the updated list is tested and
    // later ones are not.
    Object* cs = anyObjectForEntityName(kCursorSpeedEntity, change.updated);
    if (!cs) return std::nullopt;
    const auto& keys = change.keysOf(cs);
    if (contains(keys, "sensitivity") || contains(keys, "trackingSpeed") || contains(keys, "disableAccl"))
        return AgentRequest{AgentRequestWork::ChangeCursorSpeed, cs};
    return std::nullopt;
}

// Picks one action to represent the change: a qualifying insertion, else a deletion, else an
// update. A deleted action leaves the device unset, so the request falls back to the current
// device.
std::optional<AgentRequest> planActions(const ChangeNotification& change, VT802DeviceClass* currentDevice) {
    VT804ActionClass* chosen = nullptr;
    VT802DeviceClass* device = nullptr;
    for (Object* o : objectsForEntityName(kActionEntity, change.inserted)) {
        auto* a = dynamic_cast<VT804ActionClass*>(o);
        if (a && !a->isParentApplicationDefault() && !a->isInitialSelector()) {
            chosen = a;
            device = a->device();
            break;
        }
    }
    if (!chosen) chosen = dynamic_cast<VT804ActionClass*>(anyObjectForEntityName(kActionEntity, change.deleted));
    if (!chosen) {
        chosen = dynamic_cast<VT804ActionClass*>(anyObjectForEntityName(kActionEntity, change.updated));
        if (chosen) device = chosen->device();
    }
    if (!chosen || !currentDevice) return std::nullopt;
    // While the application lacks a plain Primary Click the agent keeps what
    // it has: a pointer without a working left button is no use to anyone.
    if (!QV702hasPurePrimaryClickInApp(*currentDevice, chosen->parentApplication())) return std::nullopt;
    return AgentRequest{AgentRequestWork::ChangeDeviceAction, deviceOr(device, currentDevice)};
}

// Empty for a null object as well as for a value that is not a boolean, so callers can pass a
// missing device straight in.
std::optional<bool> boolValue(const Object* object, std::string_view key) {
    return object ? object->value(key).boolean() : std::nullopt;
}

}  // namespace

// These names also form part of the key under which a request is queued, so two kinds of work must
// not share one.
std::string_view agentRequestName(AgentRequestWork work) {
    switch (work) {
        case AgentRequestWork::ChangeDeviceAction: return "changeDeviceAction:";
        case AgentRequestWork::ChangeDeviceActionActivate: return "changeDeviceActionActivate:";
        case AgentRequestWork::ChangeCursorSpeed: return "changeCursorSpeed:";
        case AgentRequestWork::ChangeSnapping: return "changeSnapping";
        case AgentRequestWork::SaveMOC: return "saveMOC";
        case AgentRequestWork::RemoveAllUndoActions: return "removeAllUndoActions";
    }
    return "";
}

std::vector<Object*> objectsForEntityName(std::string_view entity, const std::vector<Object*>& list) {
    std::vector<Object*> out;
    for (Object* o : list)
        if (o && o->entityName() == entity) out.push_back(o);
    return out;
}

Object* anyObjectForEntityName(std::string_view entity, const std::vector<Object*>& list) {
    for (Object* o : list)
        if (o && o->entityName() == entity) return o;
    return nullptr;
}

// The order of the result is the order of queuing. For example, a sole update of a cursor speed's
// sensitivity gives saveMOC and then changeCursorSpeed, while an updated buttonCount gives
// changeDeviceAction with no separate save.
std::vector<AgentRequest> planAgentRequests(const ChangeNotification& change, VT802DeviceClass* currentDevice) {
    std::vector<AgentRequest> out;
    // A deleted device takes its applications and actions with it; the one
    // command says so, and nothing else of the change is looked at.
    if (anyObjectForEntityName(kDeviceEntity, change.deleted)) {
        out.push_back({AgentRequestWork::ChangeDeviceAction, nullptr});
        return out;
    }
    if (!planUpdatedDevices(change, out)) out.push_back({AgentRequestWork::SaveMOC, nullptr});
    if (auto r = planApplications(change, currentDevice)) out.push_back(*r);
    if (auto r = planCursorSpeeds(change)) out.push_back(*r);
    if (auto r = planActions(change, currentDevice)) out.push_back(*r);
    return out;
}

AgentCommands::AgentCommands(AgentCommandsHost& host, std::string sender) : host_(host), sender_(std::move(sender)) {}

// Queued work and the observer both capture this object, so both must go first. The host is asked
// for its context here and must still be alive. The observed pointer is compared before use,
// because a context the host has since replaced may no longer exist.
AgentCommands::~AgentCommands() {
    cancelAll();
    if (observed_ && observed_ == host_.managedObjectContext()) observed_->removeObserver(observer_);
}

// ---- The observer

void AgentCommands::registerMOCNotification() {
    VT814Context* moc = host_.managedObjectContext();
    // Calling this again for the same context keeps the single observer instead of adding a second
    // that would queue everything twice.
    if (!moc || observed_ == moc) return;
    observed_ = moc;
    observer_ = moc->addObserver([this](const ChangeNotification& change) { mocNotification(change); });
}

void AgentCommands::removeMOCNotification() {
    // The store was saved just before the pane is left, so what a command
    // saves first is already written; the agent still has to hear of it.
    std::vector<AgentRequest> commands;
    for (const Pending& p : pending_)
        if (isCommand(p.request.work)) commands.push_back(p.request);
    // The commands were copied out first because this empties the pending list; it also stops
    // their timers from firing a second time after the direct run.
    cancelAll();
    for (const AgentRequest& r : commands) run(r);
    // The observer is still registered while the commands run, so changes made by their saves can
    // queue new requests; these are dropped here.
    cancelAll();
    if (observed_ && observed_ == host_.managedObjectContext()) observed_->removeObserver(observer_);
    observed_ = nullptr;
    observer_ = 0;
}

void AgentCommands::mocNotification(const ChangeNotification& change) {
    for (const AgentRequest& r : planAgentRequests(change, host_.currentDevice())) tarnDelayedNotifySelector(r);
}

// ---- Delay and save

platform::PerformKey AgentCommands::keyOf(const AgentRequest& request) const {
    // The object's address is part of the key, so the same command for two devices waits as two
    // entries, while a repeat for one device replaces its predecessor.
    return {this, std::string(agentRequestName(request.work)),
            platform::Value(static_cast<long long>(reinterpret_cast<intptr_t>(request.object)))};
}

// Tells the work that notifies the agent from the work that stays within the pane, which
// removeMOCNotification lets lapse.
bool AgentCommands::isCommand(AgentRequestWork work) {
    return work != AgentRequestWork::SaveMOC && work != AgentRequestWork::RemoveAllUndoActions;
}

// Restarts the wait on each repeat: with a delay d, the same request at times 0 and d/2 runs once,
// at 1.5d. Cancelling, forgetting and adding together keep one pending entry per timer.
void AgentCommands::tarnDelayedNotifySelector(const AgentRequest& request) {
    platform::PerformKey key = keyOf(request);
    platform::mainLoop().cancelPerform(key);
    forget(request);
    pending_.push_back({request, key});
    platform::mainLoop().performAfter(kAgentCommandsDelay, key, [this, request] {
        // Must come before run. If run queues the same request again, forgetting afterwards would
        // erase the new entry while its timer lives on, and cancelAll could no longer find it.
        forget(request);
        run(request);
    });
}

bool AgentCommands::hasPendingRequest(const AgentRequest& request) const {
    return std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.request == request; });
}

void AgentCommands::forget(const AgentRequest& request) {
    std::erase_if(pending_, [&](const Pending& p) { return p.request == request; });
}

void AgentCommands::cancelAll() {
    for (const Pending& p : pending_) platform::mainLoop().cancelPerform(p.key);
    pending_.clear();
}

void AgentCommands::run(const AgentRequest& request) {
    switch (request.work) {
        case AgentRequestWork::ChangeDeviceAction:
            changeDeviceAction(dynamic_cast<VT802DeviceClass*>(request.object));
            break;
        case AgentRequestWork::ChangeDeviceActionActivate:
            changeDeviceActionActivate(dynamic_cast<VT802DeviceClass*>(request.object));
            break;
        case AgentRequestWork::ChangeCursorSpeed:
            changeCursorSpeed(dynamic_cast<VT805CursorSpeedClass*>(request.object));
            break;
        case AgentRequestWork::ChangeSnapping: changeSnapping(); break;
        case AgentRequestWork::SaveMOC: saveMOC(); break;
        case AgentRequestWork::RemoveAllUndoActions: host_.removeAllUndoActions(); break;
    }
}

bool AgentCommands::saveMOC() {
    VT814Context* moc = host_.managedObjectContext();
    if (!moc) return false;
    // A refused commit returns false without reporting an error and keeps the context and its
    // observer as they are.
    if (!host_.commitEditing()) return false;
    // Done before the save so that the new date is written with it.
    if (VT802DeviceClass* device = host_.currentDevice()) device->updateCursorSpeedDate();
    platform::Error error;
    const int status = VT814saveMOC(moc, &error);
    if (status == 0) return true;
    // The objects that pending work points at go with the context.
    cancelAll();
    // Cleared before the context is dropped, so that neither the destructor nor
    // removeMOCNotification tries to unregister from it later.
    observed_ = nullptr;
    observer_ = 0;
    host_.dropManagedObjectContext();
    host_.abend(&error, status, kAgentCommandsSaveFailed);
    return false;
}

void AgentCommands::cleanupMOC() {
    VT814Context* moc = host_.managedObjectContext();
    if (!moc) return;
    // Removes actions that belong to no application or report themselves purgeable. Nothing is
    // saved here; the deletions need a later save to reach the store.
    for (VT804ActionClass* action : VT814allActions(moc))
        if (!action->parentApplication() || action->isPurgeable()) moc->deleteObject(action);
}

void AgentCommands::showMOC() {
    auto url = VT814urlForMOC(host_.managedObjectContext());
    // Opens the folder that holds the store, not the store file itself; without a URL nothing
    // happens.
    if (url) platform::workspace().openURL(platform::Url::fileURL(url->parent_path()));
}

// ---- Senders

void AgentCommands::changeDeviceAction(VT802DeviceClass* device) {
    if (!host_.managedObjectContext() || !saveMOC()) return;
    QV724postDeviceActionNotification(VT824identityOfDevice(device));
}

void AgentCommands::changeDeviceActionActivate(VT802DeviceClass* device) {
    if (!host_.managedObjectContext() || !saveMOC()) return;
    QV724postDeviceActionActivateNotification(VT824identityOfDevice(device), boolValue(device, "actionDisabled"));
}

void AgentCommands::deviceActionActivate(VT802DeviceClass* device) {
    // Every sender saves first and sends nothing when the save is refused;
    // the observer sends the command again once the edit can be committed.
    if (!saveMOC()) return;
    QV724postDeviceActionActivateNotification(VT824identityOfDevice(device), boolValue(device, "actionDisabled"));
}

void AgentCommands::changeCursorSpeed(VT805CursorSpeedClass* cursorSpeed) {
    // The null test comes last on purpose of order: a request whose object is not a cursor speed
    // still saves the store, but posts nothing.
    if (!host_.managedObjectContext() || !saveMOC() || !cursorSpeed) return;
    VT824postCursorSpeedNotification(VT824identityOfDevice(cursorSpeed->device()), sender_,
                                     cursorSpeed->value("sensitivity"), cursorSpeed->value("trackingSpeed"),
                                     cursorSpeed->value("disableAccl"));
}

void AgentCommands::changeCursorSpeedDisabled() {
    if (!saveMOC()) return;
    VT802DeviceClass* device = host_.currentDevice();
    if (!device) return;
    VT824postCursorSpeedActivateNotification(VT824identityOfDevice(device), sender_,
                                             boolValue(device, "cursorSpeedDisabled"));
    // Reached only after the notification is posted; a refused save or a missing device leaves the
    // undo actions in place.
    host_.removeAllUndoActions();
}

void AgentCommands::changeCursorSpeedLocked() { host_.removeAllUndoActions(); }

void AgentCommands::changeSnapping() {
    if (!host_.managedObjectContext() || !saveMOC()) return;
    VT824postAutoCursorSnappingNotification(std::string(kQV724agentBundleIdentifier), sender_);
}

// A given key is sent as it is. Without one, the selected application supplies it, and the default
// application leaves it empty. With no device at all the empty key is still posted. Unlike the
// other senders, this one does not save first, since it reports a selection and not a stored
// value.
void AgentCommands::changeSettingApplication(const std::optional<std::string>& matchingKey) {
    VT802DeviceClass* device = host_.currentDevice();
    std::optional<std::string> key = matchingKey;
    if (!key && device) {
        // The snapping records are no application of the device.
        const VT803AppClass* selected = host_.selectedApplication();
        if (host_.isAppListFilterSnapping() || !selected) return;
        if (!selected->isDefault()) key = selected->matchingKey();
    }
    QV724postChangeSettingAppNotification(VT824identityOfDevice(device), key);
}

void AgentCommands::mouseEnteredDevicePicture() {
    changeSettingApplication(std::string(kAgentCommandsSystemApplication));
}

// Passing no key makes changeSettingApplication return to the application selected in the list,
// undoing the switch made on entering.
void AgentCommands::mouseExitedDevicePicture() { changeSettingApplication(std::nullopt); }
