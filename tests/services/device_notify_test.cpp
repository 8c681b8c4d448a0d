// Pointing-device notifications, registry identity and the supported-device
// tests, on the simulated registry.

#include <gtest/gtest.h>

#include "platform/hid/registry.h"
#include "platform/platform.h"
#include "services/device_notify.h"
#include "services/errors.h"
#include "sim/catalogue.h"
#include "sim/devices.h"
#include "sim/runtime.h"
#include "sim/session.h"

using namespace platform;

namespace {

// Drains both iterators the way the engine does, recording entry ids.
class Observer : public VT822PointingObserver {
public:
    // Filled in through the pointer given to VT822installPointingNotify. pointingNotify already
    // reads it while that call is still running, because devices present at the start are reported
    // before install returns, so install has to store it before its first notification.
    VT822NotifyInfoRef info;
    std::vector<uint64_t> attached, detached;
    bool drain = true;
    int calls = 0;

    void pointingNotify() override {
        ++calls;
        if (!drain) return;
        take(info->firstMatch, attached);
        take(info->termination, detached);
    }

private:
    // Keeps ids rather than objects, so the recorded lists hold no references. Reading until
    // iteratorNext gives 0 is also what arms an IOKit notification iterator for its next report.
    static void take(IOObject it, std::vector<uint64_t>& into) {
        while (IOObject e = registry().iteratorNext(it)) {
            uint64_t id = 0;
            registry().entryID(e, &id);
            into.push_back(id);
            // iteratorNext hands over a reference; without this release devices.references() would
            // stay above its starting value.
            registry().release(e);
        }
    }
};

class DeviceNotify : public ::testing::Test {
protected:
    // The error buffer outlives a single test, so it is emptied first; otherwise entry 0 could
    // hold a code from an earlier one.
    void SetUp() override { VT810errorBuf(true); }
    // A handle released at the end of the test.
    IOObject entry(sim::EntryId id) {
        IOObject h = devices.handle(id);
        held.push_back(h);
        return h;
    }
    // googletest runs this before the fixture's members are destroyed, so the session still exists
    // when the handles go back.
    void TearDown() override {
        for (IOObject h : held) registry().release(h);
    }
    sim::Session session;
    sim::Devices& devices = session.devices();
    std::vector<IOObject> held;
};

TEST_F(DeviceNotify, ReportsPresentDevicesAtInstallThenFollowsArrivalsAndDepartures) {
    auto a = sim::plugUsbMouse(devices);
    auto b = sim::plugMultiInterfaceMouse(devices);  // two pointing entries, one keyboard
    // Taken after both mice are plugged in but before the install, so the equal count at the end
    // shows that install, draining and removal left no reference behind.
    const int start = devices.references();
    Observer o;
    ASSERT_EQ(VT822installPointingNotify(&o, &o.info), 0);
    // runPending has not been called yet: the install itself delivers the devices already there,
    // in plug order. The second mouse adds two of its three interfaces, since the keyboard one is
    // no pointing entry.
    EXPECT_EQ(o.attached,
              (std::vector<uint64_t>{a.interfaces[0].pointing, b.interfaces[0].pointing, b.interfaces[1].pointing}));
    auto c = sim::plugTrackball(devices);
    EXPECT_EQ(o.attached.size(), 3u);  // only on the main loop
    session.runtime().runPending();
    ASSERT_EQ(o.attached.size(), 4u);
    EXPECT_EQ(o.attached.back(), c.interfaces[0].pointing);
    b.unplug();
    session.runtime().runPending();
    EXPECT_EQ(o.detached, (std::vector<uint64_t>{b.interfaces[0].pointing, b.interfaces[1].pointing}));

    VT822removePointingNotify(o.info);
    const int calls = o.calls;
    sim::plugTrackball(devices);
    a.unplug();
    session.runtime().runPending();
    EXPECT_EQ(o.calls, calls);
    EXPECT_EQ(devices.references(), start);
}

TEST_F(DeviceNotify, AnObserverThatStopsDrainingHearsNoMore) {
    Observer o;
    ASSERT_EQ(VT822installPointingNotify(&o, &o.info), 0);
    // Draining stops only after the install, whose own notification has armed the iterators. The
    // next arrival is therefore still reported, giving 2 calls: one from the install, one from the
    // plug. The two later mice add none, because the unread iterator was not armed again.
    o.drain = false;
    sim::plugUsbMouse(devices);
    session.runtime().runPending();
    EXPECT_EQ(o.calls, 2);
    sim::plugUsbMouse(devices);
    sim::plugUsbMouse(devices);
    session.runtime().runPending();
    EXPECT_EQ(o.calls, 2);
    VT822removePointingNotify(o.info);
}

TEST_F(DeviceNotify, InstallRefusesMissingArguments) {
    Observer o;
    EXPECT_EQ(VT822installPointingNotify(nullptr, &o.info), 8220029);
    EXPECT_EQ(VT822installPointingNotify(&o, nullptr), 8220029);
    EXPECT_FALSE(VT822createNotifyInfo(&o, 1, 0, 1));
    VT822removePointingNotify(nullptr);
}

TEST_F(DeviceNotify, InterfacesOfOneDeviceShareItsIdentity) {
    auto m = sim::plugMultiInterfaceMouse(devices);
    for (size_t i = 0; i < 2; ++i) {
        uint32_t vendor = 0, product = 0;
        std::optional<std::string> transport;
        std::optional<uint32_t> location;
        ASSERT_EQ(VT822registryDeviceID(entry(m.interfaces[i].pointing), &vendor, &product, &transport, &location), 0);
        EXPECT_EQ(vendor, m.vendorID);
        EXPECT_EQ(product, m.productID);
        EXPECT_EQ(transport, "USB");
        EXPECT_EQ(location, m.locationID);
    }
    // Starts at 7 so that the 0 afterwards proves the output is cleared even when the lookup
    // fails, here for entry 0. Outputs that are not wanted may be null.
    uint32_t vendor = 7;
    EXPECT_EQ(VT822registryDeviceID(0, &vendor, nullptr, nullptr, nullptr), 8220676);
    EXPECT_EQ(vendor, 0u);
}

TEST_F(DeviceNotify, LocationIDIsSearchedOnTheEntryAboveAndBelow) {
    sim::PlugOptions onlyOnUsb;
    // Keeps the property off the interfaces, so a search from the pointing entry has to climb to
    // the USB device.
    onlyOnUsb.locationOnInterfaces = false;
    auto usb = sim::plugUsbMouse(devices, 3, onlyOnUsb);  // "locationID" on the USB device only
    EXPECT_EQ(VT822searchLocationID(entry(usb.interfaces[0].pointing)), usb.locationID);

    auto below = sim::plugUsbMouse(devices, 3, onlyOnUsb);
    // The only value left now sits on the pointing entry while the search starts at the HID
    // device, so it has to go down. Here the key is spelled "LocationID"; both spellings are
    // accepted.
    devices.removeProperty(below.top, "locationID");
    devices.setProperty(below.interfaces[0].pointing, "LocationID", Value(0x1234u));
    EXPECT_EQ(VT822searchLocationID(entry(below.interfaces[0].hidDevice)), 0x1234u);

    // Zero in both spellings on all four entries counts as no location. An ordinary USB mouse
    // passes the supported test, so the second check ties support to having a location.
    auto zero = sim::plugUsbMouse(devices);
    for (auto id :
         {zero.top, zero.interfaces[0].hidDevice, zero.interfaces[0].eventService, zero.interfaces[0].pointing}) {
        devices.setProperty(id, "LocationID", Value(0));
        devices.setProperty(id, "locationID", Value(0));
    }
    EXPECT_EQ(VT822searchLocationID(entry(zero.interfaces[0].pointing)), std::nullopt);
    EXPECT_FALSE(VT822isSupportedPointingRegistry(entry(zero.interfaces[0].pointing)));

    // This entry gave a location earlier in the test, so the empty answer comes from the failing
    // iterator alone.
    devices.failIterators(kIOReturnNoMemory);
    EXPECT_EQ(VT822searchLocationID(entry(usb.interfaces[0].pointing)), std::nullopt);
    devices.failIterators(kIOReturnSuccess);
    EXPECT_EQ(VT810errorBuf(false)[0], "822.0516");
}

TEST_F(DeviceNotify, AppleDevicesByVendorAndProduct) {
    // A product id counts only with the right vendor: 0x0269 is a mouse under 0x004C and 0x05AC
    // but nothing under 0x046D, and 0x030D is one under 0x05AC but not under 0x004C. In these rows
    // trackpad is true when magicTrackpad or internal is, and gesture when magicMouse or trackpad
    // is.
    struct Row {
        uint32_t vendor, product;
        bool magicMouse, magicTrackpad, internal, trackpad, gesture;
    } rows[] = {
        {0x004C, 0x0269, true, false, false, false, true},   {0x05AC, 0x030D, true, false, false, false, true},
        {0x05AC, 0x0269, true, false, false, false, true},   {0x004C, 0x0265, false, true, false, true, true},
        {0x05AC, 0x030E, false, true, false, true, true},    {0x05AC, 0x0265, false, true, false, true, true},
        {0x05AC, 0x0300, false, false, true, true, true},    {0x05AC, 0x0262, false, false, true, true, true},
        {0x05AC, 0x0301, false, false, false, false, false}, {0x05AC, 0x0304, false, false, false, false, false},
        {0x004C, 0x0262, false, false, false, false, false}, {0x004C, 0x030D, false, false, false, false, false},
        {0x046D, 0x0269, false, false, false, false, false},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.vendor << "/" << r.product);
        EXPECT_EQ(VT822isMagicMouse(r.vendor, r.product), r.magicMouse);
        EXPECT_EQ(VT822isMagicTrackpad(r.vendor, r.product), r.magicTrackpad);
        EXPECT_EQ(VT822isAppleInternalTrackpad(r.vendor, r.product), r.internal);
        EXPECT_EQ(VT822isAppleTrackpad(r.vendor, r.product), r.trackpad);
        EXPECT_EQ(VT822isAppleGestureDevice(r.vendor, r.product), r.gesture);
    }
}

