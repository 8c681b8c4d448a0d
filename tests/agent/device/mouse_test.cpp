/*
 * Runs MouseClass against simulated devices: a test plugs one in, builds a mouse on it, injects
 * reports or tilt values, and then checks the mouse's fields and what the controller noted.
 * Reports are handled only when runPending or advance lets the main loop work, so every check on
 * their effect follows one of the two. Activation opens the interface and leaves a full setup
 * owed, which a later accepted report pays. Tests that aren't about setup therefore often zero
 * deviceStatus after activating.
 */
#include "agent/device/mouse.h"

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "platform/foundation/fixed.h"
#include "sim/system.h"

namespace {

using Mouse = qvtest::MouseFixture;

// The same unit and clock as accessTime and the event stamps, so tests can compare them for
// equality.
uint64_t machineNow() { return platform::clock().machineTime(); }
// Gives a length in the units of machineNow, to be added to or taken from a stamp.
uint64_t ticks(double seconds) { return platform::secondsToMachine(seconds, 1, 1); }

TEST_F(Mouse, IdentityComesFromTheRegistryAndGoesWithTheLastEntry) {
    auto plugged = sim::plugUsbMouse(session.devices(), 5);
    auto mouse = make(plugged);
    ASSERT_TRUE(mouse);
    EXPECT_EQ(mouse->vid, plugged.vendorID);
    EXPECT_EQ(mouse->pid, plugged.productID);
    EXPECT_TRUE(mouse->isEqualToLocationID(plugged.locationID));
    EXPECT_EQ(mouse->transport, "USB");
    ASSERT_TRUE(mouse->ptInterface());

    // A second handle of the same entry joins nothing new.
    const platform::IOObject again = session.devices().handle(plugged.interfaces[0].pointing);
    EXPECT_EQ(mouse->addRegistry(again), 0);
    EXPECT_EQ(mouse->registryList.size(), 1u);
    // The list holds one entry, so this removal is the last one and clears identity and interface,
    // although it goes through a different handle than the one the mouse was made with.
    mouse->removeRegistry(again);
    platform::registry().release(again);

    EXPECT_FALSE(mouse->isEqualToLocationID(plugged.locationID));
    EXPECT_FALSE(mouse->ptInterface());
    // The count reaches 0 only if the mouse has given back its own references as well; the test's
    // handle was released just above.
    EXPECT_EQ(session.devices().references(plugged.interfaces[0].pointing), 0);
    mouse->clearInfo();  // twice is harmless
    EXPECT_EQ(mouse->vid, 0u);
}

TEST_F(Mouse, EntryWithoutAHidInterfaceEndsTheAgent) {
    sim::Devices& d = session.devices();
    // The entry has the full identity but no HID device belonging to it, so only the missing
    // interface can be the reason for the end.
    const sim::EntryId lone = d.addEntry(
        0, "IOHIPointing",
        {{"VendorID", 0x1EA7}, {"ProductID", 0x0001}, {"LocationID", 0x7000000}, {"Transport", "USB"}});
    const platform::IOObject entry = d.handle(lone);
    // The simulation turns the end of the process into an exception, which lets the test read the
    // exit status and carry on. Reaching ADD_FAILURE means that mouseWithRegistry returned.
    try {
        MouseClass::mouseWithRegistry(entry, &controller);
        ADD_FAILURE() << "the agent went on";
    } catch (const sim::ProcessEnded& end) {
        EXPECT_EQ(end.status, kVT810fatalExitStatus);
    }
    platform::registry().release(entry);
}

TEST_F(Mouse, ServiceClientGivesResolutionsAndAccelerationTypes) {
    auto plugged = sim::plugUsbMouse(session.devices(), 5);
    // The property is fixed point with 16 fraction bits: 1600 << 16 has to come out as 1600.0
    // below.
    session.devices().setProperty(plugged.interfaces[0].eventService, "HIDPointerResolution",
                                  platform::Value(1600 << 16));
    session.devices().setProperty(plugged.interfaces[0].eventService, "HIDScrollAccelerationType",
                                  platform::Value("HIDTrackpadScrollAcceleration"));
    auto events = platform::eventSystem().createClient();
    auto services = events->copyServices();
    ASSERT_FALSE(services.empty());
    auto mouse = MouseClass::mouseWithClient(services[0], &controller);
    ASSERT_TRUE(mouse);
    objects.push_back(mouse);
    EXPECT_EQ(mouse->pointerResolution, 1600.0);
    // The test sets no scroll resolution, so this is the value found without one being set here.
    EXPECT_EQ(mouse->scrollResolution, 9.0);
    EXPECT_EQ(mouse->scrollAcclType, "HIDTrackpadScrollAcceleration");
    EXPECT_TRUE(mouse->ptInterface());
    // The mouse was made from this one client, so removing it leaves no source for the location.
    mouse->removeClient(services[0].get());
    EXPECT_FALSE(mouse->locationID);
}

TEST_F(Mouse, ReportsAreAcceptedByTheirPointerReportIDs) {
    auto gaming = sim::plugUsbMouse(session.devices(), 8);  // pointer id 1, vendor id 2
    auto boot = sim::plugUsbMouse(session.devices(), 3);    // no report ids
    auto withIDs = make(gaming);
    auto withoutIDs = make(boot);
    withIDs->activateDeviceAction(true);
    withoutIDs->activateDeviceAction(true);
    // With no setup owed, an accepted report changes only the access time and the controller's
    // last device.
    withIDs->deviceStatus = withoutIDs->deviceStatus = 0;

    const uint8_t vendor[] = {0x02, 1, 2, 3, 4, 5, 6, 7, 8};
    gaming.hid().sendInputReport(vendor);
    runPending();
    // Zero stands for no accepted report yet; attributesEvent relies on the same meaning.
    EXPECT_EQ(withIDs->accessTime, 0u);
    EXPECT_EQ(controller.last, nullptr);

    gaming.sendPointer({.dx = 1});
    runPending();
    EXPECT_EQ(controller.last, withIDs.get());
    // Exact equality works because the simulated clock doesn't move between the report and this
    // read.
    EXPECT_EQ(withIDs->accessTime, machineNow());

    boot.sendPointer({.dx = 1});
    runPending();
    EXPECT_EQ(controller.last, withoutIDs.get());

    // Once a vendor setup asks for every report, the vendor report counts.
    withIDs->ignorePTInterfaceReportID();
    // Without this step the access time of the earlier pointer report would equal machineNow, and
    // the last check would pass even if the vendor report were dropped.
    advance(0.1);
    gaming.hid().sendInputReport(vendor);
    runPending();
    EXPECT_EQ(controller.last, withIDs.get());
    EXPECT_EQ(withIDs->accessTime, machineNow());
}

TEST_F(Mouse, ReportBufferHoldsOnlyTheLastReport) {
    auto gaming = sim::plugUsbMouse(session.devices(), 8);
    auto mouse = make(gaming);
    mouse->activateDeviceAction(true);
    const uint8_t longer[] = {0x02, 9, 9, 9, 9, 9, 9, 9, 9};
    const uint8_t shorter[] = {0x02, 7};
    // Both reports arrive before the buffer is looked at. Bytes 2 to 8 of the longer one would
    // still read 9 if the shorter one were merely copied over it. Id 2 is not a pointer id on this
    // device, so the buffer takes reports that the id filter turns down as well.
    gaming.hid().sendInputReport(longer);
    gaming.hid().sendInputReport(shorter);
    runPending();
    EXPECT_EQ(mouse->ptInterfaceBufLength, 2u);
    EXPECT_EQ(mouse->ptInterfaceBuf[1], 7);
    for (size_t i = 2; i < mouse->ptInterfaceBuf.size(); ++i) EXPECT_EQ(mouse->ptInterfaceBuf[i], 0) << i;
}

TEST_F(Mouse, ReportAttributesEventsWithinHalfASecondInEitherOrder) {
    auto plugged = sim::plugUsbMouse(session.devices(), 5);
    auto mouse = make(plugged);
    mouse->activateDeviceAction(true);
    EXPECT_FALSE(mouse->attributesEvent(machineNow(), false));  // nothing reported yet

    // Stamped 0.1 s ahead of the report, for the case where the event overtakes the report of the
    // same movement.
    const uint64_t eventBeforeReport = machineNow();
    advance(0.1);
    plugged.sendPointer({.dx = 2});
    runPending();
    const uint64_t report = mouse->accessTime;
    ASSERT_NE(report, 0u);
    struct Case {
        uint64_t event;
        bool attributed;
    };
    // The limit itself is outside: 0.49 s after the report is still attributed, 0.5 s is not. An
    // event stamped 0 is attributed although it lies far from the report. The difference in the
    // failure message is unsigned, so for events before the report it prints as a huge number.
    for (const Case& c :
         {Case{eventBeforeReport, true}, Case{0, true}, Case{report, true}, Case{report + ticks(0.49), true},
          Case{report + ticks(0.5), false}, Case{report + ticks(3), false}})
        EXPECT_EQ(mouse->attributesEvent(c.event, false), c.attributed) << c.event - report;
}

TEST_F(Mouse, KeyboardTypeDeviceIsAttributedWithoutTheTimeTestUnderSecureEntry) {
    auto plugged = sim::plugMultiInterfaceMouse(session.devices());
    auto keyboard = make(plugged, 2);
    ASSERT_TRUE(keyboard);
    ASSERT_TRUE(keyboard->ptInterfaceList[0].isKeyboard);
    keyboard->activateDeviceAction(true);
    // Eight zero bytes are a keyboard report with no key down; it is enough to make the device one
    // that has reported.
    plugged.hid(2).sendInputReport(std::vector<uint8_t>(8, 0));
    runPending();
    // Far beyond the half second, so the attribution below can't come from the time test. The
    // second argument, secure entry, makes the difference between the two checks.
    advance(5);
    EXPECT_TRUE(keyboard->attributesEvent(machineNow(), true));
    EXPECT_FALSE(keyboard->attributesEvent(machineNow(), false));
    // Another interface of the same hardware, but not a keyboard and without a report of its own:
    // secure entry alone doesn't attribute events to it.
    auto pointer = make(plugged, 0);
    EXPECT_FALSE(pointer->attributesEvent(machineNow(), true));
}

// Plugs the same device as plugUsbMouse with 5 does, under another vendor and product id. Setup is
// chosen by these two ids, so this is how a test picks a vendor's handler.
sim::PluggedDevice plugProduct(sim::Devices& devices, uint16_t vendorID, uint16_t productID) {
    sim::PlugOptions options;
    options.vendorID = vendorID;
    options.productID = productID;
    return sim::plugUsbMouse(devices, 5, options);
}

TEST_F(Mouse, PendingSetupWaitsForTheDeviceListHoldAndRunsOnce) {
    // A trackball whose setup takes every report from then on and parses it.
    auto plugged = plugProduct(session.devices(), 0x047D, 0x2041);
    auto mouse = make(plugged);
    controller.hold = 1u << 1;  // screen locked
    mouse->activateDeviceAction(true);
    EXPECT_EQ(mouse->deviceStatus, kVT400setupFull);
    // The new bit is added to the owed full setup and doesn't replace it; both must survive the
    // hold, as the check after the report shows.
    mouse->addDeviceStatus(kVT400setupWake);
    plugged.sendPointer({.dx = 1});
    runPending();
    EXPECT_FALSE(mouse->ptInterfaceList[0].ignoreReportID);  // not set up
    EXPECT_EQ(mouse->deviceStatus, kVT400setupFull | kVT400setupWake);

    // Lifting the hold starts nothing by itself here. The setup is tried again when the next
    // accepted report comes in, hence the second pointer report.
    controller.hold = 0;
    plugged.sendPointer({.dx = 1});
    runPending();
    EXPECT_TRUE(mouse->ptInterfaceList[0].ignoreReportID);
    // The owed bits are gone, while the parse bit stays for as long as reports need parsing. A
    // status other than 0 therefore doesn't mean that a setup is still due.
    EXPECT_EQ(mouse->deviceStatus, kVT400setupParseAll);
    // The first byte is 7, and the report gets through because the setup made the interface ignore
    // ids. The 0x01 in the fifth byte becomes one click of button 2.
    plugged.hid(0).sendInputReport(std::vector<uint8_t>{7, 0, 0, 0, 0x01});
    runPending();
    ASSERT_EQ(controller.clicks.size(), 1u);
    EXPECT_EQ(controller.clicks[0].button, 2u);

    // A mouse nobody knows owes nothing after its first report.
    auto other = sim::plugUsbMouse(session.devices(), 5);
    auto plain = make(other);
    plain->activateDeviceAction(true);
    other.sendPointer({.dx = 1});
    runPending();
    EXPECT_EQ(plain->deviceStatus, 0u);
}

TEST_F(Mouse, SetupFailureEndsTheAgentOnlyForOwnCodes) {
    // A mouse that is told to send its side buttons, and refuses.
    auto plugged = plugProduct(session.devices(), 0x045E, 0x07A2);
    // The responder refuses every request, so the first report that the setup sends already fails.
    plugged.hid(0).setResponder([](sim::HidInterface&, const sim::HidRequest&, std::vector<uint8_t>&) {
        return platform::kIOReturnNotResponding;
    });
    auto mouse = make(plugged);
    mouse->activateDeviceAction(true);

    // The device refused a report: pushed, the setup skipped, the agent goes on.
    plugged.sendPointer({.dx = 1});
    runPending();
    EXPECT_EQ(mouse->deviceStatus, kVT400setupParseAll);
    const auto stack = VT810takeErrorBuf();
    // The place of the failure is on top, with the device's status beneath it. The text is the
    // code 4000746 with a dot after its first three digits.
    EXPECT_EQ(stack[0], "400.0746");
    EXPECT_EQ(stack[1], std::to_string(platform::kIOReturnNotResponding));

    // No pointer interface to send it to: a fault of the program.
    mouse->deviceStatus = kVT400setupFull;
    // The device can't be blamed now: the setup fails with the program's own code, and that kind
    // of code ends the agent.
    mouse->removeAllPTInterfaces();
    try {
        // Called directly, since no interface is left that could deliver a report.
        mouse->deviceReportCallback();
        ADD_FAILURE() << "the agent went on";
    } catch (const sim::ProcessEnded& end) {
        EXPECT_EQ(end.status, kVT810fatalExitStatus);
    }
}

TEST_F(Mouse, SetupGoesToTheVendorsHandlerAndAnswersItsCode) {
    auto mouse = make(plugProduct(session.devices(), 0x045E, 0x07A2));
    mouse->removeAllPTInterfaces();
    mouse->deviceStatus = kVT400setupFull;
    // setupDevice hands the handler's code back to its caller; turning it into a fatal end is left
    // to the report callback, so nothing is thrown here.
    EXPECT_EQ(mouse->setupDevice(), 4000746);
    // A product of a vendor that nobody knows: nothing owed.
    for (uint32_t vid : {0x045Eu, 0x047Du, 0x056Eu, 0x0738u, 0x1532u, 0x1EA7u}) {
        mouse->vid = vid;
        mouse->pid = 0x7FFF;
        mouse->deviceStatus = kVT400setupFull;
        EXPECT_EQ(mouse->setupDevice(), 0) << std::hex << vid;
        // Vendor 0x056E keeps the parse bit even for an unknown product; for the others nothing at
        // all remains.
        EXPECT_EQ(mouse->deviceStatus, vid == 0x056E ? kVT400setupParseAll : 0u) << std::hex << vid;
    }
    // Another maker's driver serves a Logitech device: nothing is sent.
    mouse->vid = 0x046D;
    mouse->pid = 0xB012;
    // A foreign driver settles the debt without a send: the answer is 0 and the status is cleared
    // as after a finished setup.
    mouse->driverManufacture = "com.example.driver";
    mouse->deviceStatus = kVT400setupFull;
    EXPECT_EQ(mouse->setupDevice(), 0);
    EXPECT_EQ(mouse->deviceStatus, 0u);

    mouse->vid = 0x1532;
    EXPECT_EQ(mouse->deviceControl("DPI Up"), 0);
}

TEST_F(Mouse, ButtonsBeyondTheCountOrTheSetChangeNothing) {
    auto mouse = make(sim::plugUsbMouse(session.devices(), 5));
    // Raises the count so that index 35 passes the count test and only the size of the set can
    // stop it.
    mouse->buttonCount = 40;  // more than the held-button set can hold
    mouse->changeButtonStatus(3, kVT400press);
    // Bit n stands for button index n, counted from 0: index 3 gives 1 << 3 = 8.
    EXPECT_EQ(mouse->buttonStatus, 0x8u);
    EXPECT_EQ(mouse->lastButtonIX, 3u);
    // Reset by hand, so that a press which is wrongly taken would show here even if the set stayed
    // the same.
    mouse->isLastActionButton = false;
    mouse->changeButtonStatus(35, kVT400press);
    EXPECT_EQ(mouse->buttonStatus, 0x8u);
    EXPECT_FALSE(mouse->isLastActionButton);
    // Index 3 is now just past the end of 0 to 2. Even a release is ignored, and the bit set
    // earlier stays until the count admits the button again.
    mouse->buttonCount = 3;
    mouse->changeButtonStatus(3, kVT400release);
    EXPECT_EQ(mouse->buttonStatus, 0x8u);
    mouse->buttonCount = 5;
    mouse->changeButtonStatus(3, kVT400release);
    EXPECT_EQ(mouse->buttonStatus, 0u);
    // kNSIntegerMax means no button, because 0 is a valid index.
    EXPECT_EQ(mouse->lastButtonIX, kNSIntegerMax);
    EXPECT_EQ(mouse->numOfPressedButton(), 0);
}

// Starts each test with an active mouse that owes no setup, so tilt values and the release timer
// are the only things at work.
class Tilt : public qvtest::MouseFixture {
protected:
    void SetUp() override {
        MouseFixture::SetUp();
        mouse = make(sim::plugUsbMouse(session.devices(), 5));
        mouse->activateDeviceAction(true);
        mouse->deviceStatus = 0;
    }
    // Feeds one value, stamped with the present time unless a test gives its own stamp. The status
    // starts at 0, so a 0 coming back means that changeTiltStatus wrote none.
    uint64_t tilt(int64_t value, std::optional<uint64_t> at = {}, bool* left = nullptr) {
        uint64_t status = 0;
        bool isLeft = false;
        mouse->changeTiltStatus(value, at.value_or(machineNow()), &isLeft, &status);
        if (left) *left = isLeft;
        return status;
    }
    std::shared_ptr<MouseClass> mouse;
};

TEST_F(Tilt, ReleasedByItsTimerAfterTheLastValue) {
    const double start = now();
    bool left = false;
    EXPECT_EQ(tilt(2, {}, &left), kVT400press);
    EXPECT_TRUE(left);
    // The held tilt is kept as a sign only: the value 2 becomes 1, and positive is left.
    EXPECT_EQ(mouse->tiltStatus, 1);
    // A single value is released 0.23 s after it came, so 0.2 s is too early and 0.25 s is enough.
    advance(0.2);
    EXPECT_TRUE(controller.tiltReleases.empty());
    advance(0.05);
    // The timer hands its release to the controller; the release status comes out once the zero
    // value is fed back in below.
    ASSERT_EQ(controller.tiltReleases.size(), 1u);
    EXPECT_NEAR(controller.tiltReleases[0] - start, 0.23, 1e-9);
    // The marker is attributed to this device: it reported last.
    EXPECT_EQ(controller.last, mouse.get());
    EXPECT_EQ(tilt(0), kVT400release);  // the marker back from the event tap
    EXPECT_EQ(mouse->tiltStatus, 0);
}

TEST_F(Tilt, RepeatsMoveTheReleaseToTheirGapAfterTheLast) {
    tilt(-1);
    EXPECT_EQ(mouse->tiltStatus, -1);
    double last = 0;
    for (int i = 0; i < 4; ++i) {
        advance(0.1);
        last = now();
        // A repeat of the held direction is no new press, which kNSIntegerMax tells the caller.
        EXPECT_EQ(tilt(-1), kNSIntegerMax);
    }
    advance(0.12);
    EXPECT_TRUE(controller.tiltReleases.empty());
    advance(0.5);
    ASSERT_EQ(controller.tiltReleases.size(), 1u);
    // Repeats 0.1 s apart bring the release to 0.13 s after the last one, sooner than the 0.23 s
    // that follow a single value. Each repeat has to put the timer off, or it would fire between
    // them.
    EXPECT_NEAR(controller.tiltReleases[0] - last, 0.13, 1e-9);
}

TEST_F(Tilt, ZeroValueReleasesAtOnceWithTheDirection) {
    tilt(-3);
    bool left = true;
    // A zero has no sign, so the direction comes from the tilt held until now. No time passes
    // here: the release doesn't wait for the timer.
    EXPECT_EQ(tilt(0, {}, &left), kVT400release);
    EXPECT_FALSE(left);
    EXPECT_EQ(mouse->tiltStatus, 0);
    EXPECT_TRUE(mouse->isLastActionButton);
}

TEST_F(Tilt, ValueStampedBeforeThePreviousStillEnds) {
    const uint64_t t = machineNow();
    tilt(1, t);
    // The gap between the two stamps is minus 5 s, or a huge number when taken as unsigned. It
    // must not put off the release, which is expected within 0.05 s.
    tilt(1, t - ticks(5.0));  // out of order
    advance(0.05);
    EXPECT_EQ(controller.tiltReleases.size(), 1u);
}

TEST_F(Mouse, ActivationSwitchesInterfacesAndResetsState) {
    auto plugged = sim::plugUsbMouse(session.devices(), 5);
    auto mouse = make(plugged);
    // Leftovers of an earlier use; activation must clear them, or a button would count as held
    // that nobody presses.
    mouse->buttonStatus = 5;
    mouse->tiltStatus = 1;
    mouse->chording1stButtonIX = 2;
    mouse->activateDeviceAction(true);
    EXPECT_EQ(plugged.hid().openDevices(), 1);
    EXPECT_EQ(mouse->deviceStatus, kVT400setupFull);
    EXPECT_EQ(mouse->buttonStatus, 0u);
    EXPECT_EQ(mouse->tiltStatus, 0);
    EXPECT_EQ(mouse->chording1stButtonIX, kNSIntegerMax);

    // Makes this mouse the controller's last device, so that switching off has a pointer to clear.
    plugged.sendPointer({.dx = 1});
    runPending();
    ASSERT_EQ(controller.last, mouse.get());
    mouse->setupData.intA = 3;
    // A repeating timer in the setup data stands for one that a setup left running. Switching off
    // must end it, or it would go on firing for a closed device.
    mouse->setupData.id1 = platform::mainLoop().addTimer(now() + 1, 1.0, [] {});
    // Kept apart because switching off resets setupData, and with it the id needed to ask about
    // the timer.
    const platform::TimerId led = mouse->setupData.id1;
    mouse->deviceStatus = 0x20;
    mouse->activateDeviceAction(std::nullopt);  // none is off
    EXPECT_EQ(plugged.hid().openDevices(), 0);
    EXPECT_EQ(controller.last, nullptr);
    EXPECT_EQ(mouse->setupData.intA, 0);
    EXPECT_FALSE(platform::mainLoop().isValid(led));

    // The same state again does nothing.
    mouse->deviceStatus = 0x20;
    // The status was set to a value of the test's own; finding it unchanged shows that the call
    // returned before resetting anything.
    mouse->activateDeviceAction(false);
    EXPECT_EQ(mouse->deviceStatus, 0x20u);
}

TEST_F(Mouse, ActivationWaitsForTheSetupQueueAndTheLatestRequestDecides) {
    auto plugged = sim::plugUsbMouse(session.devices(), 5);
    auto mouse = make(plugged);
    mouse->queueSetupSequence(nullptr, nullptr, 0, 6000000, [](MouseClass&, uint32_t) {
        // Keeps the queue busy for 0.35 s of simulated time, during which no request to switch may
        // take effect.
        platform::clock().sleepFor(0.35);
        return 0;
    });
    runPending();
    ASSERT_EQ(MouseClass::setupQueueOperationCount(), 1u);

    mouse->activateDeviceAction(true);
    advance(0.05);
    mouse->activateDeviceAction(false);  // replaces the pending switch-on
    mouse->activateDeviceAction(true);
    mouse->activateDeviceAction(false);
    // Keeps the highest count seen in the samples, so a device that is opened and closed again on
    // the way can't hide behind the final state.
    int opened = 0;
    for (int i = 0; i < 8; ++i) {
        advance(0.1);
        opened = std::max(opened, plugged.hid().openDevices());
    }
    EXPECT_EQ(MouseClass::setupQueueOperationCount(), 0u);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(mouse->actionEnabled);

    // A switch-on behind the busy queue happens once it is idle.
    mouse->queueSetupSequence(nullptr, nullptr, 0, 6000000, [](MouseClass&, uint32_t) {
        platform::clock().sleepFor(0.25);
        return 0;
    });
    mouse->activateDeviceAction(true);
    // At 0.2 s the sequence of 0.25 s is still running and the mouse stays off; at 0.4 s the queue
    // is idle and the request has been carried out.
    advance(0.2);
    EXPECT_FALSE(mouse->actionEnabled);
    advance(0.2);
    EXPECT_TRUE(mouse->actionEnabled);
    EXPECT_EQ(plugged.hid().openDevices(), 1);
}

TEST_F(Mouse, InterfaceJoiningLateOpensAtOnceAndFiltersItsReportIDs) {
    auto plugged = sim::plugMultiInterfaceMouse(session.devices());
    auto mouse = make(plugged);
    mouse->activateDeviceAction(true);
    // Covers only the interfaces that the mouse has at this moment, so the one joining below keeps
    // its id filter.
    mouse->ignorePTInterfaceReportID();
    mouse->deviceStatus = 0;

    const platform::IOObject vendor = session.devices().handle(plugged.interfaces[1].pointing);
    // The mouse is already active, so joining has to open the interface as well; no later
    // activation would do it.
    ASSERT_EQ(mouse->addRegistry(vendor), 0);
    platform::registry().release(vendor);
    EXPECT_EQ(plugged.hid(1).openDevices(), 1);
    EXPECT_FALSE(mouse->ptInterfaceList[1].ignoreReportID);

    // Id 0x20 is not among this interface's pointer ids and is dropped, while 0x21 below is
    // accepted.
    const uint8_t vendorReport[] = {0x20, 1, 2, 3, 4, 5, 6, 7, 8};
    plugged.hid(1).sendInputReport(vendorReport);
    runPending();
    EXPECT_EQ(controller.last, nullptr);
    const uint8_t pointer[] = {0x21, 4, 4};
    plugged.hid(1).sendInputReport(pointer);
    runPending();
    EXPECT_EQ(controller.last, mouse.get());
}

TEST_F(Mouse, SixthPointerInterfaceIsIgnored) {
    auto mouse = make(sim::plugUsbMouse(session.devices(), 5));
    std::vector<std::shared_ptr<platform::HidDevice>> others;
    for (int i = 0; i < 5; ++i) {
        const platform::IOObject h = session.devices().handle(
            sim::plugUsbMouse(session.devices(), 3).interfaces[0].hidDevice);
        others.push_back(platform::registry().createHidDevice(h));
        platform::registry().release(h);
        // The answer is 0 for the ignored interface too, so only containsPTInterface tells whether
        // it was taken. The mouse starts with one: others[3] becomes the fifth and others[4] the
        // sixth.
        EXPECT_EQ(mouse->addPTInterface(others.back()), 0);
    }
    EXPECT_TRUE(mouse->containsPTInterface(*others[3]));
    EXPECT_FALSE(mouse->containsPTInterface(*others[4]));
    EXPECT_EQ(mouse->ptInterfaceList[4].reportID[0], 1u);  // a boot mouse reports with id 0
}

}  // namespace
