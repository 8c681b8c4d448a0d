// The simulated device world: the rules product code relies on (handles and
// references, notification arming, HID devices and queues, event-system
// callbacks, the HID system), checked on the catalogue's devices.

#include <gtest/gtest.h>

#include "platform/hid/event_system.h"
#include "platform/hid/hid_system.h"
#include "platform/platform.h"
#include "sim/catalogue.h"
#include "sim/descriptors.h"
#include "sim/devices.h"
#include "sim/runtime.h"
#include "sim/session.h"

using namespace platform;

namespace {

// Tests change the world through devices and look at it through reg, the platform interface
// product code uses. The registry is taken after the session is built, so that the session already
// exists at that point.
class DevicesWorld : public ::testing::Test {
protected:
    sim::Session session;
    sim::Devices& devices = session.devices();
    Registry& reg = platform::registry();
};

TEST_F(DevicesWorld, HandlesOfOneEntryDifferButCompareEqualAndAreCounted) {
    auto mouse = sim::plugUsbMouse(devices);
    // Taken after plugging in, so the comparison at the end measures the handles this test
    // obtains.
    const int before = devices.references();
    IOObject a = devices.handle(mouse.interfaces[0].pointing);
    IOObject b = reg.getMatchingService(serviceMatching("IOHIPointing"));
    ASSERT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(reg.isEqualTo(a, b));
    IOObject parent = 0;
    ASSERT_EQ(reg.parentEntry(a, &parent), kIOReturnSuccess);
    EXPECT_FALSE(reg.isEqualTo(a, parent));
    EXPECT_TRUE(reg.conformsTo(parent, "IOHIDEventService"));
    // Counts a and b alone; the parent handle is a reference to a different entry.
    EXPECT_EQ(devices.references(mouse.interfaces[0].pointing), 2);
    // The retain needs a release of its own, so a is released twice before it is gone. The last
    // check then finds the handle unknown.
    reg.retain(a);
    reg.release(a);
    reg.release(a);
    reg.release(b);
    reg.release(parent);
    EXPECT_EQ(devices.references(), before);
    EXPECT_EQ(reg.release(a), kIOReturnBadArgument);
}

TEST_F(DevicesWorld, WalksAndPropertySearchFollowTheServicePlane) {
    sim::PlugOptions o;
    // Leaves the location on the top device, so a search from the pointing service has to climb
    // several levels to find it.
    o.locationOnInterfaces = false;
    auto mouse = sim::plugUsbMouse(devices, 3, o);
    IOObject pointing = devices.handle(mouse.interfaces[0].pointing);
    auto up = reg.searchProperty(pointing, "locationID", kIORegistryIterateParents | kIORegistryIterateRecursively);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->integer(), int64_t(mouse.locationID));
    // Without the recursive flag the search stops at the direct parent, which does not carry the
    // property.
    EXPECT_FALSE(reg.searchProperty(pointing, "locationID", kIORegistryIterateParents));  // parent only
    IOObject top = devices.handle(mouse.top);
    IOObject it = 0;
    ASSERT_EQ(reg.createIterator(top, kIORegistryIterateRecursively, &it), kIOReturnSuccess);
    std::vector<std::string> classes;
    // The iterator leaves out the entry it started from: the list begins with the interface, not
    // the device. Each entry it hands out is a reference of its own and must be released.
    while (IOObject e = reg.iteratorNext(it)) {
        classes.push_back(*reg.className(e));
        reg.release(e);
    }
    EXPECT_EQ(classes, (std::vector<std::string>{"IOUSBHostInterface", "IOUSBHostHIDDevice", "IOHIDEventDriver",
                                                 "IOHIDPointing"}));
    devices.failIterators(kIOReturnNoMemory);
    IOObject failed = 0;
    EXPECT_EQ(reg.createIterator(top, 0, &failed), kIOReturnNoMemory);
    // Setting success ends the injected failure.
    devices.failIterators(kIOReturnSuccess);
    // The iterator is counted like any other object, so the total reaches 0 only when it is
    // released too.
    for (IOObject o2 : {pointing, top, it}) reg.release(o2);
    EXPECT_EQ(devices.references(), 0);
}

