/*
 * Turns arrivals and departures of pointing hardware into changes of stored device records. A
 * notification, as registry entry or service client, is queued in the live list, which calls back
 * updateIOResourceList; from there an arrival finds or makes a record and attaches itself, and a
 * departure detaches. Both end in afterDeviceListUpdate. The live list has to be created before
 * the notifications are installed, because both installers refuse without it and the holds have
 * nothing to act on. An error on a path with a caller goes back as a status, while one in a
 * notification handler goes to host_.abend.
 */
#include "prefpane/pane/device_records.h"

#include <string>
#include <tuple>

#include "platform/hid/io_return.h"
#include "platform/platform.h"
#include "prefpane/pane/lists_host.h"
#include "services/errors.h"
#include "services/utilities.h"
#include "settings/definitions.h"
#include "settings/device.h"
#include "settings/user_info.h"

using platform::IOObject;
using platform::kIOReturnExclusiveAccess;

namespace {

constexpr char kSelectedIndexKey[] = "qvDeviceSelectedIndex";

// The device list's order: display name, then product id, then model id.
bool deviceLess(const VT802DeviceClass& a, const VT802DeviceClass& b) {
    // Later fields decide only between equal earlier ones: two devices named "Mouse" with pids
    // 0x10 and 0x20 list 0x10 first, whatever their mids are.
    return std::tuple(a.displayName(), a.pid(), a.mid()) < std::tuple(b.displayName(), b.pid(), b.mid());
}

// Deleted objects count too, so a removed record also leads to a refetch. One match is enough, as
// the refetch reads all devices again.
bool touchesDevices(const platform::store::ChangeNotification& n) {
    for (const auto* list : {&n.inserted, &n.updated, &n.deleted})
        for (const platform::store::Object* o : *list)
            if (o->entityName() == "Device") return true;
    return false;
}

}  // namespace

// The order and the filter are set here because they take effect at the next setContent, which
// loadDeviceList brings about.
DeviceRecordSync::DeviceRecordSync(PaneListsHost& host, VT814Context* moc) : host_(host), moc_(moc) {
    deviceList_.setSortOrder(deviceLess);
    deviceList_.setFilter([](const VT802DeviceClass& d) { return !d.isAppleGestureDevice(); });
}

// The sources of notifications go first and the live list after them, so nothing is left to queue
// into a list that is gone. The session and store observers capture this object and must not
// outlive it.
DeviceRecordSync::~DeviceRecordSync() {
    removeServiceNotify();
    removePointingNotify();
    removeScreenLockedNotify();
    removeLoginNotify();
    removeIOResourceList();
    if (storeObserver_ && moc_) moc_->removeObserver(*storeObserver_);
}

// ---------------------------------------------------------------- the live list

int DeviceRecordSync::createIOResourceList() {
    // A second call keeps the list there is, with its queue and holds, and answers 0.
    if (!ioResourceList_) ioResourceList_ = VT823IOResourceListClass::ioResourceList(this);
    return ioResourceList_ ? 0 : 1;
}

void DeviceRecordSync::removeIOResourceList() {
    if (!ioResourceList_) return;
    // The list is stopped while it still exists; the cleared pointer is what the other methods
    // test to ignore late notifications.
    ioResourceList_->stop();
    ioResourceList_.reset();
}

// ---------------------------------------------------------------- pointing notifications

int DeviceRecordSync::installPointingNotify() {
    if (!ioResourceList_) return 1080024;
    // Already installed counts as success, so the call can be repeated without a second
    // registration.
    if (notifyInfo_) return 0;
    if (int s = VT822installPointingNotify(this, &notifyInfo_)) return VT810failed(s, 1080028);
    return 0;
}

void DeviceRecordSync::removePointingNotify() {
    if (!notifyInfo_) return;
    VT822removePointingNotify(notifyInfo_);
    notifyInfo_.reset();
}

