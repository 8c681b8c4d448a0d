/*
 * Explains to the user why a mouse may not be working. Probes of drivers, processes, event taps
 * and the registry are gathered with the current device into one DiagnosisFacts value, and free
 * functions decide from that value alone whether the error button shows and which text it gives.
 * Because the system is reached through DiagnosisProbes, the pane can be given other probes. The
 * later pane methods show the result, describe the device in one line, and apply recommended
 * cursor speeds.
 */
#include "prefpane/pane/diagnosis.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <span>

#include "platform/foundation/defaults.h"
#include "platform/foundation/text.h"
#include "platform/hid/registry.h"
#include "platform/platform.h"
#include "platform/workspace/workspace.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/host/window_helpers.h"
#include "prefpane/pane/pane.h"
#include "services/command_channel.h"
#include "services/errors.h"
#include "services/service_notify.h"
#include "services/utilities.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"
#include "settings/device_settings.h"

namespace {

// Bundle-identifier prefixes of the utilities known to take mouse events:
// one is fixed; the others' are a setting (an array of texts under
// kKnownConflictingUtilitiesKey in the agent's defaults, which the pane
// shares), so that an installation names them as their makers do.
constexpr char kFixedConflictPrefix[] = "co.smooze.macos";

std::vector<std::string> knownConflictPrefixes() {
    std::vector<std::string> prefixes{kFixedConflictPrefix};
    const std::optional<platform::Value> set = platform::defaults::get(kKnownConflictingUtilitiesKey,
                                                                       kQV724agentBundleIdentifier);
    // Entries that are not texts are skipped, and so are empty ones: every identifier starts with
    // an empty prefix, so one such entry would make each tapping application a known conflict. A
    // missing setting leaves just the fixed prefix.
    if (const platform::Array* list = set ? set->array() : nullptr)
        for (const platform::Value& v : *list)
            if (const std::string* prefix = v.string(); prefix && !prefix->empty()) prefixes.push_back(*prefix);
    return prefixes;
}

// Owners whose taps never conflict: the system's and the agent's own.
constexpr std::array<std::string_view, 2> kHarmlessTapPrefixes = {"com.apple", "vantorel.tarn.Quorvel"};

constexpr char kDriverText[] =
    "This may be due to the following driver If your mouse does not work. Please contact the manufacturer how to "
    "uninstall it.";
constexpr char kAppleText[] = "Apple Magic Mouse, Magic Trackpad and internnal trackpad are not supported.";

bool startsWithAny(std::string_view text, std::span<const std::string_view> prefixes) {
    for (std::string_view p : prefixes) {
        if (text.starts_with(p)) return true;
    }
    return false;
}

std::string text(std::string_view english) { return paneText(english).toStdString(); }

std::string pathText(const std::optional<std::filesystem::path>& p) { return p ? p->string() : std::string(); }

// The probes diagnosisFacts falls back to when the pane was given none.
class SystemProbes final : public DiagnosisProbes {
public:
    std::optional<std::filesystem::path> kernelExtension(std::string_view) const override { return std::nullopt; }

    bool processNameContains(std::string_view part) const override {
        std::error_code ec;
        // With the error code passed in, an unreadable /proc gives an empty range and the answer
        // false, not an exception.
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            // Process directories are named by number: "4312" is looked into, "self" and "meminfo"
            // are not.
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream comm(entry.path() / "comm");
            std::string command;
            // Linux cuts the name in comm to 15 characters, so a part must occur within those to
            // be found. A process that ended meanwhile fails the read and is passed over.
            if (std::getline(comm, command) && command.find(part) != std::string::npos) return true;
        }
        return false;
    }

    EventTapListing eventTaps() const override { return {}; }

    bool registryHasService(std::string_view className) const override {
        platform::Registry& registry = platform::registry();
        platform::IOObject service = registry.getMatchingService(platform::serviceMatching(className));
        if (service == platform::kIOObjectNull) return false;
        // Only existence matters, but the match comes with a reference that has to be given back.
        registry.release(service);
        return true;
    }
};

}  // namespace

const DiagnosisProbes& systemDiagnosisProbes() {
    // One shared object for the whole run, so callers may keep the reference.
    static const SystemProbes probes;
    return probes;
}

ConflictProbes probeConflicts(const DiagnosisProbes& probes, double appKitVersion) {
    ConflictProbes found;
    found.logitechOptions = probes.kernelExtension(kLogitechDriverID);
    found.karabinerElements = probes.processNameContains(kKarabinerProcessPart);
    // Below this toolkit version the driver is not asked for, and microsoftDriver stays empty,
    // which the later checks read as no conflict.
    if (appKitVersion >= kMicrosoftDriverAppKitVersion) {
        found.microsoftDriver = probes.kernelExtension(kMicrosoftDriverID);
    }
    return found;
}

