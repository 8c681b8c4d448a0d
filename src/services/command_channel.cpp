/*
 * Turns the pane's commands into distributed notifications, turns received ones back into
 * VT824Command values, and carries a yes/no query beside them. The posting functions end in
 * VT824postTARNNotification, which adds receiver, command and device identity to the optional
 * values they gathered. The callback set up by VT824registerTARNNotification checks the sender's
 * user and the command name before it unpacks the keys. It does not compare the receiver, so an
 * observer has to ask isFor itself. The query pairs a served handler with VT816sendAppleEvent,
 * whose status codes VT816axapiEnabledAppleEvent folds into one boolean.
 */
#include "services/command_channel.h"

#include <array>

#include "platform/platform.h"
#include "platform/runtime/distributed.h"
#include "platform/system/facts.h"
#include "services/errors.h"
#include "settings/device.h"

using platform::Dictionary;
using platform::Value;

namespace {

// The Apple Event Manager's statuses, kept for the error stack.
constexpr int kErrAETimeout = -1712;
constexpr int kErrAEDescNotFound = -1701;

// A command added to the header must be listed here too, or the receiving callback drops it
// although posting it works. The array size has to match the list: a spare element would be an
// empty name, and an empty command would then pass the check.
constexpr std::array<std::string_view, 8> kCommands = {
    kVT824deviceActionCmd,         kVT824deviceActionActivateCmd, kVT824changeSettingApplicationCmd,
    kVT824cursorSpeedCmd,          kVT824cursorSpeedActivateCmd,  kVT824autoCursorSnappingCmd,
    kVT824accessibilityWarningCmd, kVT824uploadCursorSpeedCmd,
};

// None keeps a missing number apart from a stored 0. The cast keeps the low 32 bits, so a stored
// -1 becomes 4294967295.
std::optional<uint32_t> storedUnsigned(const VT802DeviceClass& device, std::string_view key) {
    if (auto v = device.value(key).integer()) return static_cast<uint32_t>(*v);
    return std::nullopt;
}

void setIfGiven(Dictionary& info, const char* key, const Value& value) {
    if (!value.isNull()) info[key] = value;
}

std::optional<std::string> textAt(const Dictionary& d, std::string_view key) {
    if (const std::string* s = platform::stringAt(d, key)) return *s;
    return std::nullopt;
}

// A missing key and a sent 0 both give 0; an observer that must tell them apart has to look in
// userInfo. 4294967297, which is 2^32 + 1, gives 1.
uint32_t unsignedAt(const Dictionary& d, std::string_view key) {
    // As the platform's numbers read as unsigned 32-bit: the low 32 bits.
    return static_cast<uint32_t>(platform::integerAt(d, key).value_or(0));
}

bool fromOwnUser(uint32_t senderUid) { return senderUid == platform::facts().userID(); }

}  // namespace

bool VT824isCommandName(std::string_view name) {
    for (auto c : kCommands)
        if (c == name) return true;
    return false;
}

VT824Identity VT824identityOfDevice(const VT802DeviceClass* device) {
    VT824Identity id;
    if (!device) return id;
    id.vid = storedUnsigned(*device, "vid");
    id.pid = storedUnsigned(*device, "pid");
    id.mid = storedUnsigned(*device, "mid");
    if (const std::string* t = device->value("transport").string()) id.transport = *t;
    return id;
}

bool VT824postTARNNotification(const std::optional<std::string>& receiver, const std::optional<std::string>& command,
                               const VT824Identity& identity, std::string_view sender,
                               std::optional<Dictionary> userInfo) {
    // The argument keys are written after the caller's dictionary is taken over, so an argument
    // that is given replaces an entry of the same name.
    Dictionary info = userInfo ? std::move(*userInfo) : Dictionary{};
    if (receiver) info[kVT824receiverKey] = *receiver;
    if (command) info[kVT824commandKey] = *command;
    if (identity.vid) info[kVT824vidKey] = *identity.vid;
    if (identity.pid) info[kVT824pidKey] = *identity.pid;
    if (identity.mid) info[kVT824midKey] = *identity.mid;
    if (identity.transport) info[kVT824transportKey] = *identity.transport;
    return platform::distributed().post(kVT824notificationName, std::string(sender), info);
}

