// Stored devices and the live devices behind them: records made for new
// devices, retries, departures, the holds, the list's order and the
// remembered selection.

#include <cstring>
#include <fstream>

#include "lists_fixture.h"
#include "platform/foundation/files.h"
#include "platform/foundation/fixed.h"
#include "platform/hid/io_return.h"
#include "settings/cursor_speed.h"
#include "settings/user_info.h"
#include "sim/catalogue.h"
#include "sim/devices.h"
#include "sim/user_session.h"
#include "sim/window_server.h"

namespace qvtest {
namespace {

using platform::Value;

// Drives the records through simulated hardware: a test plugs or unplugs a mouse, runPending lets
// the resulting work happen, and the store, the list and the recorded host calls are then read.
// advance moves the clock for the timed retries.
class DeviceRecords : public ListsTest {
protected:
    // The product is 1 throughout, so the vendor alone tells these mice apart; VT814fetchDevice
    // finds a record again by that vendor, 1, 0 and USB.
    static sim::PlugOptions ids(uint16_t vendorID) {
        sim::PlugOptions o;
        o.vendorID = vendorID;
        o.productID = 1;
        return o;
    }
    sim::UserSession& userSession() { return session.windowServer().userSession(); }
    // A zero id means the interface has no such entry and is skipped. The property goes from all
    // the others, so that none can still supply the transport; setTransport puts it back on the
    // same ones.
    void removeTransport(const sim::PluggedDevice& d) {
        for (const auto& i : d.interfaces)
            for (sim::EntryId e : {i.hidDevice, i.eventService, i.pointing})
                if (e) session.devices().removeProperty(e, "Transport");
    }
    void setTransport(const sim::PluggedDevice& d) {
        for (const auto& i : d.interfaces)
            for (sim::EntryId e : {i.hidDevice, i.eventService, i.pointing})
                if (e) session.devices().setProperty(e, "Transport", Value("USB"));
    }
    std::vector<std::string> trackingSpeeds(const VT802DeviceClass& d) {
        std::vector<std::string> out;
        for (const VT805CursorSpeedClass* cs : d.cursorSpeeds()) out.push_back(*cs->value("trackingSpeed").string());
        return out;
    }
};

TEST_F(DeviceRecords, ANewDeviceGetsASeededRecordThatIsListedSelectedAndMarked) {
    struct Case {
        const char* what;
        uint16_t vendorID;
        std::optional<double> trackingSpeed;  // none: no previous version's file
        std::string wantTracking;
        std::string wantFirstSensitivity;
    };
    // The case without a file has to come first: setQv4PrefsFile is not undone between cases, so a
    // later one would still have the old preferences.
    const Case cases[] = {
        {"no previous version", 0x0701, std::nullopt, "0.6875", "400"},
        {"the previous version's speeds, rounded to 4 decimals", 0x0702, 1.23456, "1.2346", "800"},
    };
    showPane();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.trackingSpeed) {
            auto file = dir.path() / "Old Preferences";
            // Tracking speed first, then sensitivity. In 16.16 fixed point 1.23456 becomes 80908 /
            // 65536 = 1.234558, which four decimals turn into 1.2346; 800 is held exactly.
            platform::Fixed values[2] = {platform::X2Fix(*c.trackingSpeed), platform::X2Fix(800.0)};
            platform::Data bytes(sizeof values);
            std::memcpy(bytes.data(), values, sizeof values);
            std::ofstream(file.string()) << "";
            // Where the fork cannot be stored the whole test ends as skipped, including the checks
            // after the loop.
            if (!platform::setResourceFork(file,
                                           platform::makeResourceFork({{platform::fourCharCode("HnDp"), 128, bytes}})))
                GTEST_SKIP() << "this file system keeps no extended attributes";
            records->setQv4PrefsFile(file);
        }
        host.oneWay.clear();
        sim::plugUsbMouse(session.devices(), 5, ids(c.vendorID));
        runPending();

        VT802DeviceClass* d = VT814fetchDevice(c.vendorID, 1, 0, "USB", moc.get());
        ASSERT_TRUE(d);
        EXPECT_TRUE(records->deviceList().indexOf(d)) << "listed";
        EXPECT_FALSE(d->clientList().empty()) << "the live client is attached";
        EXPECT_EQ(trackingSpeeds(*d), std::vector<std::string>(5, c.wantTracking));
        EXPECT_EQ(*d->cursorSpeeds().front()->value("sensitivity").string(), c.wantFirstSensitivity);
        EXPECT_EQ(host.oneWay, std::vector<VT803AppClass*>{d->defApplication()});
    }
    // The first arrival found the selection empty and selected it.
    VT802DeviceClass* first = VT814fetchDevice(0x0701, 1, 0, "USB", moc.get());
    EXPECT_EQ(records->deviceList().selectedObject(), first);
    EXPECT_EQ(selection->currentDevice(), first);
    EXPECT_EQ(shownApps(), std::vector<VT803AppClass*>{first->defApplication()});
    EXPECT_TRUE(host.fatal.empty());
}

