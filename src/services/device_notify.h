#pragma once
// Pointing-device notifications on the I/O registry, and the registry queries
// that identify a device: vendor, product, transport, location id, the model
// id behind a wireless receiver, the serving driver, related entries, and the
// tests that decide whether the system handles a device at all.
//
// Entries answered by the create functions are retained for the caller, who
// releases them through platform::registry(). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/hid/hid_device.h"
#include "platform/hid/registry.h"

namespace platform {
class ServiceClient;
}

// The object told of pointing-device arrivals and departures. It drains both
// iterators of its notify info itself: every entry of the first-match
// iterator is an arrival, every entry of the termination iterator a
// departure. Draining is what arms the next notification.
class VT822PointingObserver {
public:
    virtual ~VT822PointingObserver() = default;
    virtual void pointingNotify() = 0;
};

// The notify info: the observer (not owned), the two notification iterators
// and the notification port.
struct VT822NotifyInfo {
    VT822PointingObserver* observer = nullptr;
    platform::IOObject firstMatch = 0;
    platform::IOObject termination = 0;
    platform::NotificationPort port = 0;
};
using VT822NotifyInfoRef = std::shared_ptr<VT822NotifyInfo>;

// Installs the first-match and termination notifications on "IOHIPointing",
// stores the notify info in the holder and calls the observer once, which
// delivers every pointing device already present as an arrival.
[[nodiscard]] int32_t VT822installPointingNotify(VT822PointingObserver* observer, VT822NotifyInfoRef* holder);
// The callback of both notifications: calls the observer of the holder's info.
void VT822PointingNotify(VT822NotifyInfoRef* holder, platform::IOObject iterator);
// None when any argument is missing or 0.
VT822NotifyInfoRef VT822createNotifyInfo(VT822PointingObserver* observer, platform::IOObject firstMatch,
                                         platform::IOObject termination, platform::NotificationPort port);
void VT822notifyInfo(const VT822NotifyInfoRef& info, VT822PointingObserver** observer, platform::IOObject* firstMatch,
                     platform::IOObject* termination, platform::NotificationPort* port);
// Releases the iterators, takes the port off the run loop and destroys it.
// Nothing for none.
void VT822removePointingNotify(const VT822NotifyInfoRef& info);

// --- Identity. Every output is optional and set to 0 or none first.
[[nodiscard]] int32_t VT822registryDeviceID(platform::IOObject entry, uint32_t* vendorID, uint32_t* productID,
                                            std::optional<std::string>* transport, std::optional<uint32_t>* locationID);
// The first non-zero "LocationID" (or "locationID") of the entry, its
// ancestors nearest first, then its descendants.
std::optional<uint32_t> VT822searchLocationID(platform::IOObject entry);
// As VT822registryDeviceID, and for vendor 0x046D the paired device's
// wireless product id (the model id), its index on the receiver and, when
// asked, the receiver's interface. A failure of the receiver query answers
// the query's own status (so an exclusive-access answer reaches the caller).
[[nodiscard]] int32_t VT822registryInfo(platform::IOObject entry, uint32_t* vendorID, uint32_t* productID,
                                        uint32_t* modelID, std::optional<std::string>* transport,
                                        std::optional<uint32_t>* locationID, uint32_t* receiverIndex,
                                        std::shared_ptr<platform::HidDevice>* hidDevice);
// The bundle identifier of the driver serving the device; none when a walk
// fails.
std::optional<std::string> VT822searchDriverID(platform::IOObject entry);
bool VT822isQuorvelDriver(platform::IOObject entry);

// --- Related entries (+1, or 0).
platform::IOObject VT822createParentRegistry(platform::IOObject entry, const char* className);
platform::IOObject VT822createEventServiceRegistry(platform::IOObject entry);
// NO only when another process holds the device exclusively.
bool VT822isSetReortAvailable(platform::HidDevice* device);

// --- Apple's gesture devices, by vendor and product id.
bool VT822isMagicMouse(uint32_t vendorID, uint32_t productID);
bool VT822isMagicTrackpad(uint32_t vendorID, uint32_t productID);
bool VT822isAppleInternalTrackpad(uint32_t vendorID, uint32_t productID);
bool VT822isAppleTrackpad(uint32_t vendorID, uint32_t productID);
bool VT822isAppleGestureDevice(uint32_t vendorID, uint32_t productID);

// --- Supported-device tests.
bool VT822isSupportedPointingRegistry(platform::IOObject entry);
bool QV722isSupportedPointingRegistry(platform::IOObject entry);
bool QV722isSupportedServiceClient(platform::ServiceClient* client);