std::optional<ConflictingApp> isConflictedEventTap(const EventTapRecord& tap) {
    // A tap can disturb the mouse only if it is switched on, may alter events, and covers at least
    // one of the conflicting kinds. The mask test needs a single common bit: interest 0b0110
    // against a conflicting mask of 0b0100 counts.
    if (!tap.enabled || tap.options == kTapListenOnly || (tap.eventsOfInterest & kConflictingTapEvents) == 0) {
        return std::nullopt;
    }
    for (const platform::RunningApplication& app : platform::workspace().runningApplications()) {
        if (app.pid != tap.tappingProcess) continue;
        // The owner is found by process id, and the first match settles it. An owner such as
        // "com.apple.dock" ends the search with no conflict.
        if (startsWithAny(app.bundleIdentifier, kHarmlessTapPrefixes)) return std::nullopt;
        ConflictingApp found;
        // A program without a bundle is named by its executable instead, so the user still sees a
        // path.
        found.path = app.bundlePath.empty() ? app.executablePath : app.bundlePath;
        if (!app.bundleIdentifier.empty()) found.bundleIdentifier = app.bundleIdentifier;
        found.version = VT812applicationVersion(app);
        return found;
    }
    // The owner is not among the running applications, so there is nothing to name, and the tap is
    // left out.
    return std::nullopt;
}

std::optional<std::vector<ConflictingApp>> allConflictedEventTaps(const EventTapListing& listing) {
    if (listing.countStatus != 0) {
        // The system's status is pushed first and the diagnosis code after it. The empty optional
        // tells the caller that the taps could not be read, unlike an empty vector, which means
        // that none conflicts.
        VT810stackError(nullptr, listing.countStatus);
        VT810stackError(nullptr, kDiagnosisTapCountFailed);
        return std::nullopt;
    }
    if (listing.listStatus != 0) {
        VT810stackError(nullptr, listing.listStatus);
        VT810stackError(nullptr, kDiagnosisTapListFailed);
        return std::nullopt;
    }
    std::vector<ConflictingApp> apps;
    std::set<pid_t> seen;
    for (const EventTapRecord& tap : listing.taps) {
        std::optional<ConflictingApp> app = isConflictedEventTap(tap);
        // Each process is listed once, however many taps it has. The process is marked as seen
        // only for a conflicting tap, so a listen-only tap that comes first does not hide a later
        // active one.
        if (app && seen.insert(tap.tappingProcess).second) apps.push_back(std::move(*app));
    }
    return apps;
}

std::optional<ConflictingApp> conflictedEventTapInList(const std::vector<ConflictingApp>& apps) {
    const std::vector<std::string> known = knownConflictPrefixes();
    for (const ConflictingApp& app : apps) {
        // An application without an identifier cannot be matched against the known prefixes.
        if (!app.bundleIdentifier) continue;
        // The first application in tap order wins, not the first prefix. With the fixed prefix,
        // "co.smooze.macos.helper" matches too.
        for (const std::string& prefix : known)
            if (app.bundleIdentifier->starts_with(prefix)) return app;
    }
    return std::nullopt;
}

DiagnosedDevice diagnosedDevice(const VT802DeviceClass& device, const DiagnosisProbes& probes) {
    DiagnosedDevice d;
    d.status = QV702status(device);
    d.vendorID = device.vid();
    d.driverIdentifier = device.driverManufacture();
    // A device without a driver identifier is not probed, and its path stays empty.
    if (!d.driverIdentifier.empty()) d.driverPath = probes.kernelExtension(d.driverIdentifier);
    return d;
}

namespace {

// A driver matters here only when the shown mouse is of its maker. Having no device counts as no
// conflict, whereas conflictMessage also reports the Microsoft driver when there is no device at
// all.
bool microsoftConflict(const DiagnosisFacts& f) {
    return f.conflicts.microsoftDriver && f.device && f.device->vendorID == kMicrosoftVendorID;
}

bool logitechConflict(const DiagnosisFacts& f) {
    return f.conflicts.logitechOptions && f.device && f.device->vendorID == kLogitechVendorID;
}

// Only the first cause that applies is told, in this order: Microsoft driver, Karabiner-Elements,
// Logitech driver, known tap. Reordering the tests changes what a user with several causes reads.
std::optional<std::string> conflictMessage(const DiagnosisFacts& f) {
    if (f.conflicts.microsoftDriver && (!f.device || f.device->vendorID == kMicrosoftVendorID)) {
        return text(kDriverText) + "\n\n" + f.conflicts.microsoftDriver->string();
    }
    if (f.conflicts.karabinerElements) {
        return text("You need to specify this mouse to be ignored in Devices tab of Karabiner-Elements Preferences.");
    }
    if (logitechConflict(f)) return text(kDriverText) + "\n\n" + f.conflicts.logitechOptions->string() + "\n";
    if (f.knownTap) {
        // The placeholders are filled in order with path, identifier and version; "---" stands in
        // for a missing one.
        return paneFormat(
                   "This may be due to the following application If your mouse does not work. Please quit it "
                   "to see if your mouse works or not.\n\n%@\n(%@, %@)\n",
                   {QString::fromStdString(f.knownTap->path.string()),
                    QString::fromStdString(f.knownTap->bundleIdentifier.value_or("---")),
                    QString::fromStdString(f.knownTap->version.value_or("---"))})
            .toStdString();
    }
    return std::nullopt;
}

}  // namespace

