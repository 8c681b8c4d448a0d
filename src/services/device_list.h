#pragma once
// The device list: the device objects of the agent, and the queues between
// the device notifications and the code that creates and removes device
// objects.
//
// Notifications only queue registry entries and HID service clients as
// attached or detached. While no hold bit is set, each queuing call hands
// everything queued to the observer: registry departures, registry arrivals,
// client departures, client arrivals. An item the observer answers with
// kIOReturnExclusiveAccess waits in a retry set, handed over again (as
// attached) every 3 s by a repeating timer on the main run loop. The hold
// bits (bit 0: logged out, bit 1: screen locked) defer all of it, and lifting
// the last one replays retries first, then the queues.
//
// Re-entrancy: the observer may add and remove device objects and queue new
// items while it is being called. An item is handed over only while it is
// still in its set, and it is taken out of the set for the call, so a
// hand-over nested in another (a queuing call from inside the observer) never
// hands an item over twice.
//
// Registry entries are held with a reference of the list's own (retained when
// listed, released when they leave a set); two handles of one entry count as
// the same item (isEqualTo). Service clients are compared as objects.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/hid/event_system.h"
#include "platform/hid/registry.h"
#include "platform/runtime/run_loop.h"

class MouseClass;  // agent/device
class VT823IOResourceListClass;

// Answers: 0 handled; kIOReturnExclusiveAccess not possible yet (retried
// later); anything else a failure that stops the hand-over.
class VT823IOResourceListObserver {
public:
    virtual ~VT823IOResourceListObserver() = default;
    [[nodiscard]] virtual int updateIOResourceList(VT823IOResourceListClass& list, platform::IOObject registry,
                                                   bool attached) = 0;
    [[nodiscard]] virtual int updateIOResourceList(VT823IOResourceListClass& list,
                                                   const platform::ServiceClientRef& client, bool attached) = 0;
    // A hand-over driven by the retry timer failed with this status.
    virtual void ioResourceClassRetryError(int status) = 0;
};

// Which of the three sets of a kind.
enum class VT823Pending { Add, Del, Try };

inline constexpr uint32_t kVT823holdLoggedOut = 0;  // bit numbers of status
inline constexpr uint32_t kVT823holdLocked = 1;
inline constexpr double kVT823retryInterval = 3.0;

class VT823IOResourceListClass {
public:
    using Device = std::shared_ptr<MouseClass>;
    using RegistrySet = std::vector<platform::IOObject>;
    using ClientSet = std::vector<platform::ServiceClientRef>;

    // A new list with its parked retry timer on the main run loop; none (and
    // 8230040 pushed) without an observer. The observer is not owned.
    static std::unique_ptr<VT823IOResourceListClass> ioResourceList(VT823IOResourceListObserver* observer);
    ~VT823IOResourceListClass();
    VT823IOResourceListClass(const VT823IOResourceListClass&) = delete;
    VT823IOResourceListClass& operator=(const VT823IOResourceListClass&) = delete;

    // Ends the timer and releases every listed entry and device object; from
    // then on queuing calls do nothing and answer 0.
    void stop();

    // --- Device objects, in the order they were added.
    void addIOResource(const Device& device);
    void removeIOResource(const MouseClass* device);
    const std::vector<Device>& completeList() const { return io_list_; }
    // The device objects while no hold bit is set, none while one is.
    const std::vector<Device>* list() const { return status_ == 0 ? &io_list_ : nullptr; }

    // --- Holds.
    uint32_t status() const { return status_; }
    void addStatus(uint32_t bit);
    // Lifting the last bit replays the retries and then the queues; their
    // failure is pushed and answered as 8230161 or 8230164.
    [[nodiscard]] int removeStatus(uint32_t bit);

    // --- Queuing: each hands over what is queued unless held.
    [[nodiscard]] int addPendingRegistry(platform::IOObject entry, bool attached);
    [[nodiscard]] int addPendingClient(const platform::ServiceClientRef& client, bool attached);

    // --- Processing.
    [[nodiscard]] int processPendingTargets();
    [[nodiscard]] int retryPendingTargets();
    [[nodiscard]] int notifyPendingRegistries(VT823Pending set, bool attached);
    [[nodiscard]] int notifyPendingClients(VT823Pending set, bool attached);

    // --- Retry timer.
    void retryTimerCallback();
    void updateRetryTimerSchedule();
    platform::TimerId retryTimer() const { return retryTimer_; }

    // --- Registry sets (failures pushed).
    [[nodiscard]] int addPendingRegistry(platform::IOObject entry, VT823Pending set);
    // The listed handle that denotes the entry, or none.
    std::optional<platform::IOObject> containsPendingRegistry(platform::IOObject entry, VT823Pending set) const;
    // Releases and removes the listed handle itself.
    [[nodiscard]] int removePendingRegistryOBJ(platform::IOObject listed, VT823Pending set);
    [[nodiscard]] int removePendingRegistry(platform::IOObject entry, VT823Pending set);
    [[nodiscard]] int removeAllPendingRegistriesFromList(VT823Pending set);
    [[nodiscard]] int removeAllPendingRegistries();
    void removeAllPendingClients();

    // The sets, for the observer and for tests.
    const RegistrySet& registries(VT823Pending set) const;
    const ClientSet& clients(VT823Pending set) const;

private:
    explicit VT823IOResourceListClass(VT823IOResourceListObserver* observer);
    RegistrySet& rg(VT823Pending set);
    ClientSet& cl(VT823Pending set);
    // Puts a handle whose reference the caller hands over into the set (at
    // the front or the back); when the set already lists the entry, the
    // handle is released instead.
    [[nodiscard]] int adoptRegistry(platform::IOObject listed, VT823Pending set, bool front);
    void adoptClient(const platform::ServiceClientRef& client, VT823Pending set, bool front);
    void armRetryTimer();

    uint32_t status_ = 0;
    std::vector<Device> io_list_;
    RegistrySet add_rg_list_, del_rg_list_, try_rg_list_;
    ClientSet add_cl_list_, del_cl_list_, try_cl_list_;
    VT823IOResourceListObserver* observer_ = nullptr;
    platform::TimerId retryTimer_ = 0;
    bool stopped_ = false;
};
