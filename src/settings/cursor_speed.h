#pragma once
// The CursorSpeed entity (one of a device's five favourite cursor speeds) and
// the archived colour of a favourite.

#include <array>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "platform/store/object.h"

namespace platform {
class Bundle;
}

class VT802DeviceClass;

// A calibrated RGB colour, components 0 to 1.
struct VT805Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    friend bool operator==(const VT805Color&, const VT805Color&) = default;
};
// The non-keyed archive of a calibrated RGB colour, and back; none for bytes
// that are not such an archive.
platform::Data VT805archiveColor(const VT805Color& color);
std::optional<VT805Color> VT805unarchiveColor(const platform::Data& bytes);
// The default colour of a slot (0 to 4; other slots modulo 5).
VT805Color VT805defaultColor(int slot);

class VT805CursorSpeedClass : public platform::store::Object {
public:
    static void initClassVariablesWithController(const platform::Bundle* bundle);
    static const platform::Bundle* VT805mainBundle();

    // Favourite i with the given sensitivity and acceleration (negative:
    // the defaults 400 and 0.6875), spread 100 dots per inch apart by slot.
    VT805CursorSpeedClass* initWithIndex(int i, double sensitivity, double trackingSpeed);
    // Every attribute from the dictionary (absent keys clear); the number
    // of values refused for their type.
    int initWithCSDic(const platform::Dictionary& csDic);
    platform::Dictionary csDic() const;

    // The colour read back from the archive; the slot's default when the
    // stored data is missing or not a colour archive.
    VT805Color color() const;
    void setColor(const VT805Color& color);
    int indexValue() const;  // 0 when absent

    // 2000 minus the sensitivity, as "%g"; none without a sensitivity.
    std::optional<std::string> sensitivityDisplay() const;
    void setSensitivityDisplay(const std::optional<double>& value);
    bool validateSensitivityDisplay(double value, platform::Error* error) const;
    bool validateTrackingSpeed(double value, platform::Error* error) const;

    // The system's current acceleration for the device's kind (trackpad or
    // mouse) as "%g", rounded to four decimals.
    std::string systemTrackingSpeed() const;
    // The favourite equals what the system applies without it: the device's
    // resolution, the system's tracking speed, acceleration on.
    bool isSystemCursorSpeed() const;
    void restoreSensitivity();
    void restoreCursorSpeed();

    VT802DeviceClass* device() const;

protected:
    std::vector<std::string> keysAffecting(std::string_view key) const override;
};

// The read side of cursor-speed dictionaries.
namespace VT805 {
double sensitivity(const platform::Dictionary& csDic);
double trackingSpeed(const platform::Dictionary& csDic);
bool disableAccl(const platform::Dictionary& csDic);
// Valid with acceleration off; else tracking speed at most 20 and
// sensitivity 10 to 2000. Values of the wrong type count as absent.
bool csValidate(const platform::Dictionary& csDic);
}  // namespace VT805