TEST_F(DevicesWorld, NotificationFiresOnlyOnceItsIteratorWasDrained) {
    sim::plugUsbMouse(devices);
    Registry& r = reg;
    NotificationPort port = r.createNotificationPort();
    ASSERT_EQ(r.scheduleNotificationPort(port), kIOReturnSuccess);
    int calls = 0;
    IOObject first = 0;
    ASSERT_EQ(r.addMatchingNotification(
                  port, kIOFirstMatchNotification, serviceMatching("IOHIPointing"), [&](IOObject) { ++calls; }, &first),
              kIOReturnSuccess);
    // Not armed yet: a new device does not call back, but joins the iterator.
    sim::plugTrackball(devices);
    session.runtime().runPending();
    EXPECT_EQ(calls, 0);
    int present = 0;
    // Reading up to the null entry is what arms the notification; stopping early would leave it
    // unarmed. The two entries are the mouse present at registration and the trackball plugged in
    // afterwards.
    while (IOObject e = r.iteratorNext(first)) {
        ++present;
        r.release(e);
    }
    EXPECT_EQ(present, 2);
    // Armed: one call for the next device, then none until drained again.
    auto third = sim::plugBluetoothMouse(devices);
    // Two devices arrive before the loop runs, and the iterator is not drained between them, so
    // one call covers both.
    sim::plugUsbMouse(devices);
    session.runtime().runPending();
    EXPECT_EQ(calls, 1);
    third.unplug();  // not a first-match event
    session.runtime().runPending();
    EXPECT_EQ(calls, 1);
    r.release(first);
    r.unscheduleNotificationPort(port);
    r.destroyNotificationPort(port);
    // The later arrivals were never read from the iterator, yet no reference may remain once it is
    // released.
    EXPECT_EQ(devices.references(), 0);
}

TEST_F(DevicesWorld, ElementsComeFromTheDescriptor) {
    auto mouse = sim::plugUsbMouse(devices, 5);
    auto elements = mouse.hid().elements();
    auto count = [&](uint32_t page, uint32_t usage) {
        return std::count_if(elements.begin(), elements.end(),
                             [&](const HidElement& e) { return e.usagePage == page && e.usage == usage; });
    };
    // Usage page 9 is the button page, where the usage is the button number.
    for (uint32_t button = 1; button <= 5; ++button) EXPECT_EQ(count(9, button), 1) << button;
    // Usage 0x30 on page 1 is X; usage 0x238 on page 0x0C is horizontal panning.
    EXPECT_EQ(count(1, 0x30), 1);
    EXPECT_EQ(count(0x0C, 0x238), 1);
    for (auto& e : elements) EXPECT_EQ(e.reportID, 1u);

    auto receiver = sim::plugLogitechReceiver(devices);
    IOObject service = devices.handle(receiver.interfaces[2].hidDevice);
    auto device = reg.createHidDevice(service);
    // An element must agree with every key. Report 16 (0x10) carries six 8-bit values, described
    // as one array element, so a single match is expected and not six.
    const Dictionary wanted{{"ReportID", Value(16)}, {"ReportCount", Value(6)}, {"Type", Value(2)}};
    auto found = device->copyMatchingElements(&wanted);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front()->reportSize, 8u);
    EXPECT_TRUE(found->front()->isArray);
    reg.release(service);
}

