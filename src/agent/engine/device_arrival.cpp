// Device arrival and removal through the device list and the device
// notifications, the system's acceleration settings, and the broadcasts that
// address every device object at once.

#include <algorithm>
#include <cctype>

#include "agent/device/mouse.h"
#include "agent/engine/app_controller.h"
#include "platform/events/event_stream.h"
#include "platform/foundation/fixed.h"
#include "platform/hid/io_return.h"
#include "platform/hid/registry.h"
#include "platform/platform.h"
#include "platform/runtime/run_loop.h"
#include "services/errors.h"
#include "services/utilities.h"

namespace {

// Devices reach the agent by two routes, registry entries drained from notification iterators and
// service clients handed over one by one, and both are queued on the device list. The two
// updateIOResourceList overloads then match an arrival to a device by location ID, or create, load
// and activate a new one; a removal takes the entry away and drops the device once it holds
// nothing more. The settings store and the device list must exist before either kind of
// notification is installed. The rest walks the visible or the complete list and passes one
// request on to the devices it picks.
constexpr char kQV102stringTable[] = "qv";

// The system's acceleration settings the agent follows.
constexpr const char* kQV112watchedKeys[] = {
    "HIDMouseAcceleration",       "HIDTrackpadAcceleration",       "HIDPointerAcceleration",
    "HIDMouseScrollAcceleration", "HIDTrackpadScrollAcceleration", "HIDScrollAcceleration",
};

// Exactly Option and Command held (Shift or Control with them do not count):
// the user asks the agent to leave a device alone while it is plugged.
bool optionCommandHeld() {
    // Shift and Control are in the mask so that their bits make the comparison fail. Flags outside
    // it, such as Caps Lock, are cut off and do not change the answer.
    constexpr uint64_t mask = platform::kCGEventFlagMaskShift | platform::kCGEventFlagMaskControl |
                              platform::kCGEventFlagMaskAlternate | platform::kCGEventFlagMaskCommand;
    const uint64_t flags = platform::events().flagsState(platform::SourceState::HidSystem) & mask;
    return flags == (platform::kCGEventFlagMaskAlternate | platform::kCGEventFlagMaskCommand);
}

// Tells the scroll keys from the pointer keys: "HIDTrackpadScrollAcceleration" answers true,
// "HIDPointerAcceleration" false. The lambda takes unsigned char because std::tolower is undefined
// for negative char values.
bool containsScroll(std::string_view key) {
    std::string lower(key);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("scroll") != std::string::npos;
}

// A missing property, one that is not an integer and the value 0 all come back as nullopt, so 0 is
// not matched as if it were a real location.
std::optional<uint32_t> clientLocationID(platform::ServiceClient& client) {
    auto value = client.copyProperty("LocationID");
    if (!value) return std::nullopt;
    auto n = value->integer();
    if (!n || *n == 0) return std::nullopt;
    return static_cast<uint32_t>(*n);
}

// Lives as long as the program, so the two accessors below can return a reference even when there
// is no list.
const std::vector<std::shared_ptr<MouseClass>> kNoDevices;

}  // namespace

// Callers can loop over the result without a null check. It is a reference and not a copy, so a
// loop that adds or removes a device must leave at once, as updateIOResourceList does.
const std::vector<std::shared_ptr<MouseClass>>& AppControllerClass::visibleDevices() const {
    if (!ioResourceList_ || !ioResourceList_->list()) return kNoDevices;
    return *ioResourceList_->list();
}

const std::vector<std::shared_ptr<MouseClass>>& AppControllerClass::allDevices() const {
    return ioResourceList_ ? ioResourceList_->completeList() : kNoDevices;
}

// --- The device list

int AppControllerClass::createIOResourceList() {
    ioResourceList_ = VT823IOResourceListClass::ioResourceList(this);
    return ioResourceList_ ? 0 : 1020024;
}

// The list is stopped while the member still holds it. After the reset both accessors answer the
// empty vector, so later broadcasts do nothing.
void AppControllerClass::removeIOResourceList() {
    if (!ioResourceList_) return;
    ioResourceList_->stop();
    ioResourceList_.reset();
}

// The caller must hold its own shared_ptr to the device, since the list's reference goes away
// here. lastMouse_ is a plain pointer and is cleared so that it does not outlive the object.
void AppControllerClass::forgetDevice(VT823IOResourceListClass& list, MouseClass* mouse) {
    releaseAllActionsWithMouse(mouse);  // nothing left by now, unless the object kept some
    if (lastMouse_ == mouse) lastMouse_ = nullptr;
    list.removeIOResource(mouse);
}

// --- Pointing-device notifications (older systems)