bool QV724postDeviceActionNotification(const VT824Identity& identity) {
    return VT824postTARNNotification(kQV724agentBundleIdentifier, kVT824deviceActionCmd, identity,
                                     kQV724paneBundleIdentifier);
}

// Leaving `disabled` out and passing false differ on the wire: the first sends no Disabled key,
// the second sends it as false.
bool QV724postDeviceActionActivateNotification(const VT824Identity& identity, std::optional<bool> disabled) {
    Dictionary info;
    if (disabled) info[kVT824disabledKey] = *disabled;
    return VT824postTARNNotification(kQV724agentBundleIdentifier, kVT824deviceActionActivateCmd, identity,
                                     kQV724paneBundleIdentifier, std::move(info));
}

bool QV724postChangeSettingAppNotification(const VT824Identity& identity,
                                           const std::optional<std::string>& applicationMatchingKey) {
    Dictionary info;
    if (applicationMatchingKey) info[kVT824applicationMatchingKeyKey] = *applicationMatchingKey;
    return VT824postTARNNotification(kQV724agentBundleIdentifier, kVT824changeSettingApplicationCmd, identity,
                                     kQV724paneBundleIdentifier, std::move(info));
}

bool VT824postCursorSpeedNotification(const VT824Identity& identity, std::string_view sender, const Value& sensitivity,
                                      const Value& trackingSpeed, const Value& disableAccl) {
    Dictionary info;
    setIfGiven(info, kVT824sensitivityKey, sensitivity);
    setIfGiven(info, kVT824trackingSpeedKey, trackingSpeed);
    setIfGiven(info, kVT824disableAcclKey, disableAccl);
    return VT824postTARNNotification(std::nullopt, kVT824cursorSpeedCmd, identity, sender, std::move(info));
}

bool VT824postCursorSpeedActivateNotification(const VT824Identity& identity, std::string_view sender,
                                              std::optional<bool> disabled) {
    Dictionary info;
    if (disabled) info[kVT824disabledKey] = *disabled;
    return VT824postTARNNotification(std::nullopt, kVT824cursorSpeedActivateCmd, identity, sender, std::move(info));
}

// The empty identity adds no device keys; the receiving side then reads vid, pid and mid as 0 and
// transport as an empty string.
bool VT824postAutoCursorSnappingNotification(const std::optional<std::string>& receiver, std::string_view sender,
                                             const Value& application, const Value& snapping, const Value& jump,
                                             const Value& bounce) {
    Dictionary info;
    setIfGiven(info, kVT824applicationKey, application);
    setIfGiven(info, kVT824snappingKey, snapping);
    setIfGiven(info, kVT824jumpKey, jump);
    setIfGiven(info, kVT824bounceKey, bounce);
    return VT824postTARNNotification(receiver, kVT824autoCursorSnappingCmd, {}, sender, std::move(info));
}

bool VT824postAXWarningNotification(const std::optional<std::string>& receiver, std::string_view sender) {
    return VT824postTARNNotification(receiver, kVT824accessibilityWarningCmd, {}, sender);
}

bool VT824postUploadCursorSpeedNotification(const std::optional<std::string>& receiver, std::string_view sender) {
    return VT824postTARNNotification(receiver, kVT824uploadCursorSpeedCmd, {}, sender);
}

bool VT824Command::isFor(std::string_view bundleIdentifier) const {
    return !receiver || receiver->empty() || *receiver == bundleIdentifier;
}