TEST_F(DeviceNotify, SupportedPointingEntries) {
    // Vendor 0x05AC alone must not make a mouse a gesture device: product 0x0304 belongs to none
    // of the groups tested above, so both checks accept it.
    auto appleMouse = [&] {
        sim::PlugOptions o;
        o.vendorID = 0x05AC;
        o.productID = 0x0304;
        return sim::plugUsbMouse(devices, 3, o);
    };
    // Replaces the usage pairs with a single one, so the answer hangs on it: usage 1 or 2 on page
    // 1 passes, usage 6 does not.
    auto pairsOnly = [&](uint32_t page, uint32_t usage) {
        auto m = sim::plugUsbMouse(devices);
        devices.setProperty(m.interfaces[0].pointing, "DeviceUsagePairs",
                            Array{Dictionary{{"DeviceUsagePage", Value(page)}, {"DeviceUsage", Value(usage)}}});
        return m;
    };
    auto vendorZero = [&] {
        sim::PlugOptions o;
        o.vendorID = 0;
        auto m = sim::plugUsbMouse(devices, 3, o);
        for (auto id : {m.interfaces[0].hidDevice, m.interfaces[0].eventService})
            devices.setProperty(id, "VendorID", Value(0));
        return m;
    };
    struct Row {
        const char* name;
        sim::PluggedDevice device;
        // system is the answer expected from VT822isSupportedPointingRegistry, product the one
        // from QV722isSupportedPointingRegistry. They differ for the gesture devices and the
        // legacy driver, which only the first accepts.
        bool system, product;
    } rows[] = {
        {"USB mouse", sim::plugUsbMouse(devices), true, true},
        {"Bluetooth mouse", sim::plugBluetoothMouse(devices), true, true},
        {"trackball", sim::plugTrackball(devices), true, true},
        {"Apple USB mouse", appleMouse(), true, true},
        {"Magic Mouse 004C", sim::plugMagicMouse(devices, 0x004C), true, false},
        {"Magic Mouse 05AC", sim::plugMagicMouse(devices, 0x05AC), true, false},
        {"Magic Trackpad", sim::plugMagicTrackpad(devices, 0x05AC), true, false},
        {"built-in trackpad", sim::plugInternalTrackpad(devices), true, false},
        {"legacy driver", sim::plugLegacyDriverMouse(devices), true, false},
        {"pointer pair", pairsOnly(1, 1), true, true},
        {"mouse pair", pairsOnly(1, 2), true, true},
        {"only a keyboard pair", pairsOnly(1, 6), false, false},
        {"vendor 0", vendorZero(), false, false},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        IOObject e = entry(r.device.interfaces[0].pointing);
        EXPECT_EQ(VT822isSupportedPointingRegistry(e), r.system);
        EXPECT_EQ(QV722isSupportedPointingRegistry(e), r.product);
    }
    auto multi = sim::plugMultiInterfaceMouse(devices);
    EXPECT_FALSE(VT822isSupportedPointingRegistry(entry(multi.interfaces[2].pointing)));  // keyboard entry
    EXPECT_FALSE(VT822isSupportedPointingRegistry(0));
    EXPECT_FALSE(QV722isSupportedPointingRegistry(0));
    // Index 8 is the "legacy driver" row; a row added before it would move this check to another
    // device.
    EXPECT_TRUE(VT822isQuorvelDriver(entry(rows[8].device.interfaces[0].pointing)));
}

