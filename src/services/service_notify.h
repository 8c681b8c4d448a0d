#pragma once
// HID event-system service notifications: one service client per HID
// interface of every pointer and mouse, an arrival when a matching service is
// published (and for every one present at installation, during the call) and
// a departure when it goes. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/hid/event_system.h"
#include "platform/hid/registry.h"

class VT852ServiceObserver {
public:
    virtual ~VT852ServiceObserver() = default;
    virtual void serviceNotify(const platform::ServiceClientRef& service, bool attached) = 0;
};

// The observer is not retained: the caller releases the client before the
// observer goes, and with the client every callback of it ends.
void VT852installServiceNotify(platform::EventSystemClient& client, VT852ServiceObserver* observer);
void VT852addNotify(VT852ServiceObserver* target, void* context, const platform::ServiceClientRef& service);
void VT852removeNotify(VT852ServiceObserver* target, void* context, const platform::ServiceClientRef& service);
void VT852removeServiceNotify(platform::EventSystemClient& client);

bool VT852isCompatibilityInterface(platform::ServiceClient* service);
bool VT852isSupportedServiceClient(platform::ServiceClient* service);
// entry (optional) receives the registry entry (+1).
[[nodiscard]] int32_t VT852createRegistryAndReturnError(platform::ServiceClient* service, platform::IOObject* entry);
platform::IOObject VT852createRegistry(platform::ServiceClient* service);
std::optional<std::string> VT852getClass(platform::ServiceClient* service);