int AppControllerClass::installPointingNotify() {
    // New devices load their settings from moc_ and arrivals are queued on the list, so both come
    // first. A second call finds notifyInfo_ set and answers 0 without installing again.
    if (!moc_ || !ioResourceList_) return 1100027;
    if (notifyInfo_) return 0;
    if (int s = VT822installPointingNotify(this, &notifyInfo_)) return VT810failed(s, 1100031);
    return 0;
}

void AppControllerClass::removePointingNotify() {
    if (!notifyInfo_) return;
    VT822removePointingNotify(notifyInfo_);
    notifyInfo_.reset();
}

void AppControllerClass::pointingNotify() {
    if (!notifyInfo_ || !ioResourceList_) return;
    auto& registry = platform::registry();
    for (auto [iterator, attached, code] :
         {std::tuple{notifyInfo_->firstMatch, true, 1100064}, std::tuple{notifyInfo_->termination, false, 1100072}}) {
        // An IOKit notification is armed again only once its iterator is empty, so the loop runs
        // until the iterator answers 0. Without a list the entry is still taken and released.
        while (platform::IOObject entry = registry.iteratorNext(iterator)) {
            const int s = ioResourceList_ ? ioResourceList_->addPendingRegistry(entry, attached) : 0;
            // The iterator hands over a reference with each entry, which is given back here
            // whether or not queuing worked.
            registry.release(entry);
            if (s) AbendApp("", kQV102stringTable, s, code);
        }
    }
}

int AppControllerClass::updateIOResourceList(VT823IOResourceListClass& list, platform::IOObject entry, bool attached) {
    if (!attached) {
        // Removal searches by the entry itself and not by location.
        for (const auto& mouse : list.completeList()) {
            if (!mouse->containsRegistry(entry)) continue;
            // forgetDevice changes the vector being walked, which can leave the loop's reference
            // dangling. The copy keeps the object alive, and the return below leaves the loop
            // before its iterator is used again.
            std::shared_ptr<MouseClass> keep = mouse;
            // The object clears itself with its last entry: its held
            // actions are released while it can still answer them.
            if (keep->registryList.size() == 1) releaseAllActionsWithMouse(keep.get());
            keep->removeRegistry(entry);
            // An empty location after the removal means that was the last entry. A device with
            // other entries left stays in the list.
            if (!keep->locationID) forgetDevice(list, keep.get());
            return 0;
        }
        // An entry no device holds, such as one skipped at arrival because of the held keys, is no
        // error.
        return 0;
    }
    if (entry == 0) return 1100094;
    // Both cases answer 0, so a skipped device is not reported as a failure. The keys are read
    // when this runs, not at the moment of plugging in.
    if (optionCommandHeld() || !QV722isSupportedPointingRegistry(entry)) return 0;

    // One device can publish several entries. The second one with the same location joins the
    // existing object through addRegistry instead of creating a duplicate.
    const std::optional<uint32_t> location = VT822searchLocationID(entry);
    std::shared_ptr<MouseClass> mouse;
    for (const auto& m : list.completeList()) {
        if (m->isEqualToLocationID(location)) {
            mouse = m;
            break;
        }
    }
    if (mouse) {
        if (int s = mouse->addRegistry(entry)) return VT810failed(s, 1100112);
    } else {
        mouse = MouseClass::mouseWithRegistry(entry, this);
        if (!mouse) return platform::kIOReturnExclusiveAccess;
        // The new device joins the list first, then loads its settings, and is activated after
        // that. An entry that joined an existing device skips these steps.
        list.addIOResource(mouse);
        mouse->loadMOC(moc_.get(), settingApp_, settingDevice_);
        mouse->activateDeviceAction();
    }
    // Runs for a new device and for one that gained an entry, as does the scroll step below, which
    // is given the entry that just arrived.
    mouse->setCursorSpeedAfterDelay(0);
    if (int s = mouse->changeScrollAcclTypeWithRegistry(entry)) return VT810failed(s, 1100139);
    return 0;
}

// --- HID event-system service clients

int AppControllerClass::installServiceNotify() {
    if (!moc_ || !ioResourceList_) return 1120029;
    if (!hidService_) hidService_ = platform::eventSystem().createClient();
    if (!hidService_) return 1120034;
    // The callbacks capture this, so removeServiceNotify must run before the controller is
    // destroyed.
    for (const char* key : kQV112watchedKeys) {
        hidService_->registerPropertyChangedCallback(
            key, [this](const std::string& k, const platform::Value& v) { systemCursorSpeedChangedNotify(k, v); });
    }
    VT852installServiceNotify(*hidService_, this);
    return 0;
}

void AppControllerClass::removeServiceNotify() {
    if (!hidService_) return;
    // The callbacks are taken off while the client still exists; the reset comes last.
    for (const char* key : kQV112watchedKeys) hidService_->unregisterPropertyChangedCallback(key);
    VT852removeServiceNotify(*hidService_);
    hidService_.reset();
}

