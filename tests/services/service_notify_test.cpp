// Event-system service notifications and the service-client tests.

#include <gtest/gtest.h>

#include <functional>

#include "platform/hid/event_system.h"
#include "platform/platform.h"
#include "services/device_notify.h"
#include "services/service_notify.h"
#include "sim/catalogue.h"
#include "sim/devices.h"
#include "sim/runtime.h"
#include "sim/session.h"

using namespace platform;

namespace {

// Keeps the notifications in the order they came, each with the client reference it carried. The
// tests index into this list, so both the count and the position of an entry matter. Holding the
// reference also lets a removal be compared with the arrival of the same object.
class Observer : public VT852ServiceObserver {
public:
    std::vector<std::pair<ServiceClientRef, bool>> calls;
    void serviceNotify(const ServiceClientRef& s, bool attached) override { calls.emplace_back(s, attached); }
};

// The session has to be declared before devices, because members are initialised in declaration
// order and devices is bound to something the session owns.
class ServiceNotify : public ::testing::Test {
protected:
    sim::Session session;
    sim::Devices& devices = session.devices();
};

TEST_F(ServiceNotify, PresentServicesArriveDuringInstallThenArrivalsAndRemovals) {
    auto a = sim::plugUsbMouse(devices);
    auto b = sim::plugTrackball(devices);
    sim::plugMultiInterfaceMouse(devices);  // pointer and vendor interface match, the keyboard does not
    auto client = eventSystem().createClient();
    Observer o;
    VT852installServiceNotify(*client, &o);
    // One service from the USB mouse, one from the trackball and two from the multi-interface
    // mouse make four. No pending work has been run yet, so these calls came from inside the
    // install itself.
    ASSERT_EQ(o.calls.size(), 4u);
    EXPECT_EQ(o.calls[0].first->registryID(), a.interfaces[0].eventService);
    EXPECT_EQ(o.calls[1].first->registryID(), b.interfaces[0].eventService);
    for (auto& c : o.calls) EXPECT_TRUE(c.second);

    auto c = sim::plugBluetoothMouse(devices);
    // Pending work is run before the list is read again, so the arrival does not have to be
    // delivered while the device is being plugged in.
    session.runtime().runPending();
    ASSERT_EQ(o.calls.size(), 5u);
    // A copy, not a reference into the list: the next notifications can make the vector grow and
    // move its elements.
    const ServiceClientRef later = o.calls[4].first;
    EXPECT_EQ(later->registryID(), c.interfaces[0].eventService);

    // Removal callbacks on a present service and on a later one, once each,
    // with the same object.
    a.unplug();
    // Unplugging the first mouse before the Bluetooth one fixes which removal is expected at index
    // 5 and which at index 6.
    c.unplug();
    session.runtime().runPending();
    ASSERT_EQ(o.calls.size(), 7u);
    EXPECT_EQ(o.calls[5], std::make_pair(o.calls[0].first, false));
    EXPECT_EQ(o.calls[6], std::make_pair(later, false));

    // The trackball was reported at install, so its removal callback must be gone as well as the
    // arrival one. Plugging one device and unplugging another then leaves the count at 7.
    VT852removeServiceNotify(*client);
    client.reset();
    sim::plugUsbMouse(devices);
    b.unplug();
    session.runtime().runPending();
    EXPECT_EQ(o.calls.size(), 7u);
}

TEST_F(ServiceNotify, OnlyThePointerInterfaceOfAMouseIsSupported) {
    auto m = sim::plugMultiInterfaceMouse(devices);
    auto client = eventSystem().createClient();
    Observer o;
    VT852installServiceNotify(*client, &o);
    // Both matching interfaces are reported to the observer, although the support test accepts
    // just the first. An observer therefore has to filter what it receives.
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_TRUE(VT852isSupportedServiceClient(o.calls[0].first.get()));
    EXPECT_FALSE(VT852isSupportedServiceClient(o.calls[1].first.get()));
    // The two interfaces answer the location of the one mouse they belong to, which is how
    // services can be grouped by device.
    for (auto& c : o.calls) EXPECT_EQ(c.first->copyProperty("LocationID")->integer(), int64_t(m.locationID));
    EXPECT_EQ(VT852getClass(o.calls[0].first.get()), "IOHIDEventDriver");
}

TEST_F(ServiceNotify, SupportTestTable) {
    using Change = std::function<void(sim::Devices&, sim::EntryId service, sim::PluggedDevice&)>;
    // The two flags are the expected answers of the VT852 and the QV722 support test. They differ
    // in the last row alone, where the system test still accepts the mouse.
    struct Row {
        const char* name;
        Change change;
        bool system, product;
    } rows[] = {
        {"plain mouse", [](sim::Devices&, sim::EntryId, sim::PluggedDevice&) {}, true, true},
        {"compatibility interface",
         [](sim::Devices& d, sim::EntryId s, sim::PluggedDevice&) {
             d.setProperty(s, "HIDCompatibilityInterface", Value(true));
         },
         false, false},
        {"vendor 0",
         [](sim::Devices& d, sim::EntryId s, sim::PluggedDevice&) { d.setProperty(s, "VendorID", Value(0)); }, false,
         false},
        {"no vendor", [](sim::Devices& d, sim::EntryId s, sim::PluggedDevice&) { d.removeProperty(s, "VendorID"); },
         false, false},
        {"vendor usage 0xFF00/0x17",
         [](sim::Devices& d, sim::EntryId s, sim::PluggedDevice&) {
             d.setProperty(s, "PrimaryUsagePage", Value(0xFF00));
             d.setProperty(s, "PrimaryUsage", Value(0x17));
         },
         false, false},
        {"0xFF00 without a primary usage",
         [](sim::Devices& d, sim::EntryId s, sim::PluggedDevice&) {
             // The usage page by itself does not refuse a service. With usage 0x17 beside it, as
             // in the row above, it does.
             d.setProperty(s, "PrimaryUsagePage", Value(0xFF00));
             d.removeProperty(s, "PrimaryUsage");
         },
         true, true},
        {"location 0",
         [](sim::Devices& d, sim::EntryId s, sim::PluggedDevice&) { d.setProperty(s, "LocationID", Value(0)); }, false,
         false},
        {"no location", [](sim::Devices& d, sim::EntryId s, sim::PluggedDevice&) { d.removeProperty(s, "LocationID"); },
         false, false},
        {"registry entry gone", [](sim::Devices&, sim::EntryId, sim::PluggedDevice& p) { p.unplug(); }, false, false},
        {"Magic Mouse ids",
         [](sim::Devices& d, sim::EntryId s, sim::PluggedDevice&) {
             d.setProperty(s, "VendorID", Value(0x004C));
             d.setProperty(s, "ProductID", Value(0x0269));
         },
         true, false},
    };
    auto client = eventSystem().createClient();
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Changes stay in the registry, so each row works on a mouse of its own. Earlier mice
        // remain plugged in, which is why the service is looked up by its registry ID.
        auto mouse = sim::plugUsbMouse(devices);
        ServiceClientRef service;
        for (auto& s : client->copyServices())
            if (s->registryID() == mouse.interfaces[0].eventService) service = s;
        ASSERT_TRUE(service);
        // Applied after the client was fetched, so the support tests must judge the entry as it is
        // now. The unplug row also needs this order, as its service is looked up while still
        // present.
        row.change(devices, mouse.interfaces[0].eventService, mouse);
        EXPECT_EQ(VT852isSupportedServiceClient(service.get()), row.system);
        EXPECT_EQ(QV722isSupportedServiceClient(service.get()), row.product);
    }
    EXPECT_FALSE(VT852isSupportedServiceClient(nullptr));
    EXPECT_EQ(VT852createRegistryAndReturnError(nullptr, nullptr), 8520165);
}