TEST_F(DevicesWorld, InputReportsReachOpenScheduledDevicesOnTheMainLoop) {
    auto mouse = sim::plugUsbMouse(devices, 5);
    IOObject service = devices.handle(mouse.interfaces[0].hidDevice);
    auto device = reg.createHidDevice(service);
    // The device keeps the service for itself, so the caller's handle can go at once.
    reg.release(service);
    uint8_t buffer[32] = {};
    std::vector<std::vector<uint8_t>> got;
    std::vector<uint64_t> stamps;
    device->registerInputReportCallback(
        buffer, sizeof buffer,
        [&](IOReturn, HidDevice&, uint32_t, uint32_t id, const uint8_t* r, size_t n, uint64_t ts) {
            // Reports arrive in the registered buffer, which is used again for the next one, so
            // the bytes are copied before returning.
            EXPECT_EQ(r, buffer);
            EXPECT_EQ(id, 1u);
            got.emplace_back(r, r + n);
            stamps.push_back(ts);
        });
    mouse.sendPointer({.buttons = 1, .dx = 3});  // closed: nothing
    ASSERT_EQ(device->open(kIOHIDOptionsTypeNone), kIOReturnSuccess);
    mouse.sendPointer({.buttons = 1, .dx = 3});  // open, not scheduled: nothing
    // Delivery needs the device open and scheduled; the two earlier sends each lack a condition
    // and are lost, not held back for later.
    device->scheduleWithRunLoop();
    mouse.sendPointer({.buttons = 0x5, .dx = -2, .dy = 300, .wheel = 1, .pan = -1}, 777);
    EXPECT_TRUE(got.empty());  // only on the main loop
    session.runtime().runPending();
    ASSERT_EQ(got.size(), 1u);
    // id, buttons 1 and 3, X -2, Y 300, wheel 1, pan -1.
    EXPECT_EQ(got[0], (std::vector<uint8_t>{0x01, 0x05, 0xFE, 0xFF, 0x2C, 0x01, 0x01, 0xFF}));
    EXPECT_EQ(stamps[0], 777u);
    // Element values follow the last report.
    const Dictionary y{{"UsagePage", Value(1)}, {"Usage", Value(0x31)}};
    auto elements = device->copyMatchingElements(&y);
    HidValue v;
    ASSERT_EQ(device->getValue(elements->front(), &v), kIOReturnSuccess);
    EXPECT_EQ(v.integerValue, 300);
    // A report sent before close but delivered after it is dropped.
    mouse.sendPointer({.dx = 1});
    // Closed before the loop runs, while the report is still waiting.
    device->close(kIOHIDOptionsTypeNone);
    session.runtime().runPending();
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(DevicesWorld, OpenAnswersExclusiveAccessAsTheTestDecides) {
    auto mouse = sim::plugUsbMouse(devices);
    IOObject service = devices.handle(mouse.interfaces[0].hidDevice);
    auto a = reg.createHidDevice(service);
    auto b = reg.createHidDevice(service);
    reg.release(service);
    EXPECT_NE(a, b);
    // Forces the answer to open, as if another process held the device; setting success hands the
    // decision back to the simulated rules.
    mouse.hid().setOpenResult(kIOReturnExclusiveAccess);
    EXPECT_EQ(a->open(0), kIOReturnExclusiveAccess);
    mouse.hid().setOpenResult(kIOReturnSuccess);
    ASSERT_EQ(a->open(kIOHIDOptionsTypeSeizeDevice), kIOReturnSuccess);
    // This refusal comes from the seizure by a, not from a forced result, and ends when a closes.
    EXPECT_EQ(b->open(0), kIOReturnExclusiveAccess);
    a->close(0);
    EXPECT_EQ(b->open(0), kIOReturnSuccess);
    // An open device can still be refused when it sends a report, so success from open does not
    // promise that later calls succeed.
    mouse.hid().setHeldExclusively(true);
    uint8_t r[] = {0};
    EXPECT_EQ(b->setReport(kIOHIDReportTypeOutput, 0, r, 1), kIOReturnExclusiveAccess);
    // Only b is open at this point.
    EXPECT_EQ(mouse.hid().openDevices(), 1);
    mouse.unplug();
    EXPECT_EQ(a->open(0), kIOReturnNoDevice);
    // Device objects hold references of their own and must go before the count can reach 0.
    a.reset();
    b.reset();
    EXPECT_EQ(devices.references(), 0);
}

TEST_F(DevicesWorld, FullQueueKeepsItsOldestValues) {
    auto receiver = sim::plugLogitechReceiver(devices, {});
    IOObject service = devices.handle(receiver.interfaces[2].hidDevice);
    auto device = reg.createHidDevice(service);
    reg.release(service);
    const Dictionary wanted{{"ReportID", Value(16)}, {"Type", Value(2)}};
    auto element = device->copyMatchingElements(&wanted)->front();
    // Room for three values. Five are sent while the queue runs, 2 to 6, so 5 and 6 find it full
    // and are dropped instead of pushing out the older ones.
    auto queue = device->createQueue(3);
    queue->addElement(element);
    ASSERT_EQ(device->open(0), kIOReturnSuccess);
    auto send = [&](uint8_t n) {
        // The report ID followed by six data bytes. The element's value holds the six without the
        // ID, so its first byte is n.
        const uint8_t report[] = {0x10, n, 0, 0, 0, 0, 0};
        receiver.hid(2).sendInputReport(report);
    };
    send(1);  // before start: lost
    queue->start();
    for (uint8_t n = 2; n <= 6; ++n) send(n);
    queue->stop();
    // Stopping ends collection but keeps what was queued; the values are read afterwards.
    send(7);
    std::vector<uint8_t> firstBytes;
    while (auto v = queue->copyNextValue()) {
        EXPECT_EQ(v->bytes.size(), 6u);
        firstBytes.push_back(v->bytes[0]);
    }
    EXPECT_EQ(firstBytes, (std::vector<uint8_t>{2, 3, 4}));
}

TEST_F(DevicesWorld, EventSystemClientFollowsMatchingServices) {
    sim::plugUsbMouse(devices);
    sim::plugLogitechReceiver(devices);  // mouse, keyboard, vendor: one pointer service
    auto client = platform::eventSystem().createClient();
    // Page 1, usage 2 is a mouse. The receiver has three interfaces but only one of them matches,
    // which with the plain mouse makes two services.
    client->setMatching(Array{Dictionary{{"DeviceUsagePage", Value(1)}, {"DeviceUsage", Value(2)}}});
    EXPECT_EQ(client->copyServices().size(), 2u);
    std::vector<ServiceClientRef> added, removed;
    client->registerDeviceMatchingCallback([&](const ServiceClientRef& s) {
        added.push_back(s);
        // Removal is watched per service, so the callback is attached as each service arrives.
        s->registerRemovalCallback([&](const ServiceClientRef& gone) { removed.push_back(gone); });
    });
    auto ball = sim::plugTrackball(devices);
    session.runtime().runPending();
    EXPECT_TRUE(added.empty());  // not scheduled
    // Scheduling does not make up for the trackball plugged in before it; only the second one is
    // reported.
    client->scheduleWithRunLoop();
    auto ball2 = sim::plugTrackball(devices);
    session.runtime().runPending();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->copyProperty("LocationID")->integer(), int64_t(ball2.locationID));
    ball2.unplug();
    // Unplugging again has no effect, so one removal is reported.
    ball2.unplug();
    session.runtime().runPending();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], added[0]);
    // Writes reach the service's entry unless the test makes them fail.
    auto service = client->copyServices().front();
    // The resolution is in 16.16 fixed point: 800 is stored as 800 * 65536 = 52428800.
    EXPECT_TRUE(service->setProperty("HIDPointerResolution", Value(800 << 16)));
    devices.failPropertyWrites(service->registryID(), kIOReturnNotPermitted);
    EXPECT_FALSE(service->setProperty("HIDPointerResolution", Value(1)));
    // The refused write leaves the earlier value in place.
    EXPECT_EQ(devices.property(service->registryID(), "HIDPointerResolution")->integer(), 800 << 16);
    // A released client hears nothing more.
    client->registerDeviceMatchingCallback([&](const ServiceClientRef&) { FAIL() << "released client called"; });
    // Plugged in while the client exists, so its callback may already be waiting when the client
    // is released; the loop must then skip it.
    sim::plugTrackball(devices);
    client.reset();
    session.runtime().runPending();
    EXPECT_EQ(devices.eventSystemClients(), 0);
}