TEST_F(DeviceNotify, DriverIdentificationPrefersAnotherMaker) {
    auto other = sim::plugOtherMakerMouse(devices, "com.example.driver.Pointer");
    // The starting entry now carries the own driver's id, yet the other maker's id elsewhere in
    // the tree has to win, so the search cannot stop at its first hit.
    devices.setProperty(other.interfaces[0].pointing, "CFBundleIdentifier", Value("vantorel.driver.Quorvel"));
    EXPECT_EQ(VT822searchDriverID(entry(other.interfaces[0].pointing)), "com.example.driver.Pointer");
    // Found below the entry too.
    EXPECT_EQ(VT822searchDriverID(entry(other.top)), "com.example.driver.Pointer");

    auto own = sim::plugLegacyDriverMouse(devices);
    EXPECT_EQ(VT822searchDriverID(entry(own.interfaces[0].pointing)), "vantorel.driver.Quorvel");
    auto plain = sim::plugUsbMouse(devices);
    EXPECT_EQ(VT822searchDriverID(entry(plain.interfaces[0].pointing)), "com.apple");
    // A failed search gives nullopt, which callers can tell apart from the "com.apple" of a device
    // without a special driver.
    devices.failIterators(kIOReturnNoMemory);
    EXPECT_EQ(VT822searchDriverID(entry(plain.interfaces[0].pointing)), std::nullopt);
    devices.failIterators(kIOReturnSuccess);
}