TEST_F(ServiceNotify, RegistryEntryBehindAClientIsHandedToTheCaller) {
    auto mouse = sim::plugUsbMouse(devices);
    auto client = eventSystem().createClient();
    auto service = client->copyServices().front();
    IOObject entry = 0;
    // Success hands over one registry handle, which the caller must release. The reference count
    // is 1 here and returns to 0 after that release.
    ASSERT_EQ(VT852createRegistryAndReturnError(service.get(), &entry), 0);
    uint64_t id = 0;
    registry().entryID(entry, &id);
    EXPECT_EQ(id, mouse.interfaces[0].eventService);
    EXPECT_EQ(devices.references(), 1);
    registry().release(entry);
    // A null output is allowed and still answers success. The count of 0 afterwards shows that the
    // handle taken during the call was given back.
    EXPECT_EQ(VT852createRegistryAndReturnError(service.get(), nullptr), 0);
    EXPECT_EQ(devices.references(), 0);
    mouse.unplug();
    // The client object outlives its device, but its entry can no longer be found. The output is
    // set to 0, so the handle released above cannot be used again by mistake.
    EXPECT_EQ(VT852createRegistryAndReturnError(service.get(), &entry), 8520176);
    EXPECT_EQ(entry, 0u);
    EXPECT_EQ(VT852getClass(service.get()), std::nullopt);
}

}  // namespace