TEST_F(DevicesWorld, EventSystemPropertyChangesAreReported) {
    auto client = platform::eventSystem().createClient();
    std::vector<std::string> seen;
    client->registerPropertyChangedCallback("HIDMouseAcceleration",
                                            [&](const std::string& key, const Value&) { seen.push_back(key); });
    client->scheduleWithRunLoop();
    devices.setEventSystemProperty("HIDMouseAcceleration", Value(1.5));
    devices.setEventSystemProperty("Other", Value(1));
    session.runtime().runPending();
    // The change to "Other" is left out, since the callback is registered for one key.
    EXPECT_EQ(seen, std::vector<std::string>{"HIDMouseAcceleration"});
    EXPECT_EQ(client->copyProperty("HIDMouseAcceleration")->real(), 1.5);
}

TEST_F(DevicesWorld, HidSystemKeepsSixteenSixteenValuesAndRecordsPosts) {
    HidSystem& hs = platform::hidSystem();
    HidSystemHandle h = hs.open();
    ASSERT_NE(h, 0u);
    double v = 0;
    ASSERT_EQ(hs.getAccelerationWithKey(h, "HIDMouseAcceleration", &v), kIOReturnSuccess);
    EXPECT_EQ(v, 0.6875);
    ASSERT_EQ(hs.setAccelerationWithKey(h, "HIDMouseAcceleration", 0.1), kIOReturnSuccess);
    hs.getAccelerationWithKey(h, "HIDMouseAcceleration", &v);
    // 0.1 * 65536 is 6553.6, kept as the nearest whole number, 6554. Reading back gives about
    // 0.100006, so product code must not expect the exact value it wrote.
    EXPECT_EQ(v, 6554 / 65536.0);
    EXPECT_EQ(hs.getAccelerationWithKey(h, "NoSuchType", &v), kIOReturnNotFound);
    // The key exists and was read a moment ago, so this error is told apart from the not-found
    // answer for an unknown one.
    devices.failSystemAcceleration("HIDMouseAcceleration", kIOReturnError);
    EXPECT_EQ(hs.getAccelerationWithKey(h, "HIDMouseAcceleration", &v), kIOReturnError);
    devices.setKeyRepeat(0.25, 0.03);
    EXPECT_EQ(hs.keyRepeatThreshold(h), 0.25);
    HidSystemEvent e;
    e.type = kNXKeyDown;
    e.keyCode = kNXPowerKeyCode;
    EXPECT_EQ(hs.postEvent(h, e), kIOReturnSuccess);
    ASSERT_EQ(devices.postedEvents().size(), 1u);
    EXPECT_EQ(devices.postedEvents()[0].keyCode, 0x7F);
    devices.failHidSystemOpen(true);
    // open reports failure as a zero handle and has no status to look at.
    EXPECT_EQ(hs.open(), 0u);
}