void DeviceRecordSync::pointingNotify() {
    if (!notifyInfo_) return;
    auto& registry = platform::registry();
    // The iterators are drained even without a list: draining re-arms them.
    for (auto [iterator, attached, code] :
         {std::tuple{notifyInfo_->firstMatch, true, 1080059}, std::tuple{notifyInfo_->termination, false, 1080067}}) {
        // iteratorNext hands over a reference to each entry, released here once the list has been
        // offered it. Arrivals are drained before departures. A failure ends the pass with the
        // code of its iterator, 1080059 for an arrival and 1080067 for a departure.
        while (IOObject entry = registry.iteratorNext(iterator)) {
            const int s = ioResourceList_ ? ioResourceList_->addPendingRegistry(entry, attached) : 0;
            registry.release(entry);
            if (s) {
                host_.abend(s, code);
                return;
            }
        }
    }
}

int DeviceRecordSync::updateIOResourceList(VT823IOResourceListClass&, IOObject registry, bool attached) {
    // Only arrivals are filtered. A departing entry may no longer answer questions about its kind,
    // and the lookup behind it does nothing when no record holds the entry.
    if (attached && !QV722isSupportedPointingRegistry(registry)) return 0;
    const int s = updateDeviceListWithRegistry(registry, attached);
    // This status means "not yet" and makes the list retry, so it is returned as it is. Passing it
    // through VT810failed would turn a delay into an error.
    if (s == kIOReturnExclusiveAccess) return s;
    if (s) return VT810failed(s, 1080089);
    return 0;
}

// ---------------------------------------------------------------- service notifications

int DeviceRecordSync::installServiceNotify() {
    if (!ioResourceList_) return 1090022;
    // The client is kept in a member because the notifications hang on it; a later call uses the
    // same one.
    if (!hidService_) hidService_ = platform::eventSystem().createClient();
    if (!hidService_) return 1090027;
    VT852installServiceNotify(*hidService_, this);
    return 0;
}

void DeviceRecordSync::removeServiceNotify() {
    if (!hidService_) return;
    // Notifications are taken off while the client is still held, then the reference is given up.
    VT852removeServiceNotify(*hidService_);
    hidService_.reset();
}

void DeviceRecordSync::serviceNotify(const platform::ServiceClientRef& service, bool attached) {
    if (!ioResourceList_) return;
    if (int s = ioResourceList_->addPendingClient(service, attached)) host_.abend(s, 1090051);
}

int DeviceRecordSync::updateIOResourceList(VT823IOResourceListClass&, const platform::ServiceClientRef& client,
                                           bool attached) {
    if (attached && !QV722isSupportedServiceClient(client.get())) return 0;
    const int s = updateDeviceListWithClient(client, attached);
    if (s == kIOReturnExclusiveAccess) return s;
    if (s) return VT810failed(s, 1090070);
    return 0;
}

void DeviceRecordSync::ioResourceClassRetryError(int status) { host_.abend(status, 1002391); }

// ---------------------------------------------------------------- holds

void DeviceRecordSync::installScreenLockedNotify() {
    // The observer hears only of later changes, so the present state is read and applied as well.
    // Without that, a pane opened under a locked screen would run without the hold until the next
    // change.
    auto& session = platform::userSession();
    if (!screenLockObserver_) {
        screenLockObserver_ = session.addObserver([this](const platform::SessionNotification& n) {
            if (n.change == platform::SessionChange::ScreenLocked ||
                n.change == platform::SessionChange::ScreenUnlocked)
                screenLockedNotify(n.change);
        });
    }
    // No session dictionary reads as unlocked, as a missing entry does.
    if (session.screenIsLocked().value_or(false))
        screenLockedProcess();
    else
        screenUnlockedProcess();
}

void DeviceRecordSync::removeScreenLockedNotify() {
    if (screenLockObserver_) platform::userSession().removeObserver(*screenLockObserver_);
    screenLockObserver_.reset();
}

void DeviceRecordSync::screenLockedNotify(platform::SessionChange change) {
    if (change == platform::SessionChange::ScreenLocked)
        screenLockedProcess();
    else
        screenUnlockedProcess();
}

void DeviceRecordSync::screenLockedProcess() {
    // Locking and switching away set separate statuses, so unlocking the screen does not lift the
    // hold of a session that is still inactive.
    if (ioResourceList_) ioResourceList_->addStatus(kVT823holdLocked);
}

