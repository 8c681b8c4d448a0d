#pragma once
// The stored devices of the main window's device list, and the live devices
// behind them. The pane follows the connected pointing devices with the
// agent's discovery chain (registry or event-system notifications feeding
// the device list with its holds and 3 s retries), but only to attach the
// registry entries and service clients to the stored Device records, to make
// a record for a device seen for the first time, and to hold all of it while
// the session is switched away or the screen is locked.
//
// The device list shows every stored device except Apple's gesture devices,
// sorted by display name, product id and model id; its selection is the
// device the window edits, remembered in the user record.
//
// Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/hid/event_system.h"
#include "platform/hid/registry.h"
#include "platform/workspace/session.h"
#include "prefpane/pane/arranged_list.h"
#include "services/device_list.h"
#include "services/device_notify.h"
#include "services/service_notify.h"
#include "settings/store.h"

class PaneListsHost;
class VT802DeviceClass;

// From this toolkit version on the devices arrive as event-system service
// clients, before it as registry entries.
inline constexpr double kPaneServiceClientsAppKit = 1504.0;

class DeviceRecordSync final : public VT823IOResourceListObserver,
                               public VT822PointingObserver,
                               public VT852ServiceObserver {
public:
    // Neither is owned; the context outlives this object.
    DeviceRecordSync(PaneListsHost& host, VT814Context* moc);
    ~DeviceRecordSync() override;
    DeviceRecordSync(const DeviceRecordSync&) = delete;
    DeviceRecordSync& operator=(const DeviceRecordSync&) = delete;

    // --- The live device list, with this object as its observer: 0, or 1
    // when it could not be made (its status pushed).
    [[nodiscard]] int createIOResourceList();
    // Ends the list: what it queued or holds for a retry is dropped, and
    // notifications that still arrive are ignored.
    void removeIOResourceList();
    VT823IOResourceListClass* ioResourceList() const { return ioResourceList_.get(); }
    // The previous major version's preferences file, which seeds the cursor
    // speeds of new records.
    void setQv4PrefsFile(std::optional<std::filesystem::path> file) { qv4PrefsFile_ = std::move(file); }

    // --- Pointing-device notifications (older systems).
    [[nodiscard]] int installPointingNotify();
    void removePointingNotify();
    void pointingNotify() override;
    [[nodiscard]] int updateIOResourceList(VT823IOResourceListClass& list, platform::IOObject registry,
                                           bool attached) override;

    // --- HID event-system service clients.
    [[nodiscard]] int installServiceNotify();
    void removeServiceNotify();
    void serviceNotify(const platform::ServiceClientRef& service, bool attached) override;
    [[nodiscard]] int updateIOResourceList(VT823IOResourceListClass& list, const platform::ServiceClientRef& client,
                                           bool attached) override;

    // A retry of the device list failed: fatal.
    void ioResourceClassRetryError(int status) override;

    // --- Holds: the screen lock (applied at once from the session's state)
    // and the user session.
    void installScreenLockedNotify();
    void removeScreenLockedNotify();
    void screenLockedNotify(platform::SessionChange change);
    void screenLockedProcess();
    void screenUnlockedProcess();
    void installLoginNotify();
    void removeLoginNotify();
    void loginSessionHandler(platform::SessionChange change);

    // --- Device records.
    [[nodiscard]] int loadDeviceList();
    void restoreDeviceListSelection();
    void saveDeviceListSelection();
    // The record of the entry's device, made when there is none; none when
    // the entry cannot be identified yet or the record cannot be made.
    VT802DeviceClass* deviceWithRegistry(platform::IOObject entry);
    [[nodiscard]] int addRegistryToDevice(platform::IOObject entry);
    void removeRegistryFromDevice(platform::IOObject entry);
    [[nodiscard]] int updateDeviceListWithRegistry(platform::IOObject entry, bool attached);
    [[nodiscard]] int addClientToDevice(const platform::ServiceClientRef& client);
    void removeClientFromDevice(const platform::ServiceClientRef& client);
    [[nodiscard]] int updateDeviceListWithClient(const platform::ServiceClientRef& client, bool attached);

    ArrangedList<VT802DeviceClass>& deviceList() { return deviceList_; }
    const ArrangedList<VT802DeviceClass>& deviceList() const { return deviceList_; }

    // Fetches the records again now, rather than at the end of the pass
    // (for a sheet that inserted or deleted records and shows them at once).
    void refetchDeviceList();

private:
    void afterDeviceListUpdate();

    PaneListsHost& host_;
    VT814Context* moc_;
    std::unique_ptr<VT823IOResourceListClass> ioResourceList_;
    VT822NotifyInfoRef notifyInfo_;
    std::shared_ptr<platform::EventSystemClient> hidService_;
    std::optional<platform::UserSession::ObserverId> screenLockObserver_;
    std::optional<platform::UserSession::ObserverId> loginObserver_;
    std::optional<int> storeObserver_;
    std::optional<std::filesystem::path> qv4PrefsFile_;
    ArrangedList<VT802DeviceClass> deviceList_;
};
