// A device record built from and linked to the simulated registry.

#include <gtest/gtest.h>

#include "platform/hid/registry.h"
#include "platform/platform.h"
#include "settings_fixture.h"
#include "sim/catalogue.h"
#include "sim/devices.h"
#include "sim/system.h"

using platform::Value;

namespace {

// Each handle taken through handle() is released by the test that took it. The last test depends
// on that balance, as it compares the registry's reference count with the count at its start.
class RegistryLinks : public qvtest::DeviceTest {
protected:
    platform::IOObject handle(sim::EntryId e) { return session.devices().handle(e); }
};

TEST_F(RegistryLinks, NamesFromRegistryFacts) {
    auto& devices = session.devices();
    // Only the trackpad case shows this text, in its expected name "Trackpad: MacBookPro16,1"; the
    // two USB cases take their names from the product property set on the top entry.
    session.system().facts().setModelIdentifier("MacBookPro16,1");
    auto mouse = sim::plugUsbMouse(devices);
    devices.setProperty(mouse.top, "USB Product Name", Value("Office Mouse"));
    auto receiver = sim::plugUsbMouse(
        devices, 3,
        {.vendorID = 0x046D, .productID = 0xC52B, .locationID = 0, .product = "", .locationOnInterfaces = true});
    devices.setProperty(receiver.top, "USB Product Name", Value("USB Receiver"));
    auto trackpad = sim::plugInternalTrackpad(devices);
    struct Case {
        const char* what;
        const sim::PluggedDevice* plugged;
        uint32_t mid;
        const char* transport;
        Value name;
    };
    // The receiver's expected name adds both ids in hexadecimal, so 0xC52B and 0x4082 give
    // "(PID:C52B MID:4082)". The mouse is passed a mid of 0 and gets its product name alone.
    const Case cases[] = {
        {"USB product name from a parent", &mouse, 0, "USB", Value("Office Mouse")},
        {"receiver with its ids", &receiver, 0x4082, "USB", Value("USB Receiver (PID:C52B MID:4082)")},
        {"built-in trackpad with the model name", &trackpad, 0, "SPI", Value("Trackpad: MacBookPro16,1")},
    };
    for (const Case& c : cases) {
        // A new record for each case, so a name left by one case cannot satisfy the next.
        VT802DeviceClass* d = VT814insertDevice(moc.get());
        platform::IOObject entry = handle(c.plugged->interfaces[0].pointing);
        ASSERT_TRUE(d->initWithVID(c.plugged->vendorID, c.plugged->productID, c.mid, c.transport, entry)) << c.what;
        EXPECT_EQ(d->value("registryName"), c.name) << c.what;
        platform::registry().release(entry);
    }
}

// The registry holds the resolution in 16.16 fixed point, dpi times 65536: 13107200 / 65536 = 200,
// and 800 << 16 = 52428800 stands for 800. When neither the entry nor a matching event service has
// a value, the search answers 400.
TEST_F(RegistryLinks, PointerResolutionFromTheEntryElseItsEventService) {
    auto& devices = session.devices();
    auto own = sim::plugUsbMouse(devices);         // own property 200 dpi
    auto viaService = sim::plugUsbMouse(devices);  // none; its event service 800 dpi
    auto none = sim::plugUsbMouse(devices);        // none anywhere
    // Without a location on the interfaces there is nothing to match an event service by, so this
    // mouse must end at 400 once its own property is removed.
    sim::PlugOptions usbOnly;
    usbOnly.locationOnInterfaces = false;
    auto noLocation = sim::plugUsbMouse(devices, 3, usbOnly);
    devices.setProperty(own.interfaces[0].pointing, "HIDPointerResolution", Value(13107200));
    // The entry's own value takes precedence, so it has to go before the 800 on the event service
    // can show.
    devices.removeProperty(viaService.interfaces[0].pointing, "HIDPointerResolution");
    devices.setProperty(viaService.interfaces[0].eventService, "HIDPointerResolution", Value(800 << 16));
    devices.removeProperty(none.interfaces[0].pointing, "HIDPointerResolution");
    devices.removeProperty(none.interfaces[0].eventService, "HIDPointerResolution");
    devices.removeProperty(noLocation.interfaces[0].pointing, "HIDPointerResolution");
    struct Case {
        const char* what;
        sim::EntryId entry;
        double want;
    };
    const Case cases[] = {
        {"no entry", 0, 400},
        {"the entry's own 16.16 value", own.interfaces[0].pointing, 200},
        {"the event service with the same location", viaService.interfaces[0].pointing, 800},
        {"no service has it", none.interfaces[0].pointing, 400},
        {"no location to search by", noLocation.interfaces[0].pointing, 400},
    };
    for (const Case& c : cases) {
        // Entry 0 goes to the search as it is; no handle is made for it, so none is released
        // below.
        platform::IOObject entry = c.entry ? handle(c.entry) : 0;
        EXPECT_EQ(VT802DeviceClass::searchPointerResolution(entry), c.want) << c.what;
        if (entry) platform::registry().release(entry);
    }

    // A new record writes it as text.
    platform::IOObject entry = handle(none.interfaces[0].pointing);
    ASSERT_TRUE(device->initWithVID(none.vendorID, none.productID, 0, "USB", entry));
    EXPECT_EQ(device->value("pointerResolution"), Value("400"));
    EXPECT_EQ(device->value("viewScaleX"), Value("3.0"));
    platform::registry().release(entry);
}

TEST_F(RegistryLinks, DriverPriorityAndReleaseOfEveryLink) {
    auto& devices = session.devices();
    // Counted before anything is plugged in. To reach this number again, the record must drop its
    // references in removeAllRegistries and the test must release its own four handles.
    const int start = devices.references();
    auto own = sim::plugUsbMouse(devices);
    auto foreign = sim::plugOtherMakerMouse(devices);
    // The fixture inserts the device without initWithVID, so the identity of the first mouse is
    // written by hand.
    device->setValue("vid", own.vendorID);
    device->setValue("pid", own.productID);
    device->setValue("transport", "USB");

    platform::IOObject a = handle(own.interfaces[0].pointing);
    platform::IOObject b = handle(foreign.interfaces[0].pointing);
    ASSERT_EQ(device->addRegistry(a), 0);
    const std::string first = device->driverManufacture();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(device->locationID(), own.locationID);
    // A second handle to an entry that is already linked: adding it succeeds without a new link,
    // and a lookup with it returns the handle stored first.
    platform::IOObject again = handle(own.interfaces[0].pointing);
    EXPECT_EQ(device->addRegistry(again), 0);
    EXPECT_EQ(device->registryList().size(), 1u) << "the same registry object is held once";
    EXPECT_EQ(device->containsRegistry(again), a);

    ASSERT_EQ(device->addRegistry(b), 0);
    EXPECT_TRUE(device->isOtherDriver()) << "a foreign driver always wins";
    EXPECT_EQ(device->locationID(), own.locationID) << "the first location stays";
    const std::string foreignID = device->driverManufacture();
    // The event service belongs to the first mouse and becomes the third link, after the pointing
    // entries of both mice.
    platform::IOObject service = handle(own.interfaces[0].eventService);
    ASSERT_EQ(device->addRegistry(service), 0);
    EXPECT_EQ(device->driverManufacture(), foreignID) << "an Apple or own driver after a foreign one changes nothing";

    EXPECT_EQ(device->addRegistry(0), 8020443);
    // Removal finds the link by its registry object, so the second handle removes what was added
    // through the first. Three links become two, which also shows that the refused 0 was never
    // stored.
    device->removeRegistry(again);
    EXPECT_EQ(device->registryList().size(), 2u);
    device->removeAllRegistries();
    EXPECT_TRUE(device->registryList().empty());
    // Location and manufacturer come from the links, so both return to unset when the last link
    // goes.
    EXPECT_FALSE(device->locationID());
    EXPECT_EQ(device->driverManufacture(), "");

    for (platform::IOObject h : {a, b, again, service}) platform::registry().release(h);
    EXPECT_EQ(devices.references(), start) << "every retain is matched by a release";
}

}  // namespace