TEST_F(DeviceRecords, AStoredOrKnownDeviceIsFoundNotMadeAgain) {
    VT802DeviceClass* stored = storedDevice("Stored", 1, 0, 0x0701);
    showPane();
    auto mouse = sim::plugUsbMouse(session.devices(), 5, ids(0x0701));
    runPending();
    ASSERT_EQ(shownDevices(), std::vector<VT802DeviceClass*>{stored}) << "found by its identity";
    EXPECT_TRUE(host.oneWay.empty());

    // A second interface at the same location joins the record by location.
    sim::PlugOptions same;
    // Only the location matches: the vendor is changed to 0x0999, so a lookup by identity alone
    // would miss and a second record would appear in the list.
    same.locationID = mouse.locationID;
    same.vendorID = 0x0999;
    auto second = sim::plugUsbMouse(session.devices(), 5, same);
    runPending();
    EXPECT_EQ(shownDevices(), std::vector<VT802DeviceClass*>{stored});
    EXPECT_EQ(stored->clientList().size(), 2u);
}

TEST_F(DeviceRecords, ARecordThatCannotBeMadeIsTriedAgainEveryThreeSeconds) {
    showPane();
    auto mouse = sim::plugUsbMouse(session.devices(), 5);
    // Done before runPending, so that even the first attempt at a record meets a mouse without a
    // transport, which is part of a record's identity.
    removeTransport(mouse);
    runPending();
    EXPECT_TRUE(shownDevices().empty());
    advance(3.0);
    EXPECT_TRUE(shownDevices().empty()) << "still no transport";
    EXPECT_TRUE(VT814allDevices(moc.get()).empty()) << "no half-made record is left";
    setTransport(mouse);
    // Attempts fall at 0, 3 and 6 s: the first two fail, and the transport put back at 3 s is
    // found by the third.
    advance(3.0);
    ASSERT_EQ(shownDevices().size(), 1u);
    EXPECT_FALSE(shownDevices().front()->clientList().empty());
    EXPECT_TRUE(host.fatal.empty());
}

TEST_F(DeviceRecords, ADeviceThatGoesKeepsItsRecordAndAnEmptySelectionSelectsTheFirstRow) {
    showPane();
    auto mouse = sim::plugUsbMouse(session.devices(), 5);
    runPending();
    ASSERT_EQ(shownDevices().size(), 1u);
    VT802DeviceClass* d = shownDevices().front();
    host.takeCalls();
    mouse.unplug();
    runPending();
    EXPECT_EQ(shownDevices(), std::vector<VT802DeviceClass*>{d});
    EXPECT_TRUE(d->clientList().empty());
    EXPECT_FALSE(d->locationID());
    // Departure clears the clients and the location but leaves the record selected, so no device
    // change runs: the selector and table calls are absent and only the undo removal remains.
    EXPECT_EQ(host.takeCalls(), std::vector<std::string>{"removeAllUndoActions"});

    records->deviceList().setSelectionIndex(std::nullopt);
    EXPECT_EQ(selection->currentDevice(), nullptr);
    sim::plugUsbMouse(session.devices(), 5, ids(0x0777));
    runPending();
    EXPECT_EQ(shownDevices().size(), 2u);
    EXPECT_EQ(records->deviceList().selectionIndex(), 0u);
}

TEST_F(DeviceRecords, RegistryEntriesOfOlderSystemsReachTheSameRecords) {
    VT802DeviceClass* stored = storedDevice("Stored", 1, 0, 0x0701);
    // With true the arrivals come as registry entries: they fill registryList, and clientList
    // stays empty.
    showPane(true);
    EXPECT_EQ(records->installPointingNotify(), 0) << "installed once";
    auto known = sim::plugUsbMouse(session.devices(), 5, ids(0x0701));
    sim::plugUsbMouse(session.devices(), 5, ids(0x0702));
    runPending();
    ASSERT_EQ(shownDevices().size(), 2u);
    EXPECT_FALSE(stored->registryList().empty());
    EXPECT_TRUE(stored->clientList().empty());
    EXPECT_EQ(host.oneWay.size(), 1u) << "only the new device's record is made";
    known.unplug();
    runPending();
    EXPECT_TRUE(stored->registryList().empty());
    EXPECT_EQ(shownDevices().size(), 2u);
    EXPECT_TRUE(host.fatal.empty());
}

TEST_F(DeviceRecords, NotificationsNeedTheDeviceList) {
    // showPane has not run, so no device list is loaded and each install answers its own error
    // code; once the list is loaded, a repeated pointing install answers 0.
    EXPECT_EQ(records->installPointingNotify(), 1080024);
    EXPECT_EQ(records->installServiceNotify(), 1090022);
    DeviceRecordSync withoutStore(host, nullptr);
    EXPECT_EQ(withoutStore.loadDeviceList(), 1240032);
}