TEST_F(DeviceNotify, RelatedEntriesAreFoundAboveAndBelowAndRetained) {
    auto m = sim::plugUsbMouse(devices);
    const int start = devices.references();
    // The searches return a retained entry that the caller must release. Doing it here is what
    // lets the final count come back to start.
    auto check = [&](IOObject found, sim::EntryId want) {
        ASSERT_NE(found, 0u);
        uint64_t id = 0;
        registry().entryID(found, &id);
        EXPECT_EQ(id, want);
        registry().release(found);
    };
    // Taken directly rather than through entry(), which releases only in TearDown, after the
    // reference count has been compared.
    IOObject pointing = devices.handle(m.interfaces[0].pointing);
    IOObject top = devices.handle(m.top);
    check(VT822createParentRegistry(pointing, "IOHIDDevice"), m.interfaces[0].hidDevice);
    // From the top device the HID device lies below, so despite its name the function searches
    // down as well as up. The next line shows that the starting entry itself can be the match.
    check(VT822createParentRegistry(top, "IOHIDDevice"), m.interfaces[0].hidDevice);
    check(VT822createParentRegistry(pointing, "IOHIPointing"), m.interfaces[0].pointing);
    check(VT822createEventServiceRegistry(pointing), m.interfaces[0].eventService);
    check(VT822createEventServiceRegistry(top), m.interfaces[0].eventService);
    EXPECT_EQ(VT822createParentRegistry(pointing, "IOBluetoothDevice"), 0u);
    EXPECT_EQ(VT822createParentRegistry(0, "IOHIDDevice"), 0u);
    EXPECT_EQ(VT810errorBuf(false)[0], "822.0254");
    registry().release(pointing);
    registry().release(top);
    EXPECT_EQ(devices.references(), start);
}

