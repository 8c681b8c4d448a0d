/*
 * Gives list sheet tests a whole working pane without a window: a real store in a temporary
 * folder, virtual time, simulated alerts and a pane that answers from plain fields. A test changes
 * those fields or the store, calls its delegate, advances time to run delayed work and then reads
 * the store, the alerts or the recorded calls. The builders make dictionaries that pass the
 * settings checks, and the write functions pack them into real setting files. Lists are computed
 * on each request, so changes to the store show at once.
 */
#pragma once
// The list sheets on a simulated session: a store in a temporary home, a
// pane that arranges its lists straight from the store and records the hooks
// the sheets call, and small builders of valid setting data.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/files.h"
#include "prefpane/sheets/list_sheet_pane.h"
#include "services/errors.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/device.h"
#include "settings/setting_files.h"
#include "settings/snapping.h"
#include "settings/store.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/system.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace qvtest {

// Holds no copies of the lists, only the selection and the switches a test sets. The hooks do
// nothing but note their names, in the order called.
class RecordingSheetPane : public QV220ListSheetPane {
public:
    explicit RecordingSheetPane(VT814Context* context) : moc(context) {}

    VT814Context* managedObjectContext() override { return moc; }
    VT802DeviceClass* currentDevice() override { return device; }

    std::vector<VT802DeviceClass*> arrangedDevices() override { return VT814allDevices(moc); }
    std::optional<std::size_t> deviceSelectionIndex() override { return deviceIndex; }
    void setDeviceSelectionIndex(std::size_t row) override {
        deviceIndex = row;
        calls.push_back("setDeviceSelectionIndex " + std::to_string(row));
    }

    // The source is either the snapping targets or the current device's applications. With neither
    // mode nor device, or when the fetch fails, the list is empty. The sort fixes the row numbers,
    // for example Default, Alpha, Safari.
    std::vector<VT803AppClass*> arrangedApplications() override {
        std::vector<VT803AppClass*> apps;
        if (snapping)
            apps = VT803snapping::fetchAllSnappingApps(moc).value_or(std::vector<VT803AppClass*>{});
        else if (device)
            apps = device->applications();
        std::stable_sort(apps.begin(), apps.end(),
                         [](const VT803AppClass* a, const VT803AppClass* b) { return VT803AppClass::appLess(*a, *b); });
        return apps;
    }
    std::optional<std::size_t> appSelectionIndex() override { return appIndex; }
    void setAppSelectionIndex(std::size_t row) override {
        appIndex = row;
        calls.push_back("setAppSelectionIndex " + std::to_string(row));
    }
    bool isAppListFilterSnapping() override { return snapping; }

    // A test sets mainWindowCommits to false to play a main window whose edit cannot be finished.
    bool commitMainWindowEditing() override {
        calls.push_back("commitMainWindowEditing");
        return mainWindowCommits;
    }
    void removeAllUndoActions() override { calls.push_back("removeAllUndoActions"); }
    void removeActionListFilter() override { calls.push_back("removeActionListFilter"); }
    void updateActionList() override { calls.push_back("updateActionList"); }
    void changeButtonCount() override { calls.push_back("changeButtonCount"); }
    // No panel opens. The completion is kept so that a test can call panelCompletion with the
    // application it wants chosen.
    void openAppPanel(QWidget*, std::function<void(const VT803AppObject&)> completion) override {
        calls.push_back("openAppPanel");
        panelCompletion = std::move(completion);
    }

    // Hands over the calls recorded so far and leaves the list empty, so the next check sees only
    // newer ones.
    std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

    // Borrowed from the test class, which must keep the store alive longer than the pane.
    VT814Context* moc;
    VT802DeviceClass* device = nullptr;
    bool snapping = false;
    bool mainWindowCommits = true;
    std::optional<std::size_t> deviceIndex;
    std::optional<std::size_t> appIndex;
    std::vector<std::string> calls;
    std::function<void(const VT803AppObject&)> panelCompletion;
};

class ListSheetsTest : public ::testing::Test {
protected:
    static constexpr double kNow = 700000000.0;

    // Leftover error text is taken and dropped first, so a test does not start with errors of an
    // earlier one. The clock is set before the store is created, and the pane comes last because
    // it needs the finished store.
    void SetUp() override {
        VT810takeErrorBuf();
        session.runtime().setAbsoluteTime(kNow);
        bundle = makeModelBundle(dir.path());
        ASSERT_TRUE(bundle);
        platform::Error error;
        ASSERT_EQ(VT814createMOC(dir.path() / "Device.qvsetting", &*bundle, false, &moc, &error), 0)
            << error.description;
        pane = std::make_unique<RecordingSheetPane>(moc.get());
    }

