#pragma once
// Cursor and scroll speed of a pointing device through its "IOHIPointing"
// registry entry, and the system's own values that a restore puts back.
//
// Cursor: a sensitivity (dots per inch, 10 to 2000) is applied by rescaling
// the input axis of the entry's acceleration table, never by changing the
// entry's resolution; the tracking speed (0 to 20, -1 switches acceleration
// off) is written as the value of this system's own acceleration type, which
// becomes the entry's type. Scroll: a scroll resolution derived from the
// device's, a sensitivity factor and the cursor ratio, and a scroll
// acceleration under this system's own scroll type.
//
// The type (and scroll resolution) found before the first change is preserved
// on the entry itself, so an agent restarted while the device stays plugged in
// still restores the right values. Property names are VT812RegistryKey's
// (speed_tables.h). Every step's failure is pushed and answered with the
// step's code; earlier steps stay in effect. Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"
#include "platform/hid/registry.h"

// A value given as an object: a number, or number text in the C locale; none
// for no value, another type, or a number that is not one (NaN).
std::optional<double> VT828doubleValue(const platform::Value* value);

// ---- Cursor (module 828).
inline constexpr double kVT828defaultTrackingSpeed = 0.6875;
inline constexpr double kVT828defaultResolution = 400.0;

[[nodiscard]] int VT828setCursorSpeed(platform::IOObject entry, const platform::Value* sensitivity,
                                      const platform::Value* trackingSpeed, bool disable);
[[nodiscard]] int VT828restoreCursorSpeed(platform::IOObject entry);
[[nodiscard]] int VT828setCursorSens(platform::IOObject entry, double sensitivity);
[[nodiscard]] int VT828correctAcclTableSens(platform::IOObject entry, double resolution, double acceleration);
[[nodiscard]] int VT828changeCursorAcclType(platform::IOObject entry);
[[nodiscard]] int VT828restoreCursorAcclType(platform::IOObject entry);
[[nodiscard]] int VT828setCursorAccl(platform::IOObject entry, double acceleration);
[[nodiscard]] int VT828setCursorAcclRegistry(platform::IOObject entry, double acceleration);
// The entry's pointer resolution: a 16.16 number, or data whose first four
// bytes hold one in host order; 400 when absent (or not above 0).
double VT828systemCursorSens(platform::IOObject entry);
// The preserved type, else the current one.
std::string VT828systemCursorAcclType(platform::IOObject entry);
// The HID system's acceleration for the type, cut to 1/65536 and capped at
// 20; 0 without a type or when the HID system does not answer.
double VT828systemCursorAccl(std::optional<std::string_view> type);
double VT828systemCursorAcclForRegistry(platform::IOObject entry);
// This system's acceleration value on the entry; -32768 when absent.
double VT828cursorAcclRegistry(platform::IOObject entry);
std::string VT828cursorAcclTypeRegistry(platform::IOObject entry);
// None when absent or empty.
std::optional<std::string> VT828preservedCursorAcclType(platform::IOObject entry);
[[nodiscard]] int VT828setPreservedCursorAcclType(platform::IOObject entry, const std::string* type);
[[nodiscard]] int VT828setCursorAcclTypeRegistry(platform::IOObject entry, const std::string* type);
std::optional<platform::Data> VT828cursorAcclTable(platform::IOObject entry);
[[nodiscard]] int VT828setCursorAcclTable(platform::IOObject entry, const platform::Data* table);

// ---- Scroll (module 830).
inline constexpr double kVT830defaultScrollAcceleration = 0.3125;
inline constexpr double kVT830defaultScrollResolution = 9.0;
// The k of a sensitivity factor of 1 or more: a little above 0.001.
double VT830fastScrollScale();

// A missing sensitivity or factor reads as 0 (a sensitivity of 0 stands for
// the entry's pointer resolution), a missing acceleration as 0.3125.
[[nodiscard]] int VT830setScrollSpeed(platform::IOObject entry, const platform::Value* cursorSensitivity,
                                      const platform::Value* factor, const platform::Value* acceleration, bool disable);
[[nodiscard]] int VT830setScrollSpeedVal(platform::IOObject entry, bool disable, double cursorSensitivity,
                                         double factor, double acceleration);
[[nodiscard]] int VT830setScrollSens(platform::IOObject entry, double cursorSensitivity, double factor);
[[nodiscard]] int VT830changeScrollAcclType(platform::IOObject entry);
[[nodiscard]] int VT830setScrollAccl(platform::IOObject entry, double acceleration);
[[nodiscard]] int VT830restoreScrollSpeed(platform::IOObject entry);
[[nodiscard]] int VT830restoreScrollAcclType(platform::IOObject entry);
// The parent's scroll resolution, else the preserved one, else the entry's,
// else 9.
double VT830systemScrollSens(platform::IOObject entry);
// The preserved type (an empty text counts), else the current one.
std::string VT830systemScrollAcclType(platform::IOObject entry);
double VT830systemScrollAccl(std::optional<std::string_view> type);
double VT830systemScrollAcclForRegistry(platform::IOObject entry);
double VT830scrollAcclRegistry(platform::IOObject entry);
// Sets the HID system's own setting of the type.
[[nodiscard]] int VT830setSystemScrollAccl(std::optional<std::string_view> type, double value);
[[nodiscard]] int VT830setSystemScrollAcclForRegistry(platform::IOObject entry, double value);
double VT830systemScrollAcclForMouse();
double VT830systemScrollAcclForTrackpad();

std::string VT830scrollAcclTypeRegistry(platform::IOObject entry);
std::optional<std::string> VT830preservedScrollAcclType(platform::IOObject entry);
[[nodiscard]] int VT830setPreservedScrollAcclType(platform::IOObject entry, const std::string* type);
[[nodiscard]] int VT830setScrollAcclTypeRegistry(platform::IOObject entry, const std::string* type);
// Resolutions; -1 when absent.
double VT830providerScrollSens(platform::IOObject entry);
double VT830preservedScrollSens(platform::IOObject entry);
double VT830scrollSensRegistry(platform::IOObject entry);
[[nodiscard]] int VT830setPreservedScrollSens(platform::IOObject entry, double value);
[[nodiscard]] int VT830setScrollSensRegistry(platform::IOObject entry, double value);
