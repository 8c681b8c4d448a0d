// The upload of the cursor settings users chose, from which the web service
// recommends settings to other users of the same device model.

#include <string>
#include <utility>
#include <vector>

#include "agent/device/mouse.h"
#include "agent/engine/app_controller.h"
#include "platform/foundation/defaults.h"
#include "platform/foundation/text.h"
#include "services/web_identity.h"
#include "services/web_requests.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"

namespace {

// The user's agreement to share, which the panes keep in their host's
// defaults. The command that asks for an upload carries no proof of it, so
// the agent reads it itself.
constexpr char kQV180shareSettingsKey[] = "vantorelDriftelPrefpane_share_settings";

constexpr double kQV180defaultTrackingSpeed = 0.6875;

bool sharesSettings() {
    platform::defaults::synchronize(kQV100systemPreferencesIdentifier);
    const auto value = platform::defaults::get(kQV180shareSettingsKey, kQV100systemPreferencesIdentifier);
    return value && value->boolean().value_or(false);
}

double textValue(const platform::Value& value) {
    const std::string* text = value.string();
    return text ? platform::doubleValue(*text) : 0.0;
}

// The device's chosen speed is one worth recommending: its own, with
// acceleration, and not what the system applies anyway.
bool hasOwnCursorSpeed(const VT802DeviceClass& device) {
    if (device.value("cursorSpeedDisabled").boolean().value_or(false)) return false;
    const VT805CursorSpeedClass* speed = device.selectedCursorSpeed();
    if (!speed || speed->value("disableAccl").boolean().value_or(false)) return false;
    return textValue(speed->value("sensitivity")) != textValue(device.value("pointerResolution")) ||
           textValue(speed->value("trackingSpeed")) != kQV180defaultTrackingSpeed;
}

// A device without a date counts as never changed.
bool changedLater(const VT802DeviceClass& device, const VT802DeviceClass& than) {
    const auto date = device.value("cursorSpeedDate").date();
    if (!date) return false;
    const auto other = than.value("cursorSpeedDate").date();
    return !other || date->seconds > other->seconds;
}

}  // namespace

void AppControllerClass::uploadRecommendedSettings() {
    if (!sharesSettings()) return;

    // By the model's identity for totals, in the order first seen.
    std::vector<std::pair<std::string, const VT802DeviceClass*>> candidates;
    for (const auto& mouse : visibleDevices()) {
        const VT802DeviceClass* device = mouse->deviceObj;
        if (!device || !hasOwnCursorSpeed(*device)) continue;
        uint32_t vid = 0, pid = 0, mid = 0;
        std::string transport;
        VT836deviceIDForWebTotaling(*device, &vid, &pid, &mid, &transport);
        const std::string index = VT802DeviceClass::indexWithVID(vid, pid, mid, transport);
        auto entry = candidates.begin();
        while (entry != candidates.end() && entry->first != index) ++entry;
        if (entry == candidates.end())
            candidates.emplace_back(index, device);
        else if (changedLater(*device, *entry->second))
            entry->second = device;
    }
    for (const auto& [index, device] : candidates) VT836uploadCursorSpeedFromApp(*device, "QV");
}