bool errorInfoButton(const DiagnosisFacts& f) {
    // Status 5 is the one state that needs a conflict to show the button. No device or any other
    // status shows it at once.
    if (!f.device || f.device->status != 5) return true;
    return microsoftConflict(f) || f.conflicts.karabinerElements || logitechConflict(f) || f.knownTap.has_value();
}

std::optional<std::string> errorInfoMessage(const DiagnosisFacts& f) {
    if (f.device) {
        // Statuses 1, 3 and 4 have a text of their own, whatever conflicts exist. Those that leave
        // the switch go on to conflictMessage, which may still find nothing.
        switch (f.device->status) {
            case 1: return text(kAppleText);
            case 2:
                // A conflict explains a missing mouse better than "not connected". With status 2
                // and Karabiner running, the user reads the Karabiner advice; a Logitech conflict
                // does not count here.
                if (microsoftConflict(f) || f.conflicts.karabinerElements) break;
                return text("This mouse is not connected.");
            case 3:
                return text(
                    "You have disabled Quorvel for this mouse.\n\nUse System Preferences or the specific driver to "
                    "configure it.");
            case 4:
                return text(kDriverText) + "\n\n" + pathText(f.device->driverPath) + "\n(" +
                       f.device->driverIdentifier + ")\n";
            default: break;
        }
    } else if (!f.conflicts.microsoftDriver && !f.conflicts.karabinerElements) {
        // Without a device or one of those two conflicts, built-in or Apple multitouch hardware
        // decides the text. A known tap is not mentioned in this state.
        if (f.multitouchPresent) return text(kAppleText);
        return text("Configurable mouse is not found.");
    }
    return conflictMessage(f);
}

std::optional<std::string> currentDeviceInfo(const VT802DeviceClass* device) {
    if (!device) return std::nullopt;
    platform::Registry& registry = platform::registry();
    platform::IOObject entry = platform::kIOObjectNull;
    if (!device->registryList().empty()) {
        entry = device->registryList().front();
        // The entry belongs to the device, so a reference of our own is taken. If that fails, the
        // clients are tried as if there had been no entry.
        if (registry.retain(entry) != 0) entry = platform::kIOObjectNull;
    }
    for (const auto& client : device->clientList()) {
        // Stops at the first entry obtained. Whether retained above or created from a client,
        // exactly one reference is held afterwards, and the single release below covers both.
        if (entry != platform::kIOObjectNull) break;
        entry = VT852createRegistry(client.get());
    }
    int64_t buttons = 0;
    int64_t version = 0;
    if (entry != platform::kIOObjectNull) {
        // The button count is searched for in the entries beneath this one too, while the version
        // is read from the entry itself. A missing property or one that is not an integer shows as
        // 0.
        std::optional<platform::Value> count = registry.searchProperty(entry, "HIDPointerButtonCount",
                                                                       platform::kIORegistryIterateRecursively);
        if (count) buttons = count->integer().value_or(0);
        std::optional<platform::Value> number = registry.property(entry, "VersionNumber");
        if (number) version = number->integer().value_or(0);
        registry.release(entry);
    }
    int devices = 0;
    // Counts the HID devices at the same location, which needs a known location; otherwise DevCnt
    // is 0.
    if (device->locationID()) {
        platform::Dictionary matching = platform::serviceMatching("IOHIDDevice");
        matching["LocationID"] = int64_t(*device->locationID());
        platform::IOObject iterator = platform::kIOObjectNull;
        if (registry.getMatchingServices(matching, &iterator) == 0 && iterator != platform::kIOObjectNull) {
            while (platform::IOObject service = registry.iteratorNext(iterator)) {
                // Shims are left out of the count but still released: three services of which one
                // is a shim give DevCnt:2.
                if (registry.className(service) != "IOHIDDeviceShim") ++devices;
                registry.release(service);
            }
            registry.release(iterator);
        }
    }
    char line[256];
    // snprintf cuts the line at 255 characters, so a long transport name cannot overrun the
    // buffer. Ids print in hexadecimal: a vid of 4660 gives VID:0x1234.
    std::snprintf(line, sizeof line, "VID:0x%X, PID:0x%X, MID:0x%X, %s, DevVer:0x%X, BtnCnt:%d, DevCnt:%d",
                  device->vid(), device->pid(), device->mid(), device->transport().c_str(), unsigned(version),
                  int(buttons), devices);
    return std::string(line);
}

