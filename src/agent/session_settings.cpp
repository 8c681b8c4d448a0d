#include "agent/session_settings.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/platform.h"
#include "platform/workspace/workspace.h"
#include "services/device_notify.h"
#include "services/key_names.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/definitions.h"
#include "settings/device.h"
#include "settings/kinds/shortcut.h"
#include "settings/store.h"
#include "sim/session_player.h"

using platform::Dictionary;

namespace {

// A decimal parameter is stored as a number, as the editor stores counts
// and codes; anything else as text.
platform::Value parameterValue(const std::string& text) {
    const bool decimal = !text.empty() && text.size() < 19 &&
                         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (decimal) return platform::Value(static_cast<long long>(std::stoll(text)));
    return platform::Value(text);
}

// The key of a kind's operation in the action's function; none for the
// kinds whose function has no single operation.
std::optional<std::string> opKeyOf(const std::string& kind) {
    static const std::map<std::string, std::string> keys = {
        {"Click", "Click Op"},           {"System Control", "System Op"},   {"Application Switcher", "Switcher Op"},
        {"Music Control", "Music Op"},   {"Mission Control", "Mission Op"}, {"Cursor Snapping", "Snapping Op"},
        {"Device Control", "Device Op"},
    };
    auto it = keys.find(kind);
    if (it == keys.end()) return std::nullopt;
    return it->second;
}

// A key list as the editor records one: keys by their codes, without a
// layout to convert them through.
platform::Array shortcutList(const std::vector<sim::SessionKey>& keys) {
    platform::Array list;
    for (const sim::SessionKey& k : keys) {
        char wait[32];
        std::snprintf(wait, sizeof wait, "%g", k.seconds);
        list.push_back(platform::Value(k.wait ? QV754::shortcutWithOp("Wait", "", 0, "", "", kQV712noKeycode, 0, wait)
                                              : QV754::shortcutWithOp("", "", 0, "", "", k.keyCode, k.flags, "")));
    }
    return list;
}

// The device's record in the store, found by its identity or made as the
// agent makes one for a new device.
VT802DeviceClass* recordFor(const sim::PluggedDevice& device, VT814Context* moc, std::string* error) {
    const platform::IOObject entry = device.devices->handle(device.interfaces[0].pointing);
    uint32_t vid = 0, pid = 0, mid = 0, index = 0;
    std::optional<std::string> transport;
    std::optional<uint32_t> location;
    const int status = VT822registryInfo(entry, &vid, &pid, &mid, &transport, &location, &index, nullptr);
    VT802DeviceClass* record = nullptr;
    if (status == 0) {
        record = VT814fetchDevice(vid, pid, mid, transport.value_or(""), moc);
        if (!record) record = QV714insertDefinedDevice(vid, pid, mid, transport.value_or(""), entry, moc, -1, -1);
    }
    platform::registry().release(entry);
    if (!record) *error = "the device's record cannot be made (status " + std::to_string(status) + ")";
    return record;
}

}  // namespace

bool storeSessionSettings(const sim::SessionPlayer& player, const platform::Bundle* modelBundle, std::string* error) {
    const sim::SessionFile& file = player.file();
    if (file.actions.empty()) return true;
    std::string failure;
    std::unique_ptr<VT814Context> moc;
    platform::Error storeError;
    if (VT814openMOC(modelBundle, false, &moc, &storeError) != 0) {
        *error = "the settings store cannot be opened";
        return false;
    }
    const auto& kinds = VT804ActionClass::VT804selectorList();
    std::map<std::string, VT802DeviceClass*> records;
    std::map<std::pair<std::string, std::string>, VT803AppClass*> apps;
    for (const sim::SessionAction& a : file.actions) {
        auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(a.line) + ": " + what;
            return false;
        };
        if (std::find(kinds.begin(), kinds.end(), a.kind) == kinds.end()) {
            std::string list;
            for (const std::string& k : kinds) list += (list.empty() ? "" : ", ") + k;
            return fail("unknown action kind \"" + a.kind + "\" (" + list + ")");
        }
        VT802DeviceClass*& record = records[a.device];
        if (!record && !(record = recordFor(*player.device(a.device), moc.get(), &failure))) return fail(failure);
        VT803AppClass*& app = apps[{a.device, a.app}];
        if (!app && a.app.empty()) {
            app = record->defApplication();
            if (!app) app = record->insertDefApplication();
        } else if (!app) {
            const pid_t pid = *player.pid(a.app);
            // By its dictionary: a record made from the running application
            // would need a bookmark of a bundle that a simulated app lacks.
            for (const platform::RunningApplication& running : platform::workspace().runningApplications())
                if (running.pid == pid)
                    app = record->insertApplicationWithObject(
                        Dictionary{{"matchingKey", VT803AppClass::matchingKeyFromProc(running)},
                                   {"name", running.localizedName},
                                   {"bundleID", running.bundleIdentifier}});
        }
        if (!app) return fail("the application's record cannot be made");
        VT804ActionClass* action = app->insertActionWithButton(a.buttons, a.scroll, a.modkeys);
        if (!action) return fail("the action's record cannot be made");
        Dictionary func{{"Selector", a.kind}};
        if (!a.op.empty()) {
            const std::optional<std::string> opKey = opKeyOf(a.kind);
            if (!opKey) return fail("the kind \"" + a.kind + "\" takes no operation; give its settings as KEY=VALUE");
            func[*opKey] = a.op;
        }
        for (const auto& [key, value] : a.parameters) func[key] = parameterValue(value);
        if (!a.keys.empty()) func["Shortcut List"] = shortcutList(a.keys);
        action->setFuncWithDictionary(&func);
        // A one-way roll or tilt is used only with the flags the editor sets
        // when the axis is switched to its one-way actions; without them the
        // layering drops it in favour of the inherited two-way action.
        if (action->isOneWayScroll()) {
            action->setPrefersToTwoWayScroll(true);
            action->setDeleteProtected(true);
        }
    }
    if (VT814saveMOC(moc.get(), &storeError) != 0) {
        *error = "the settings store cannot be saved";
        return false;
    }
    return true;
}