void AppControllerClass::serviceNotify(const platform::ServiceClientRef& service, bool attached) {
    if (!ioResourceList_) return;
    if (int s = ioResourceList_->addPendingClient(service, attached)) AbendApp("", kQV102stringTable, s, 1120067);
}

int AppControllerClass::updateIOResourceList(VT823IOResourceListClass& list, const platform::ServiceClientRef& client,
                                             bool attached) {
    if (!attached) {
        for (const auto& mouse : list.completeList()) {
            if (!mouse->containsClient(client.get())) continue;
            std::shared_ptr<MouseClass> keep = mouse;
            // Counts clients where the other overload counts registry entries, but keeps the same
            // order: the last client is about to go, so held actions are released before
            // removeClient.
            if (keep->clientList.size() == 1) releaseAllActionsWithMouse(keep.get());
            keep->removeClient(client.get());
            if (!keep->locationID) forgetDevice(list, keep.get());
            return 0;
        }
        return 0;
    }
    if (!client) return 1120082;
    if (optionCommandHeld() || !QV722isSupportedServiceClient(client.get())) return 0;

    const std::optional<uint32_t> location = clientLocationID(*client);
    for (const auto& m : list.completeList()) {
        if (!m->isEqualToLocationID(location)) continue;
        if (int s = m->addClient(client)) return VT810failed(s, 1120101);
        // Clients get their speed after half a second, where registry entries use a delay of 0.
        // The new device below waits just as long.
        m->setCursorSpeedAfterDelay(0.5);
        return 0;
    }
    auto mouse = MouseClass::mouseWithClient(client, this);
    if (!mouse) return platform::kIOReturnExclusiveAccess;
    list.addIOResource(mouse);
    mouse->loadMOC(moc_.get(), settingApp_, settingDevice_);
    mouse->activateDeviceAction();
    mouse->setCursorSpeedAfterDelay(0.5);
    return 0;
}

// A first report for a key counts as a change. Reports of 45056, 45056 and 49152 for one key act
// on the first and the third. A value that is not an integer is dropped before it can be stored.
void AppControllerClass::systemCursorSpeedChangedNotify(const std::string& key, const platform::Value& value) {
    const auto raw = value.integer();
    if (!raw) return;
    // Only a new value is a change: a report that repeats the last one (an
    // echo of a write) must not start another round of re-applying.
    auto [it, added] = systemAcceleration_.try_emplace(key, *raw);
    if (!added && it->second == *raw) return;
    it->second = *raw;
    if (containsScroll(key)) {
        // The raw setting is 16.16 fixed point: 45056 / 65536 gives 0.6875.
        setCurScrollAccl(platform::Fix2X(static_cast<platform::Fixed>(*raw)));
        return;
    }
    // For a pointer key the new value is not passed on; it only triggers the devices to set their
    // own speed again.
    setCursorSpeedAfterDelay(0.5);
}

// --- Broadcasts. A walk that answers a status visits every device and
// answers the first failure.

namespace {

// With devices answering 0, 5 and 7, the result comes from the 5, and the 7 is dropped without
// reaching VT810failed. If no device is picked the answer is 0, so success does not prove that a
// device was there.
template <typename Devices, typename Pick, typename Step>
int walk(const Devices& devices, Pick pick, Step step, int code) {
    int failure = 0;
    for (const auto& mouse : devices) {
        if (!pick(*mouse)) continue;
        if (int s = step(*mouse); s && !failure) failure = VT810failed(s, code);
    }
    return failure;
}

auto everyDevice() {
    return [](const MouseClass&) { return true; };
}

// Captures by value, so the predicate holds its own copy of the transport string.
auto identity(uint32_t vid, uint32_t pid, uint32_t mid, const std::string& transport) {
    return [=](const MouseClass& m) { return m.isEqualToVID(vid, pid, mid, transport); };
}

}  // namespace

int AppControllerClass::enableCursorSpeedForVID(uint32_t vid, uint32_t pid, uint32_t mid,
                                                const std::string& transport) {
    // Read once before the walk, so the devices of one broadcast get the same value.
    const uint32_t dr = VT812DriftelVersion();
    return walk(
        visibleDevices(), identity(vid, pid, mid, transport), [dr](MouseClass& m) { return m.enableCursorSpeed(dr); },
        1020047);
}

int AppControllerClass::setCursorSpeedForVID(uint32_t vid, uint32_t pid, uint32_t mid, const std::string& transport) {
    const uint32_t dr = VT812DriftelVersion();
    return walk(
        visibleDevices(), identity(vid, pid, mid, transport), [dr](MouseClass& m) { return m.setCursorSpeed(dr); },
        1020076);
}