TEST_F(DeviceNotify, SetReportIsUnavailableOnlyUnderExclusiveAccess) {
    auto m = sim::plugUsbMouse(devices);
    auto device = registry().createHidDevice(entry(m.interfaces[0].hidDevice));
    ASSERT_EQ(device->open(0), kIOReturnSuccess);
    // No device at all counts as available. The later steps change one condition at a time, and a
    // missing responder, a success and a general error all still answer true; only another holder
    // turns the answer to false.
    EXPECT_TRUE(VT822isSetReortAvailable(nullptr));
    EXPECT_TRUE(VT822isSetReortAvailable(device.get()));  // get report unsupported
    m.hid().setResponder(
        [](sim::HidInterface&, const sim::HidRequest&, std::vector<uint8_t>&) { return kIOReturnSuccess; });
    EXPECT_TRUE(VT822isSetReortAvailable(device.get()));
    m.hid().setResponder(
        [](sim::HidInterface&, const sim::HidRequest&, std::vector<uint8_t>&) { return kIOReturnError; });
    EXPECT_TRUE(VT822isSetReortAvailable(device.get()));
    m.hid().setHeldExclusively(true);
    EXPECT_FALSE(VT822isSetReortAvailable(device.get()));
}

TEST_F(DeviceNotify, ReceiverDeviceGetsItsModelIDAndIndex) {
    // The pair gives index 2 and model 0x4082, the values expected back below. The query starts at
    // the pointing entry of interface 0, while the receiver is asked through the one reached as
    // r.hid(2).
    auto r = sim::plugLogitechReceiver(devices, {{2, 0x4082}});
    IOObject pointing = entry(r.interfaces[0].pointing);
    uint32_t vendor = 0, model = 0, index = 0;
    std::optional<uint32_t> location;
    std::shared_ptr<HidDevice> command;
    ASSERT_EQ(VT822registryInfo(pointing, &vendor, nullptr, &model, nullptr, &location, &index, &command), 0);
    EXPECT_EQ(vendor, 0x046Du);
    EXPECT_EQ(model, 0x4082u);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(location, r.locationID);
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->conformsTo(0xFF00, 0x01));
    // Without the model, index or device wanted, the receiver is not asked.
    r.hid(2).clearRequests();
    ASSERT_EQ(VT822registryInfo(pointing, &vendor, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(r.hid(2).requests().empty());
    // A receiver held by another process: its status goes up unchanged.
    r.hid(2).setOpenResult(kIOReturnExclusiveAccess);
    EXPECT_EQ(VT822registryInfo(pointing, &vendor, nullptr, &model, nullptr, nullptr, &index, nullptr),
              kIOReturnExclusiveAccess);
    // model held 0x4082 from the first lookup, so 0 shows that a failed call clears it instead of
    // leaving the old value.
    EXPECT_EQ(model, 0u);
    EXPECT_EQ(VT810errorBuf(false)[0], "822.0653");
}

}  // namespace
