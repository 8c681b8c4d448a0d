#pragma once
// Why a device may not work: its own state (an Apple gesture device, not
// connected, switched off, served by another maker's driver) and software
// that conflicts with the agent (other makers' drivers, a key remapper, other
// applications that take mouse events through an event tap). The diagnosis
// is a pure function of the facts gathered here, so every combination can be
// checked without a window.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class VT802DeviceClass;

inline constexpr uint32_t kMicrosoftVendorID = 0x045E;
inline constexpr uint32_t kLogitechVendorID = 0x046D;
inline constexpr char kLogitechDriverID[] = "com.logitech.manager.kernel.driver";
inline constexpr char kMicrosoftDriverID[] = "com.microsoft.driver.MicrosoftMouseUSB";
inline constexpr char kKarabinerProcessPart[] = "karabiner_";
// The toolkit version from which the Microsoft driver is looked for.
inline constexpr double kMicrosoftDriverAppKitVersion = 1504;

// The mouse-button down, up and dragged events and the scroll-wheel event.
inline constexpr uint64_t kConflictingTapEvents = 0x0E4000DE;
inline constexpr uint32_t kTapListenOnly = 1;

inline constexpr int kDiagnosisTapCountFailed = 1001486;
inline constexpr int kDiagnosisTapListFailed = 1001493;

// One active event tap as the window server lists it.
struct EventTapRecord {
    uint32_t options = 0;
    uint64_t eventsOfInterest = 0;
    pid_t tappingProcess = 0;
    bool enabled = false;
};

// The event-tap listing: the status of the count call and of the list call
// (0 when each worked), and the records.
struct EventTapListing {
    int countStatus = 0;
    int listStatus = 0;
    std::vector<EventTapRecord> taps;
};

// What the system is asked about conflicting software. The pane's probes
// are the real ones; tests give their own answers.
class DiagnosisProbes {
public:
    virtual ~DiagnosisProbes() = default;
    // Where the kernel extension of the bundle identifier is installed.
    virtual std::optional<std::filesystem::path> kernelExtension(std::string_view bundleIdentifier) const = 0;
    // Whether a process whose executable name contains the text runs.
    virtual bool processNameContains(std::string_view part) const = 0;
    virtual EventTapListing eventTaps() const = 0;
    // Whether the registry holds a service of the class.
    virtual bool registryHasService(std::string_view className) const = 0;
};

// The system's probes: the running processes from /proc; no kernel
// extensions and no event taps exist on this system.
const DiagnosisProbes& systemDiagnosisProbes();

// The conflict probes made once when the view is loaded.
struct ConflictProbes {
    std::optional<std::filesystem::path> logitechOptions;
    bool karabinerElements = false;
    std::optional<std::filesystem::path> microsoftDriver;
};
ConflictProbes probeConflicts(const DiagnosisProbes& probes, double appKitVersion);

// An application that owns a conflicting tap.
struct ConflictingApp {
    std::filesystem::path path;  // its bundle, else its executable
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> version;
};

// The tapping application when the tap conflicts, else none. Processes that
// are no applications never conflict.
std::optional<ConflictingApp> isConflictedEventTap(const EventTapRecord& tap);
// Every conflicting application, in tap order, each once; none (the statuses
// pushed) when the listing failed.
std::optional<std::vector<ConflictingApp>> allConflictedEventTaps(const EventTapListing& listing);
// The first application of a known conflicting utility, else none.
// The setting of the known utilities' bundle-identifier prefixes, besides the
// one that is always known.
inline constexpr char kKnownConflictingUtilitiesKey[] = "KnownConflictingUtilities";
std::optional<ConflictingApp> conflictedEventTapInList(const std::vector<ConflictingApp>& apps);

// The device's part of the diagnosis.
struct DiagnosedDevice {
    int status = 5;  // as QV702status
    uint32_t vendorID = 0;
    std::string driverIdentifier;  // the other maker's driver (status 4)
    std::optional<std::filesystem::path> driverPath;
};
DiagnosedDevice diagnosedDevice(const VT802DeviceClass& device, const DiagnosisProbes& probes);

struct DiagnosisFacts {
    std::optional<DiagnosedDevice> device;  // none without a current device
    ConflictProbes conflicts;
    std::optional<ConflictingApp> knownTap;
    bool multitouchPresent = false;
};

bool errorInfoButton(const DiagnosisFacts& facts);
// The diagnosis text (localized), or none.
std::optional<std::string> errorInfoMessage(const DiagnosisFacts& facts);

// "VID:0x%X, PID:0x%X, MID:0x%X, %@, DevVer:0x%X, BtnCnt:%d, DevCnt:%d" from
// the registry; none without a device.
std::optional<std::string> currentDeviceInfo(const VT802DeviceClass* device);