TEST_F(DeviceRecords, HoldsKeepArrivalsQueuedUntilLifted) {
    // The lock and the mouse both come before showPane, so the hold must already apply to a device
    // that is present at the start.
    userSession().lockScreen();
    runPending();
    sim::plugUsbMouse(session.devices(), 5, ids(0x0701));
    showPane();
    EXPECT_TRUE(shownDevices().empty()) << "locked when the pane is shown";
    userSession().unlockScreen();
    runPending();
    EXPECT_EQ(shownDevices().size(), 1u);

    struct Case {
        const char* what;
        void (sim::UserSession::*hold)();
        void (sim::UserSession::*lift)();
    };
    const Case cases[] = {
        {"screen locked", &sim::UserSession::lockScreen, &sim::UserSession::unlockScreen},
        {"session switched away", &sim::UserSession::resignActive, &sim::UserSession::becomeActive},
    };
    // Incremented before each plug, giving 0x0711 and 0x0712. A repeated vendor would match the
    // record made earlier and the list would not grow.
    uint16_t vendor = 0x0710;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = shownDevices().size();
        (userSession().*c.hold)();
        runPending();
        sim::plugUsbMouse(session.devices(), 5, ids(++vendor));
        runPending();
        EXPECT_EQ(shownDevices().size(), before);
        (userSession().*c.lift)();
        runPending();
        EXPECT_EQ(shownDevices().size(), before + 1);
    }
    EXPECT_TRUE(host.fatal.empty());
}

TEST_F(DeviceRecords, TheListHidesGestureDevicesAndSortsByNameThenIds) {
    VT802DeviceClass* b2 = storedDevice("B", 2);
    VT802DeviceClass* a = storedDevice("A", 9);
    VT802DeviceClass* b1m5 = storedDevice("B", 1, 5);
    VT802DeviceClass* b1m3 = storedDevice("B", 1, 3);
    storedDevice("Magic", 0x030D, 0, 0x05AC);
    showPane();
    // A comes first in spite of its product 9, as the name outranks the ids. Among the three Bs
    // product 1 precedes 2, and the two with product 1 are ordered by the next id, 3 before 5.
    EXPECT_EQ(shownDevices(), (std::vector<VT802DeviceClass*>{a, b1m3, b1m5, b2}));

    // A record the device list sheet adds shows at the end of the pass.
    VT802DeviceClass* c = storedDevice("C", 1);
    moc->processPendingChanges();
    EXPECT_EQ(shownDevices().back(), c);
    EXPECT_EQ(records->deviceList().selectedObject(), a) << "the selection stays on its object";

    // A gesture device that arrives gets no record at all.
    sim::PlugOptions magic;
    magic.vendorID = 0x05AC;
    magic.productID = 0x030D;
    sim::plugBluetoothMouse(session.devices(), magic);
    runPending();
    // Counts the store, not the list, so the hidden Magic is included: five records stored before
    // the pane was shown, plus C. The Bluetooth mouse would have been a seventh.
    EXPECT_EQ(VT814allDevices(moc.get()).size(), 6u);
    EXPECT_TRUE(host.oneWay.empty());
}

TEST_F(DeviceRecords, TheRememberedSelectionIsRestoredElseTheFirstRow) {
    VT809UserInfoClass* user = VT814insertUserInfo(moc.get());
    user->setValue("qvDeviceSelectedIndex", Value("1234-2-0-USB"));
    showPane();
    EXPECT_EQ(records->deviceList().selectionIndex(), std::nullopt) << "no devices";

    storedDevice("A", 1);
    storedDevice("B", 2);
    moc->processPendingChanges();
    struct Case {
        const char* what;
        Value stored;
        std::size_t want;
    };
    // The text names a device by its identity, not by its row: 1234-2-0-USB is B, at row 1, while
    // 1234-7-0-USB matches nothing and falls back to row 0. The number 5 is not taken for a row
    // either.
    const Case cases[] = {
        {"a stored device", Value("1234-2-0-USB"), 1},
        {"a device no longer stored", Value("1234-7-0-USB"), 0},
        {"nothing remembered", Value(), 0},
        {"not a text", Value(int64_t{5}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that the row seen afterwards was put there by the restore and not left by the
        // previous case.
        records->deviceList().setSelectionIndex(std::nullopt);
        user->setValue("qvDeviceSelectedIndex", c.stored);
        records->restoreDeviceListSelection();
        EXPECT_EQ(records->deviceList().selectionIndex(), c.want);
    }
    records->deviceList().setSelectionIndex(1);
    records->saveDeviceListSelection();
    EXPECT_EQ(user->value("qvDeviceSelectedIndex"), Value("1234-2-0-USB"));
}

TEST_F(DeviceRecords, AFailedQueuingOrRetryIsFatal) {
    showPane();
    // Both handlers are called directly with failing input. The retry's error -5 reaches the host
    // unchanged, while the null argument is reported as 8230470. A device whose record cannot be
    // made yet is, by contrast, retried without a fatal report.
    records->ioResourceClassRetryError(-5);
    records->serviceNotify(nullptr, true);
    EXPECT_EQ(host.fatal, (std::vector<RecordingHost::Fatal>{{-5, 1002391}, {8230470, 1090051}}));
}

}  // namespace
}  // namespace qvtest
