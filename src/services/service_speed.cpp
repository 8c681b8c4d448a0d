/*
 * Writes and reads pointer resolution, scroll resolution and acceleration on HID service clients.
 * The speed setters turn optional values into numbers, write the resolution first and the
 * acceleration second, and stop at the first failing step, so a failure in the second leaves the
 * new resolution in place. The vector forms repeat this for each client.
 */
#include "services/service_speed.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/fixed.h"
#include "platform/hid/io_return.h"
#include "services/errors.h"
#include "services/registry_speed.h"

using platform::ServiceClient;
using platform::Value;

namespace {

// In 16.16 form 65536 stands for 1.0: a resolution of 400 is stored as 26214400, an acceleration
// of 0.6875 as 45056.
int writeFixed(ServiceClient* client, std::string_view key, double value) {
    const Value v(static_cast<long long>(platform::X2Fix(value)));
    return client->setProperty(key, v) ? 0 : platform::kIOReturnNotPermitted;
}

// A null client, an absent property and a property without an integer value read as 0, the same as
// a stored zero.
double readFixed(ServiceClient* client, std::string_view key) {
    if (!client) return 0;
    auto v = client->copyProperty(key);
    if (!v) return 0;
    auto n = v->integer();
    return n ? platform::Fix2X(static_cast<platform::Fixed>(*n)) : 0;
}

}  // namespace

int VT852setCursorSpeed(ServiceClient* client, const std::string* accelerationName, const Value* sensitivity,
                        const Value* trackingSpeed, bool disable) {
    if (!disable) {
        // Without a usable sensitivity the resolution stays as it is, and that is no failure.
        if (auto sens = VT828doubleValue(sensitivity)) {
            if (int s = VT852setCursorSens(client, *sens)) return VT810failed(s, 8520239);
        }
    }
    const double accel = disable ? -1 : VT828doubleValue(trackingSpeed).value_or(kVT852defaultTrackingSpeed);
    if (int s = VT852setCursorAccl(client, accelerationName, accel)) return VT810failed(s, 8520247);
    return 0;
}

int VT852setCursorSens(ServiceClient* client, double sensitivity) {
    // The negated range also refuses NaN, since both comparisons are false for it.
    if (!(sensitivity >= 10 && sensitivity <= 2000)) return 8520260;
    if (!client) return platform::kIOReturnBadArgument;
    return writeFixed(client, "HIDPointerResolution", sensitivity);
}

int VT852setCursorAccl(ServiceClient* client, const std::string* accelerationName, double value) {
    if (!accelerationName || accelerationName->empty()) return 8520274;
    // There is no lower limit because -1, the value for disabled, has to pass; NaN does not.
    if (!(value <= 20)) return 8520275;
    if (!client) return platform::kIOReturnBadArgument;
    return writeFixed(client, *accelerationName, value);
}

int VT852setScrollSpeed(ServiceClient* client, const Value* factor, const Value* acceleration,
                        const std::string* accelerationName, bool disable, double baseScrollResolution) {
    if (!client) return 8520300;
    // The values for disabled: factor 0 gives k = 1 in VT852setScrollSens, so the plain base
    // resolution, up to 2000, is written.
    double f = 0, accel = -1;
    if (!disable) {
        f = VT828doubleValue(factor).value_or(0);
        accel = VT828doubleValue(acceleration).value_or(kVT852defaultScrollAcceleration);
    }
    if (int s = VT852setScrollSens(client, f, baseScrollResolution)) return VT810failed(s, 8520312);
    if (int s = VT852setScrollAccl(client, accelerationName, accel)) return VT810failed(s, 8520318);
    return 0;
}

int VT852setScrollSens(ServiceClient* client, double factor, double base) {
    if (!(base > 0)) return 8520335;
    if (!client) return platform::kIOReturnBadArgument;
    const double f = std::isnan(factor) ? 0 : std::max(factor, -100.0);
    // With base 400, factor 0.5 writes 200, while -100 gives k = 101 and 40400, clamped to 2000.
    // From factor 1 up, 1 - f would be 0 or negative, so VT830fastScrollScale supplies k instead.
    const double k = f < 1 ? 1 - f : VT830fastScrollScale();
    return writeFixed(client, "HIDScrollResolution", std::clamp(k * base, 0.0, 2000.0));
}

int VT852setScrollAccl(ServiceClient* client, const std::string* accelerationName, double value) {
    if (!accelerationName || accelerationName->empty()) return 8520371;
    if (!(value <= 20)) return 8520372;
    if (!client) return platform::kIOReturnBadArgument;
    return writeFixed(client, *accelerationName, value);
}

double VT852getCursorSens(ServiceClient* client) { return readFixed(client, "HIDPointerResolution"); }
double VT852getScrollSens(ServiceClient* client) { return readFixed(client, "HIDScrollResolution"); }

int VT852setCursorSpeed(const std::vector<platform::ServiceClientRef>& clients, const std::string* accelerationName,
                        const Value* sensitivity, const Value* trackingSpeed, bool disable) {
    int first = 0;
    // A failing client does not end the loop, so the rest still get the setting; an empty list
    // answers 0.
    for (const auto& c : clients) {
        const int s = VT852setCursorSpeed(c.get(), accelerationName, sensitivity, trackingSpeed, disable);
        if (s && !first) first = s;
    }
    return first;
}

int VT852setScrollSpeed(const std::vector<platform::ServiceClientRef>& clients, const Value* factor,
                        const Value* acceleration, const std::string* accelerationName, bool disable,
                        double baseScrollResolution) {
    int first = 0;
    for (const auto& c : clients) {
        const int s = VT852setScrollSpeed(c.get(), factor, acceleration, accelerationName, disable,
                                          baseScrollResolution);
        if (s && !first) first = s;
    }
    return first;
}
