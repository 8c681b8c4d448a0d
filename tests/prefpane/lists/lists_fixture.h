/*
 * Runs the device records and the list selection over one store, with no view needed, while the
 * test itself decides when queued work runs. SetUp() opens the store and makes the two
 * controllers; a test then inserts its devices, calls showPane() to load them and reads the
 * arranged lists. Both controllers report to one RecordingHost, whose public fields a test reads
 * afterwards or sets beforehand to steer their behaviour.
 */
#pragma once
// The main window's lists on a simulated session: a store in a temporary
// home, the device records and the selection controllers, and a host that
// records what the lists ask of the rest of the pane.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/bundle.h"
#include "prefpane/pane/device_records.h"
#include "prefpane/pane/lists_host.h"
#include "prefpane/pane/main_list_selection.h"
#include "services/errors.h"
#include "settings/application.h"
#include "settings/device.h"
#include "settings/store.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace qvtest {

// Overrides log a call, keep the latest value or answer from a field. Calls checked by value,
// abend() and chooseOneWayScroll(), have vectors of their own; setCurrentDevice() leaves only its
// last pointer, so repeated calls can't be counted.
class RecordingHost : public PaneListsHost {
public:
    // Returns to the caller, which runs on after the error, so a test has to look at fatal itself.
    void abend(int64_t status, int64_t code) override { fatal.push_back({status, code}); }
    void setCurrentDevice(VT802DeviceClass* device) override { current = device; }
    void removeAllUndoActions() override { calls.push_back("removeAllUndoActions"); }
    void cancelAttachedSheet() override {
        calls.push_back("cancelAttachedSheet");
        // With sheetCancels false the sheet stays attached after the cancel, which plays a sheet
        // that refuses to close.
        if (sheetCancels) sheetAttached = false;
    }
    bool hasAttachedSheet() const override { return sheetAttached; }
    int mainTabSelectedIndex() const override { return tab; }
    void setModkeySelectorValue(uint64_t modkeys) override {
        calls.push_back("setModkeySelectorValue " + std::to_string(modkeys));
    }
    void enableButtonSelector() override { calls.push_back("enableButtonSelector"); }
    void selectButtonSelector(int group) override { calls.push_back("selectButtonSelector " + std::to_string(group)); }
    void updateActionList() override { calls.push_back("updateActionList"); }
    void chooseOneWayScroll(VT803AppClass* application) override { oneWay.push_back(application); }
    void changeSettingApplication() override { calls.push_back("changeSettingApplication"); }

    // Empties the log as it returns it, so a second call gives only what was logged in between.
    std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

    struct Fatal {
        int64_t status;
        int64_t code;
        friend bool operator==(const Fatal&, const Fatal&) = default;
    };
    std::vector<Fatal> fatal;
    std::vector<std::string> calls;
    std::vector<VT803AppClass*> oneWay;
    VT802DeviceClass* current = nullptr;
    int tab = 0;
    bool sheetAttached = false;
    bool sheetCancels = true;
};

class ListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        VT810takeErrorBuf();
        bundle = makeModelBundle(dir.path());
        ASSERT_TRUE(bundle);
        platform::Error error;
        ASSERT_EQ(VT814createMOC(dir.path() / "Device.qvsetting", &*bundle, false, &moc, &error), 0)
            << error.description;
        records = std::make_unique<DeviceRecordSync>(host, moc.get());
        // Needs records first, because it works on the device list that records hands out.
        selection = std::make_unique<MainListSelection>(host, moc.get(), records->deviceList());
    }
    void TearDown() override {
        // The selection goes before the records whose device list it uses.
        selection.reset();
        records.reset();
    }

    // What selecting the pane sets up, in its order; older systems report
    // registry entries in place of service clients.
    void showPane(bool registryEntries = false) {
        // An ASSERT that fails in this helper leaves only the helper, and the calling test goes on
        // unless it checks for the failure.
        records->installLoginNotify();
        ASSERT_EQ(records->createIOResourceList(), 0);
        records->installScreenLockedNotify();
        ASSERT_EQ(registryEntries ? records->installPointingNotify() : records->installServiceNotify(), 0);
        ASSERT_EQ(records->loadDeviceList(), 0);
        ASSERT_EQ(selection->setupAppList(), 0);
        records->restoreDeviceListSelection();
        ASSERT_EQ(selection->registerBindingObserver(), 0);
        runPending();
    }

    void runPending() { session.runtime().runPending(); }
    void advance(double seconds) { session.runtime().advance(seconds); }

    // A stored device of that name and identity, with its default application.
    VT802DeviceClass* storedDevice(const std::string& name, uint32_t pid, uint32_t mid = 0, uint32_t vid = 0x1234) {
        VT802DeviceClass* d = VT814insertDevice(moc.get());
        d->setValue("vid", vid);
        d->setValue("pid", pid);
        d->setValue("mid", mid);
        d->setValue("transport", "USB");
        d->setDisplayName(name);
        // Gives the device one application row from the start, so a device with no others counts
        // 1.
        d->insertDefApplication();
        return d;
    }
    VT803AppClass* app(VT802DeviceClass* device, const std::string& key) {
        return device->insertApplicationWithObject(platform::Dictionary{{"matchingKey", key}});
    }

    std::vector<VT802DeviceClass*> shownDevices() const { return records->deviceList().arrangedObjects(); }
    std::vector<VT803AppClass*> shownApps() const { return selection->appList().arrangedObjects(); }

    // Members are destroyed in reverse order, so the store and the host outlive the controllers
    // built on them.
    TempHome home;
    TempDir dir;
    sim::Session session;
    std::optional<platform::Bundle> bundle;
    std::unique_ptr<VT814Context> moc;
    RecordingHost host;
    std::unique_ptr<DeviceRecordSync> records;
    std::unique_ptr<MainListSelection> selection;
};

}  // namespace qvtest