// ---- The pane's diagnosis

DiagnosisFacts vantorel_Quorvel_prefpane::diagnosisFacts() {
    const DiagnosisProbes& probes = diagnosisProbes_ ? *diagnosisProbes_ : systemDiagnosisProbes();
    DiagnosisFacts facts;
    if (currentDevice) facts.device = diagnosedDevice(*currentDevice, probes);
    // The braces fill ConflictProbes by position, so this order must follow its declaration. These
    // three come from the pane's members and are not probed again here, unlike the taps and the
    // multitouch service.
    facts.conflicts = {logitechOptions, karabinerElements, microsoftDriver};
    // If the taps cannot be read, knownTap stays empty and the diagnosis goes on with the other
    // facts.
    if (std::optional<std::vector<ConflictingApp>> apps = allConflictedEventTaps(probes.eventTaps())) {
        facts.knownTap = conflictedEventTapInList(*apps);
    }
    facts.multitouchPresent = probes.registryHasService("AppleMultitouchDevice");
    return facts;
}

// The leading :: picks the free function, which the member of the same name would otherwise hide.
bool vantorel_Quorvel_prefpane::errorInfoButton() { return ::errorInfoButton(diagnosisFacts()); }

std::optional<std::string> vantorel_Quorvel_prefpane::errorInfoMessage() {
    return ::errorInfoMessage(diagnosisFacts());
}

void vantorel_Quorvel_prefpane::showErrorInfo() {
    // Worked out afresh at the click, since the cause may have gone after the button was shown.
    std::optional<std::string> message = errorInfoMessage();
    if (!message) {
        // Nothing to explain any more: the button's binding hides it.
        emit errorInfoButtonChanged();
        return;
    }
    std::string informative;
    if (currentDevice) {
        // The ids go below the message as detail; without a device that part stays empty.
        informative = platform::formatC("VID:0x%X, PID:0x%X, MID:0x%X Transport:%s", currentDevice->vid(),
                                        currentDevice->pid(), currentDevice->mid(), currentDevice->transport().c_str());
    }
    QV812sheetAlert(nullptr, *message, informative);
}

std::optional<std::string> vantorel_Quorvel_prefpane::currentDeviceInfo() const {
    return ::currentDeviceInfo(currentDevice);
}

void vantorel_Quorvel_prefpane::showRecommendedWindow() { VT838RecdWinClass::sharedShow(currentDevice); }

void vantorel_Quorvel_prefpane::applyRecommendedSens(double sensitivity, double acceleration,
                                                     const VT802DeviceClass* device) {
    // The recommendation was made for one device, so it is dropped if the user has selected
    // another in the meantime.
    if (!device || device != currentDevice) return;
    if (device->value("cursorSpeedDisabled").boolean().value_or(false)) return;
    VT805CursorSpeedClass* speed = device->selectedCursorSpeed();
    // A locked speed is left as it is, and so is a device whose cursor speed is disabled.
    if (!speed || speed->value("isLocked").boolean().value_or(false)) return;
    // Compared as the texts that would be stored, so 400 and "400.0" agree.
    const std::string sens = platform::formatG(sensitivity);
    const std::string accl = platform::formatG(acceleration);
    const std::string* storedAccl = speed->value("trackingSpeed").string();
    // Switched-off acceleration counts as a difference, so matching numbers are still applied and
    // the acceleration is turned on.
    const bool acclOn = !speed->value("disableAccl").boolean().value_or(false);
    if (acclOn && speed->sensitivityDisplay() == sens && storedAccl &&
        platform::formatG(platform::doubleValue(*storedAccl)) == accl) {
        return;
    }
    speed->setValue("disableAccl", platform::Value(false));
    // The number is read back from its text, so a second call with the same values compares equal
    // and returns early.
    speed->setSensitivityDisplay(platform::doubleValue(sens));
    speed->setValue("trackingSpeed", platform::Value(accl));
}

void vantorel_Quorvel_prefpane::deviceTest() {
    if (!managedObjectContext) return;
    // The results are dropped: this only runs the three fetches, and does nothing without a
    // context.
    for (const char* entity : {"CursorSpeed", "Application", "Action"}) {
        (void)managedObjectContext->fetch(platform::store::FetchRequest(entity));
    }
}

void vantorel_Quorvel_prefpane::actionTest() {
    // Undo steps are cleared and the context is cleaned up before the fetch, so the actions are
    // read from the cleaned state.
    removeAllUndoActions();
    cleanupMOC();
    if (managedObjectContext) (void)managedObjectContext->fetch(platform::store::FetchRequest("Action"));
}