TEST_F(DevicesWorld, UsbRequestsAreRecordedAndAnswered) {
    auto mouse = sim::plugUsbMouse(devices);
    // The request number decides the answer: 0x09 is refused, and others succeed with three bytes
    // of data.
    devices.setUsbResponder(mouse.top, [](const sim::UsbRequest& r, std::vector<uint8_t>& answer) {
        if (r.bRequest == 0x09) return kIOReturnNotPermitted;
        answer = {1, 2, 3};
        return kIOReturnSuccess;
    });
    IOObject top = devices.handle(mouse.top);
    auto usb = reg.createUsbDevice(top);
    reg.release(top);
    ASSERT_TRUE(usb);
    // The top bit of the request type gives the direction: 0x40 goes to the device and 0xC0 comes
    // from it. This request has no data stage, so the responder's bytes go nowhere.
    UsbDevRequest out{.bmRequestType = 0x40, .bRequest = 0x02, .wValue = 0x0102, .wIndex = 0x0304};
    EXPECT_EQ(usb->deviceRequest(out), kIOReturnSuccess);
    uint8_t buf[8] = {};
    UsbDevRequest in{.bmRequestType = 0xC0, .bRequest = 0x01, .wLength = 8, .pData = buf};
    EXPECT_EQ(usb->deviceRequest(in), kIOReturnSuccess);
    // Eight bytes were asked for and three came, so callers must go by wLenDone and not by
    // wLength.
    EXPECT_EQ(in.wLenDone, 3u);
    EXPECT_EQ(buf[2], 3);
    UsbDevRequest refused{.bmRequestType = 0x40, .bRequest = 0x09};
    EXPECT_EQ(usb->deviceRequest(refused), kIOReturnNotPermitted);
    auto log = devices.usbRequests(mouse.top);
    // The refused request is recorded as well.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].wValue, 0x0102);
    EXPECT_EQ(log[0].wIndex, 0x0304);
}

}  // namespace
