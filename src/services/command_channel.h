#pragma once
// The pane's commands to the agent and its Accessibility query of the agent.
//
// A command is a distributed notification named "vantorel.qvdr" whose object
// is the sending bundle's identifier and whose user information carries only
// the keys whose values were given. The sibling product's agent listens to
// the same name, so the wire form stays as it is.
//
// The agent acts only on commands that a process of its own user posted, and
// only on the eight command names below; the channel drops the others before
// the agent's observer sees them. It reads the keys with typed accessors: a
// value of the wrong type counts as absent.
//
// The query asks the running agent, by its bundle identifier, whether the
// system trusts it for Accessibility; the answer is a boolean, and every
// failure means "not trusted".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

class VT802DeviceClass;

inline constexpr char kVT824notificationName[] = "vantorel.qvdr";
inline constexpr char kQV724agentBundleIdentifier[] = "vantorel.tarn.Quorvel";
inline constexpr char kQV724paneBundleIdentifier[] = "vantorel.prefpane.Quorvel";

// Command names.
inline constexpr char kVT824deviceActionCmd[] = "Device Action Cmd";
inline constexpr char kVT824deviceActionActivateCmd[] = "Device Action Activate Cmd";
inline constexpr char kVT824changeSettingApplicationCmd[] = "Change Setting Application Cmd";
inline constexpr char kVT824cursorSpeedCmd[] = "Cursor Speed Cmd";
inline constexpr char kVT824cursorSpeedActivateCmd[] = "Cursor Speed Activate Cmd";
inline constexpr char kVT824autoCursorSnappingCmd[] = "Auto Cursor Snapping Cmd";
inline constexpr char kVT824accessibilityWarningCmd[] = "Accessibility Warning Cmd";
inline constexpr char kVT824uploadCursorSpeedCmd[] = "Upload Cursor Speed Cmd";

// User-information keys.
inline constexpr char kVT824receiverKey[] = "Receiver";
inline constexpr char kVT824commandKey[] = "Command";
inline constexpr char kVT824vidKey[] = "VID";
inline constexpr char kVT824pidKey[] = "PID";
inline constexpr char kVT824midKey[] = "MID";
inline constexpr char kVT824transportKey[] = "Transport";
inline constexpr char kVT824disabledKey[] = "Disabled";
inline constexpr char kVT824applicationMatchingKeyKey[] = "Application Matching Key";
inline constexpr char kVT824sensitivityKey[] = "Sensitivity";
inline constexpr char kVT824trackingSpeedKey[] = "TrackingSpeed";
inline constexpr char kVT824disableAcclKey[] = "DisableAccl";
inline constexpr char kVT824applicationKey[] = "Application";
inline constexpr char kVT824snappingKey[] = "Snapping";
inline constexpr char kVT824jumpKey[] = "Jump";
inline constexpr char kVT824bounceKey[] = "Bounce";

// Whether the name is one of the eight commands.
bool VT824isCommandName(std::string_view name);

// --- Sending (the pane).

// A device's identity as its record stores it; each part only when given.
struct VT824Identity {
    std::optional<uint32_t> vid;
    std::optional<uint32_t> pid;
    std::optional<uint32_t> mid;
    std::optional<std::string> transport;
};
// The identity of a Device record: the parts its record has values for;
// nothing for no record.
VT824Identity VT824identityOfDevice(const VT802DeviceClass* device);

// Posts the command with the sender as object, into the given user
// information (or a new one), setting each key whose argument is given.
// False when the notification could not be sent.
bool VT824postTARNNotification(const std::optional<std::string>& receiver, const std::optional<std::string>& command,
                               const VT824Identity& identity, std::string_view sender,
                               std::optional<platform::Dictionary> userInfo = std::nullopt);

// The three pane commands: receiver the agent, object the pane.
bool QV724postDeviceActionNotification(const VT824Identity& identity);
bool QV724postDeviceActionActivateNotification(const VT824Identity& identity, std::optional<bool> disabled);
bool QV724postChangeSettingAppNotification(const VT824Identity& identity,
                                           const std::optional<std::string>& applicationMatchingKey);

// Sender given by the caller. The two cursor-speed commands carry no
// receiver: every listening agent considers them. A null value is left out.
bool VT824postCursorSpeedNotification(const VT824Identity& identity, std::string_view sender,
                                      const platform::Value& sensitivity, const platform::Value& trackingSpeed,
                                      const platform::Value& disableAccl);
bool VT824postCursorSpeedActivateNotification(const VT824Identity& identity, std::string_view sender,
                                              std::optional<bool> disabled);
bool VT824postAutoCursorSnappingNotification(const std::optional<std::string>& receiver, std::string_view sender,
                                             const platform::Value& application = {},
                                             const platform::Value& snapping = {}, const platform::Value& jump = {},
                                             const platform::Value& bounce = {});
bool VT824postAXWarningNotification(const std::optional<std::string>& receiver, std::string_view sender);
bool VT824postUploadCursorSpeedNotification(const std::optional<std::string>& receiver, std::string_view sender);

// --- Receiving (the agent).

// A received command, read with typed accessors.
struct VT824Command {
    std::string object;                   // the sender's identifier, as it claims
    std::optional<std::string> receiver;  // none or "": every agent
    std::string command;
    uint32_t vid = 0;  // absent: 0
    uint32_t pid = 0;
    uint32_t mid = 0;
    std::string transport;
    std::optional<std::string> applicationMatchingKey;
    platform::Dictionary userInfo;  // everything as it came
    uint32_t senderUid = 0;

    // Whether it is addressed to the agent of that bundle identifier.
    bool isFor(std::string_view bundleIdentifier) const;
};

using VT824Observer = std::function<void(const VT824Command& command)>;
using VT824Registration = uint64_t;  // 0: none

// Observes the channel on the main thread; 0, or 8240016 without an
// observer. The registration goes to `registration`.
[[nodiscard]] int VT824registerTARNNotification(VT824Observer observer, VT824Registration* registration);
void VT824removeTARNNotification(VT824Registration registration);

// --- The Accessibility query.

inline constexpr char kVT816axapiEnabledRequest[] = "AXAPIEnabled Req";
// The time the pane waits for the agent's answer (60 ticks).
inline constexpr double kVT816replyTimeout = 1.0;

// Answers a request: the answer, or none for a reply without one.
using VT816Handler = std::function<std::optional<bool>(const std::string& request)>;

// Serves the queries addressed to the bundle identifier (the agent's own);
// a query from another user gets a reply without an answer. False when the
// name cannot be taken.
bool VT816installAppleEventHandler(const std::string& bundleIdentifier, VT816Handler handler);
void VT816removeAppleEventHandler(const std::string& bundleIdentifier);

// Sends the request to the running agent of the bundle identifier and, with
// an answer wanted, waits for it: 0; 8160052 when no such agent runs (nothing
// is sent); 8160084 when sending failed or no reply came within the time-out
// (the system status pushed); 8160109 when the reply has no answer.
[[nodiscard]] int VT816sendAppleEvent(const std::string& bundleIdentifier, const std::string& request, bool* answer);
// YES only when the query succeeded and the answer is YES.
bool VT816axapiEnabledAppleEvent(const std::string& bundleIdentifier);