int VT824registerTARNNotification(VT824Observer observer, VT824Registration* registration) {
    // Cleared before the observer check, so a failed registration leaves 0, which
    // VT824removeTARNNotification ignores.
    if (registration) *registration = 0;
    if (!observer) return 8240016;
    auto id = platform::distributed().addObserver(
        kVT824notificationName, std::nullopt,
        [observer = std::move(observer)](const platform::DistributedNotification& n) {
            // Any process of the session may post this name: only the user's
            // own processes, with a command we know, are listened to.
            if (!fromOwnUser(n.senderUid)) return;
            auto command = textAt(n.userInfo, kVT824commandKey);
            if (!command || !VT824isCommandName(*command)) return;
            VT824Command c;
            c.object = n.object;
            c.receiver = textAt(n.userInfo, kVT824receiverKey);
            c.command = std::move(*command);
            c.vid = unsignedAt(n.userInfo, kVT824vidKey);
            c.pid = unsignedAt(n.userInfo, kVT824pidKey);
            c.mid = unsignedAt(n.userInfo, kVT824midKey);
            c.transport = textAt(n.userInfo, kVT824transportKey).value_or("");
            c.applicationMatchingKey = textAt(n.userInfo, kVT824applicationMatchingKeyKey);
            // Keys without a field of their own, such as Sensitivity or Snapping, reach the
            // observer through this copy.
            c.userInfo = n.userInfo;
            c.senderUid = n.senderUid;
            // The command is a local of this callback, so an observer that needs it later must
            // copy it.
            observer(c);
        });
    if (registration) *registration = id;
    return 0;
}

void VT824removeTARNNotification(VT824Registration registration) {
    if (registration) platform::distributed().removeObserver(registration);
}

bool VT816installAppleEventHandler(const std::string& bundleIdentifier, VT816Handler handler) {
    // An empty std::function would throw when a query called it, so it is refused before the name
    // is served.
    if (!handler) return false;
    return platform::distributed().serveQueries(
        bundleIdentifier,
        [handler = std::move(handler)](const std::string& request, uint32_t senderUid) -> std::optional<bool> {
            // The handler is not called for another user. VT816sendAppleEvent reports the
            // resulting reply as 8160109 when its caller wanted an answer.
            if (!fromOwnUser(senderUid)) return std::nullopt;
            return handler(request);
        });
}

void VT816removeAppleEventHandler(const std::string& bundleIdentifier) {
    platform::distributed().stopServing(bundleIdentifier);
}

// `answer` is written only when the query was answered, so the caller must initialise it. A null
// `answer` means delivery is enough: a time-out or a reply without an answer then counts as 0,
// while a missing agent or a failed send is still an error.
int VT816sendAppleEvent(const std::string& bundleIdentifier, const std::string& request, bool* answer) {
    const platform::QueryResult r = platform::distributed().query(bundleIdentifier, request, kVT816replyTimeout);
    switch (r.status) {
        case platform::QueryStatus::NoService: return 8160052;
        case platform::QueryStatus::Failed:
            // A system status of 0 would put success on the error stack, so the time-out status
            // takes its place.
            VT810stackError(nullptr, r.systemStatus ? r.systemStatus : kErrAETimeout);
            return 8160084;
        case platform::QueryStatus::TimedOut:
            if (!answer) return 0;
            VT810stackError(nullptr, kErrAETimeout);
            return 8160084;
        case platform::QueryStatus::NoAnswer:
            if (!answer) return 0;
            VT810stackError(nullptr, kErrAEDescNotFound);
            return 8160109;
        case platform::QueryStatus::Answered:
            if (answer) *answer = r.answer;
            return 0;
    }
    return 8160084;
}

bool VT816axapiEnabledAppleEvent(const std::string& bundleIdentifier) {
    bool answer = false;
    // Both parts are needed: an agent that replies NO gives status 0 with `answer` false, and no
    // running agent gives 8160052.
    return VT816sendAppleEvent(bundleIdentifier, kVT816axapiEnabledRequest, &answer) == 0 && answer;
}