void DeviceRecordSync::screenUnlockedProcess() {
    if (!ioResourceList_) return;
    // Lifting a hold can fail, unlike setting one, and there is no caller to take the status,
    // hence abend.
    if (int s = ioResourceList_->removeStatus(kVT823holdLocked)) host_.abend(s, 1040066);
}

void DeviceRecordSync::installLoginNotify() {
    // Unlike the screen lock, no starting state is applied here: the hold changes with the first
    // session notification.
    if (loginObserver_) return;
    loginObserver_ = platform::userSession().addObserver([this](const platform::SessionNotification& n) {
        if (n.change == platform::SessionChange::SessionBecameActive ||
            n.change == platform::SessionChange::SessionResignedActive)
            loginSessionHandler(n.change);
    });
}

void DeviceRecordSync::removeLoginNotify() {
    if (loginObserver_) platform::userSession().removeObserver(*loginObserver_);
    loginObserver_.reset();
}

void DeviceRecordSync::loginSessionHandler(platform::SessionChange change) {
    if (!ioResourceList_) return;
    if (change == platform::SessionChange::SessionBecameActive) {
        if (int s = ioResourceList_->removeStatus(kVT823holdLoggedOut)) host_.abend(s, 1060057);
    } else {
        ioResourceList_->addStatus(kVT823holdLoggedOut);
    }
}

// ---------------------------------------------------------------- device records

int DeviceRecordSync::loadDeviceList() {
    if (!moc_) return 1240032;
    // Records the device list sheet adds, removes or renames show at the end
    // of the pass that changed them.
    if (!storeObserver_) {
        storeObserver_ = moc_->addObserver([this](const platform::store::ChangeNotification& n) {
            if (touchesDevices(n)) refetchDeviceList();
        });
    }
    // Runs on each call, also when the observer was already there, so calling this again reloads
    // the list.
    refetchDeviceList();
    return 0;
}

// Goes through setContent, so the selected device stays selected at its new row; if its record is
// gone, the selection becomes empty.
void DeviceRecordSync::refetchDeviceList() { deviceList_.setContent(VT814allDevices(moc_)); }

void DeviceRecordSync::restoreDeviceListSelection() {
    // The device is remembered by its index text, not by row, so it is found again after the order
    // has changed. If "B" was stored and now stands at row 2, row 2 is selected.
    const VT809UserInfoClass* user = VT814fetchUserInfo(moc_);
    const std::string* stored = user ? user->value(kSelectedIndexKey).string() : nullptr;
    if (stored) {
        for (std::size_t i = 0; i < deviceList_.size(); ++i) {
            if (deviceList_.arrangedObjects()[i]->isEqualToIndex(*stored)) {
                deviceList_.setSelectionIndex(i);
                return;
            }
        }
    }
    // Reached when nothing was stored or the stored device is no longer listed. With an empty
    // list, row 0 is out of range and the selection stays empty.
    deviceList_.setSelectionIndex(0);
}

void DeviceRecordSync::saveDeviceListSelection() {
    const VT802DeviceClass* current = deviceList_.selectedObject();
    VT809UserInfoClass* user = VT814fetchUserInfo(moc_);
    // Without a shown device the remembered one stays for the next visit.
    if (!current || !user) return;
    const std::string index = current->index();
    // An equal index is not written again, so merely visiting the pane leaves the user record
    // unchanged.
    if (const std::string* stored = user->value(kSelectedIndexKey).string(); stored && *stored == index) return;
    user->setValue(kSelectedIndexKey, platform::Value(index));
}

