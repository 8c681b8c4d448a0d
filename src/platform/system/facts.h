#pragma once
// Facts about the machine and the session's user that the system reads: the
// Mac's system version and toolkit version, the model identifier and its
// marketing names, the serial number, and who the user is.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

namespace platform {

struct SystemVersion {
    int major = 0;
    int minor = 0;
    int bugfix = 0;
    friend bool operator==(const SystemVersion&, const SystemVersion&) = default;
};

class SystemFacts {
public:
    virtual ~SystemFacts() = default;

    virtual SystemVersion systemVersion() const = 0;
    // The toolkit's version number (AppKit's NSAppKitVersionNumber), which the
    // system compares against fixed thresholds such as 1187 or 1349.
    virtual double appKitVersionNumber() const = 0;
    // The "hw.model" system value into out; answers 0 or the failing status.
    [[nodiscard]] virtual int modelIdentifier(std::string& out) const = 0;
    // The machine-attributes list: model identifier -> dictionary holding
    // "_LOCALIZABLE_" with "marketingModel", or "model" and "processor". None
    // when the system has no such list.
    virtual std::optional<Dictionary> machineAttributes() const = 0;
    // The machine's serial number, none when it cannot be read.
    virtual std::optional<std::string> serialNumber() const = 0;
    // The user's short (login) name, user id and primary group id.
    virtual std::string userName() const = 0;
    virtual uint32_t userID() const = 0;
    virtual uint32_t groupID() const = 0;
};

// The facts of the Linux machine the process runs on. It is no Mac, so the
// system version is the newest one this code knows (kNewestKnownSystemVersion)
// with the matching toolkit version, and the model identifier is "Linux"
// followed by the DMI product name where the kernel exposes one.
std::unique_ptr<SystemFacts> makeHostFacts();

inline constexpr SystemVersion kNewestKnownSystemVersion{10, 15, 7};
inline constexpr double kNewestKnownAppKitVersion = 1894.0;

}  // namespace platform
