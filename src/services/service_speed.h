#pragma once
// Cursor and scroll speed of a device through its HID service clients: a
// pointer resolution, a scroll resolution and acceleration values under the
// names of the acceleration types the device uses, each written as a 16.16
// number on one service client, so that they change that device alone.
// Which clients are written and which type names and base scroll resolution
// apply is the device object's business.
//
// A write the service refuses answers kIOReturnNotPermitted, which the setter
// that called it pushes under its own code. Main thread only.

#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/hid/event_system.h"

inline constexpr double kVT852defaultTrackingSpeed = 0.6875;
inline constexpr double kVT852defaultScrollAcceleration = 0.3125;

// Sensitivity and tracking speed are objects (numbers or number text), none
// for no value. With disable the resolution is left as it is and the
// acceleration becomes -1.
[[nodiscard]] int VT852setCursorSpeed(platform::ServiceClient* client, const std::string* accelerationName,
                                      const platform::Value* sensitivity, const platform::Value* trackingSpeed,
                                      bool disable);
// 10 to 2000; 8520260 outside.
[[nodiscard]] int VT852setCursorSens(platform::ServiceClient* client, double sensitivity);
// Up to 20 (-1 switches acceleration off); 8520274 without a name, 8520275
// above 20.
[[nodiscard]] int VT852setCursorAccl(platform::ServiceClient* client, const std::string* accelerationName,
                                     double value);

[[nodiscard]] int VT852setScrollSpeed(platform::ServiceClient* client, const platform::Value* factor,
                                      const platform::Value* acceleration, const std::string* accelerationName,
                                      bool disable, double baseScrollResolution);
// k x base, k as on the registry path, clamped to 0 ... 2000; 8520335 for a
// base of 0 or less.
[[nodiscard]] int VT852setScrollSens(platform::ServiceClient* client, double factor, double base);
[[nodiscard]] int VT852setScrollAccl(platform::ServiceClient* client, const std::string* accelerationName,
                                     double value);

// The value read back; 0 when absent.
double VT852getCursorSens(platform::ServiceClient* client);
double VT852getScrollSens(platform::ServiceClient* client);

// The same setting on each of a device's service clients: every client is
// written, and the first failure is answered.
[[nodiscard]] int VT852setCursorSpeed(const std::vector<platform::ServiceClientRef>& clients,
                                      const std::string* accelerationName, const platform::Value* sensitivity,
                                      const platform::Value* trackingSpeed, bool disable);
[[nodiscard]] int VT852setScrollSpeed(const std::vector<platform::ServiceClientRef>& clients,
                                      const platform::Value* factor, const platform::Value* acceleration,
                                      const std::string* accelerationName, bool disable, double baseScrollResolution);