    sim::Alerts& alerts() { return session.system().alerts(); }
    // The messages shown so far, in order, and forgotten.
    std::vector<std::string> takeMessages() {
        std::vector<std::string> out;
        // An alert made from an error is represented by the error's description, any other by its
        // message. Clearing afterwards means details such as the recovery suggestion must be read
        // from alerts().shown() before this call.
        for (const auto& shown : alerts().shown())
            out.push_back(shown.error ? shown.error->description : shown.alert.message);
        alerts().clear();
        return out;
    }
    // Runs work that the delegates have put off. The default of a tenth of a second is enough for
    // the delays the tests here meet.
    void advance(double seconds = 0.1) { session.runtime().advance(seconds); }

    // ---- settings builders

    static platform::Array csDics() {
        platform::Array list;
        for (int i = 0; i < 5; ++i)
            list.emplace_back(platform::Dictionary{{"index", i}, {"sensitivity", "400"}, {"trackingSpeed", "0.6875"}});
        return list;
    }
    // The button is a bit value, so 1, 2, 4 and 8 are four different buttons. The selector is the
    // only part of the action that varies besides it.
    static platform::Dictionary actDic(uint64_t button, const char* selector) {
        platform::Dictionary func{{"Selector", selector}};
        return VT804ActionClass::actDicWithButton(button, "", 0, "", &func, "");
    }
    // A null key leaves out "matchingKey", which is how the default application is written. Empty
    // actions leave out their entry too, instead of storing an empty array.
    static platform::Dictionary appDic(const char* key, const char* name, platform::Array actions = {}) {
        platform::Dictionary d{{"name", name}};
        if (key) d["matchingKey"] = key;
        if (!actions.empty()) d["actions"] = std::move(actions);
        return d;
    }
    // The smallest device dictionary that the device check accepts.
    static platform::Dictionary devDic(int vid, const char* name, int buttons = 5) {
        return platform::Dictionary{
            {"vid", vid},
            {"pid", 0xc52b},
            {"mid", 0x4082},
            {"transport", "USB"},
            {"name", name},
            {"pointerResolution", "400"},
            {"buttonCount", buttons},
            {"viewScaleX", "3.0"},
            {"viewScaleY", "3.0"},
            {"applications", platform::Array{appDic(nullptr, "Default"), appDic("Safari.app", "Safari")}},
            {"cursorSpeeds", csDics()}};
    }

    // The ids differ only in vid, so two calls with the same number describe the same device,
    // whatever the names. The store owns the result.
    VT802DeviceClass* addDevice(int vid, const char* name) {
        VT802DeviceClass* d = VT814insertDevice(moc.get());
        d->initWithDevDic(devDic(vid, name));
        return d;
    }
    std::vector<std::string> deviceNames() {
        std::vector<std::string> names;
        for (VT802DeviceClass* d : VT814allDevices(moc.get())) names.push_back(d->displayName());
        return names;
    }

    // The file goes into the test's temporary folder, which also holds the store. The extension in
    // the name matters, since the delegates tell file kinds apart by it.
    std::filesystem::path writeFile(const std::string& name, const std::optional<platform::Data>& data) {
        EXPECT_TRUE(data);
        std::filesystem::path file = dir.path() / name;
        EXPECT_TRUE(platform::writeFileAtomically(
            file, std::string_view(reinterpret_cast<const char*>(data->data()), data->size())));
        return file;
    }
    std::filesystem::path writeDevFile(const std::string& name, platform::Array devDics) {
        return writeFile(name, VT813devSettingDataWithDevDics(std::string("Test"), std::string("1"), devDics));
    }
    std::filesystem::path writeAppFile(const std::string& name, platform::Array appDics) {
        return writeFile(name, VT813appSettingDataWithAppDics(std::string("Test"), std::string("1"), appDics));
    }
    // An application bundle folder with its identifier.
    std::filesystem::path writeApp(const std::string& name, const std::string& identifier) {
        std::filesystem::path root = dir.path() / "Applications" / (name + ".app");
        writeBundle(root, platform::Dictionary{{"CFBundleIdentifier", identifier}, {"CFBundleName", name}});
        return root;
    }

    // The order matters on destruction, which runs from the bottom up: the pane goes before the
    // store it points to, the store before the model bundle, and the session and folders last.
    TempHome home;
    TempDir dir;
    sim::Session session;
    std::optional<platform::Bundle> bundle;
    std::unique_ptr<VT814Context> moc;
    std::unique_ptr<RecordingSheetPane> pane;
};

}  // namespace qvtest