int AppControllerClass::setCursorSpeed() {
    const uint32_t dr = VT812DriftelVersion();
    return walk(
        visibleDevices(), everyDevice(), [dr](MouseClass& m) { return m.setCursorSpeed(dr); }, 1020076);
}

void AppControllerClass::setCursorSpeedAfterDelay(double seconds) {
    for (const auto& m : visibleDevices()) m->setCursorSpeedAfterDelay(seconds);
}

// Covers the visible devices, whereas crashRestoreSpeeds walks the complete list.
int AppControllerClass::restoreCursorSpeed() {
    return walk(
        visibleDevices(), everyDevice(), [](MouseClass& m) { return m.restoreCursorSpeed(); }, 1020119);
}

int AppControllerClass::restoreCursorAcclType() {
    return walk(
        visibleDevices(), everyDevice(), [](MouseClass& m) { return m.restoreCursorAcclType(); }, 1020131);
}

int AppControllerClass::restoreScrollSpeed() {
    return walk(
        visibleDevices(), everyDevice(), [](MouseClass& m) { return m.restoreScrollSpeed(); }, 1020163);
}

void AppControllerClass::changeScrollAcclType() {
    // A refused property write leaves that device as it was; it ends nothing.
    (void)walk(
        visibleDevices(), everyDevice(), [](MouseClass& m) { return m.changeScrollAcclType(); }, 1020175);
}

// A pending call is cancelled first, so a burst ends in one run: calls at 0 s and 0.3 s with a
// delay of 0.5 run once, at 0.8 s. A delay of 0 drops the pending call and runs before returning.
void AppControllerClass::changeScrollAcclTypeAfterDelay(double seconds) {
    const platform::PerformKey key{this, "changeScrollAcclType", {}};
    platform::mainLoop().cancelPerform(key);
    if (seconds == 0) {
        changeScrollAcclType();
        return;
    }
    platform::mainLoop().performAfter(seconds, key, [this] { changeScrollAcclType(); });
}

int AppControllerClass::restoreScrollAcclType() {
    return walk(
        visibleDevices(), everyDevice(), [](MouseClass& m) { return m.restoreScrollAcclType(); }, 1020193);
}

// Status changes and settings loads walk the complete list, unlike the speed broadcasts, so they
// do not depend on what is visible.
void AppControllerClass::addDeviceStatus(uint32_t bits) {
    for (const auto& m : allDevices()) m->addDeviceStatus(bits);
}

void AppControllerClass::addDeviceStatus(uint32_t bits, uint32_t vid, uint32_t pid, uint32_t mid,
                                         const std::string& transport) {
    for (const auto& m : allDevices())
        if (m->isEqualToVID(vid, pid, mid, transport)) m->addDeviceStatus(bits);
}

void AppControllerClass::setDeviceStatus(uint32_t value) {
    for (const auto& m : allDevices()) m->setDeviceStatus(value);
}

void AppControllerClass::loadMOC() {
    for (const auto& m : allDevices()) m->loadMOC(moc_.get(), settingApp_, settingDevice_);
}

void AppControllerClass::changeApplicationToMatchingKey(const std::optional<std::string>& key,
                                                        const std::optional<std::string>& deviceIndex) {
    // The device the pane shows takes the pane's application; every other
    // one keeps following the frontmost application.
    const auto front = VT812frontmostApplication();
    for (const auto& m : visibleDevices()) {
        // Without a device index no device counts as shown, and they all follow the frontmost
        // application. With no such application they are given a null pointer.
        const bool shown = deviceIndex && m->isEqualToDeviceIndex(*deviceIndex);
        const bool changed = shown ? m->changeApplicationToMatchingKey(key.value_or(std::string()))
                                   : m->changeApplicationToProc(front ? &*front : nullptr, key, deviceIndex);
        // Only a device that reports a change is marked.
        if (changed) m->addDeviceStatus(kVT400setupChanged);
    }
}

void AppControllerClass::changeApplicationToProc(const platform::RunningApplication* app,
                                                 const std::optional<std::string>& key,
                                                 const std::optional<std::string>& deviceIndex) {
    for (const auto& m : visibleDevices())
        if (m->changeApplicationToProc(app, key, deviceIndex)) m->addDeviceStatus(kVT400setupChanged);
}

void AppControllerClass::setCurScrollAccl(double value) {
    for (const auto& m : visibleDevices()) m->setCurScrollAccl(value);
}

void AppControllerClass::activateDeviceActionForVID(uint32_t vid, uint32_t pid, uint32_t mid,
                                                    const std::string& transport) {
    for (const auto& m : visibleDevices())
        if (m->isEqualToVID(vid, pid, mid, transport)) m->activateDeviceAction();
}