VT802DeviceClass* DeviceRecordSync::deviceWithRegistry(IOObject entry) {
    // The search goes from the nearest match to the widest: a record known at this location, then
    // one with the same vendor, product, model and transport, and last a new one. Skipping a step
    // would make duplicates of known devices.
    if (VT802DeviceClass* known = VT814fetchDeviceForLocationID(entry, moc_)) return known;

    uint32_t vid = 0, pid = 0, mid = 0;
    std::optional<std::string> transport;
    // The sign tells the kinds of failure apart. IOKit errors have the top bit set, so 0xE00002C5
    // is negative as int32_t and leads to a quiet null; a positive status is one of the program's
    // own and goes to abend.
    if (int32_t s = VT822registryInfo(entry, &vid, &pid, &mid, &transport, nullptr, nullptr, nullptr)) {
        // A system status: the device cannot be asked yet (the list retries).
        if (s < 0) return nullptr;
        host_.abend(s, 1240112);
        return nullptr;
    }
    const std::string t = transport.value_or("");
    if (VT802DeviceClass* stored = VT814fetchDevice(vid, pid, mid, t, moc_)) return stored;

    // Without an earlier preferences file both speeds reach the new record's setup as -1.0.
    double sensitivity = -1.0, acceleration = -1.0;
    if (qv4PrefsFile_) {
        VT812rectCS(qv4PrefsFile_, &sensitivity, &acceleration);
        sensitivity = VT812round1(4, sensitivity);
        acceleration = VT812round1(4, acceleration);
    }
    VT802DeviceClass* record = QV714insertDefinedDevice(vid, pid, mid, t, entry, moc_, sensitivity, acceleration);
    if (!record) return nullptr;
    // Refetching now, not at the end of the pass, gives the new record a row before
    // afterDeviceListUpdate looks for something to select.
    refetchDeviceList();
    host_.chooseOneWayScroll(record->defApplication());
    return record;
}

int DeviceRecordSync::addRegistryToDevice(IOObject entry) {
    VT802DeviceClass* device = deviceWithRegistry(entry);
    // Any missing record is reported as "not yet", so the caller passes it up unchanged and the
    // device can be tried again.
    if (!device) return kIOReturnExclusiveAccess;
    if (int s = device->addRegistry(entry)) return VT810failed(s, 1240158);
    return 0;
}

void DeviceRecordSync::removeRegistryFromDevice(IOObject entry) {
    if (VT802DeviceClass* device = VT814fetchDeviceForRegistry(entry, moc_)) device->removeRegistry(entry);
}

int DeviceRecordSync::updateDeviceListWithRegistry(IOObject entry, bool attached) {
    if (attached) {
        const int s = addRegistryToDevice(entry);
        if (s == kIOReturnExclusiveAccess) return s;
        if (s) return VT810failed(s, 1240186);
    } else {
        removeRegistryFromDevice(entry);
    }
    afterDeviceListUpdate();
    return 0;
}

int DeviceRecordSync::addClientToDevice(const platform::ServiceClientRef& client) {
    IOObject entry = 0;
    // Records are identified through registry entries, so the client is first resolved to one.
    // That entry is a reference of our own.
    if (int32_t s = VT852createRegistryAndReturnError(client.get(), &entry); s || !entry)
        return VT810failed(s, 1240211);
    VT802DeviceClass* device = deviceWithRegistry(entry);
    // Released before the result is tested, so the path without a device does not leak the entry.
    platform::registry().release(entry);
    if (!device) return kIOReturnExclusiveAccess;
    if (int s = device->addClient(client)) return VT810failed(s, 1240219);
    return 0;
}

void DeviceRecordSync::removeClientFromDevice(const platform::ServiceClientRef& client) {
    // A departure may name a client that never reached a record.
    if (VT802DeviceClass* device = VT814fetchDeviceForClient(client.get(), moc_)) device->removeClient(client.get());
}

int DeviceRecordSync::updateDeviceListWithClient(const platform::ServiceClientRef& client, bool attached) {
    if (attached) {
        const int s = addClientToDevice(client);
        if (s == kIOReturnExclusiveAccess) return s;
        if (s) return VT810failed(s, 1240244);
    } else {
        removeClientFromDevice(client);
    }
    afterDeviceListUpdate();
    return 0;
}

void DeviceRecordSync::afterDeviceListUpdate() {
    // Gives the window a device to edit when the first one arrives; an existing selection is left
    // alone.
    if (!deviceList_.selectionIndex()) deviceList_.setSelectionIndex(0);
    // Undo steps recorded before the hardware changed are dropped, so undoing cannot reach back
    // across it.
    host_.removeAllUndoActions();
}
