/*
 * Applies cursor and scroll speed to a pointing device by writing properties of its registry
 * entry, and puts the system's values back on restore. Both halves work alike: scale a resolution
 * or table, remember the acceleration type in force, switch the entry to this system's own type,
 * then write the acceleration under that type's name. The entry itself is the only store, so each
 * call reads back what earlier calls wrote. That makes order matter: the original type must be
 * preserved before it is overwritten, and a restore looks it up to ask the HID system for the
 * matching acceleration.
 */
#include "services/registry_speed.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/foundation/fixed.h"
#include "platform/foundation/text.h"
#include "platform/hid/hid_system.h"
#include "platform/platform.h"
#include "services/errors.h"
#include "services/speed_tables.h"

using platform::Data;
using platform::IOObject;
using platform::Value;

namespace {

// In the calls below, indexes up to 6 and 14 are used by the cursor functions, 7 to 13 by the
// scroll functions.
const char* key(int index) { return VT812RegistryKey(index); }

std::optional<Value> prop(IOObject entry, int index) { return platform::registry().property(entry, key(index)); }

int write(IOObject entry, int index, const Value& value) {
    return platform::registry().setProperty(entry, key(index), value);
}

// A property that is not text reads as absent, so callers fall back to their default.
std::optional<std::string> text(IOObject entry, int index) {
    auto v = prop(entry, index);
    if (v && v->string()) return *v->string();
    return std::nullopt;
}

// A 16.16 resolution held as a number, or as data starting with a host-order
// 32-bit integer.
std::optional<double> fixedValue(const std::optional<Value>& v) {
    if (!v) return std::nullopt;
    // 26214400 reads as 400.0, since 400 * 65536 = 26214400.
    if (auto n = v->integer()) return platform::Fix2X(static_cast<platform::Fixed>(*n));
    if (const Data* d = v->data(); d && d->size() >= 4) {
        int32_t raw;
        // Copied rather than cast, because the bytes need not be aligned for a 32-bit integer.
        std::memcpy(&raw, d->data(), 4);
        return platform::Fix2X(raw);
    }
    return std::nullopt;
}

// The inverse of the reading above: 0.6875 is stored as 45056, and the -1 that switches
// acceleration off as -65536.
Value fixedNumber(double value) { return Value(static_cast<long long>(platform::X2Fix(value))); }

// The parent in the service plane (+1), with its release at scope end.
struct Parent {
    IOObject handle = 0;
    int status = 0;
    // A constructor cannot answer a status, so it is kept for the caller to test before using the
    // handle.
    explicit Parent(IOObject entry) { status = platform::registry().parentEntry(entry, &handle); }
    ~Parent() {
        if (handle) platform::registry().release(handle);
    }
    Parent(const Parent&) = delete;
    Parent& operator=(const Parent&) = delete;
};

// The HID system's acceleration for a type, as both speed paths read it.
double systemAcceleration(std::optional<std::string_view> type) {
    if (!type || type->empty()) return 0;
    auto& hid = platform::hidSystem();
    const platform::HidSystemHandle handle = hid.open();
    if (!handle) return 0;
    double value = 0;
    const platform::IOReturn s = hid.getAccelerationWithKey(handle, *type, &value);
    // Closed before the result is judged, so the failure return below does not skip it.
    hid.close(handle);
    if (s != platform::kIOReturnSuccess || std::isnan(value)) return 0;
    // Cut toward zero to a step that 16.16 holds exactly: 0.7 becomes 45875 / 65536, about
    // 0.699997. Writing the value to the entry later then loses nothing more.
    value = std::trunc(value * 65536.0) / 65536.0;
    return std::min(value, 20.0);
}

}  // namespace

std::optional<double> VT828doubleValue(const Value* value) {
    if (!value) return std::nullopt;
    std::optional<double> d;
    if (value->isNumber())
        d = value->real();
    else if (const std::string* s = value->string())
        d = platform::doubleValue(*s);
    // NaN becomes no value, so a caller's value_or supplies its default instead of letting NaN
    // reach the range checks.
    if (d && std::isnan(*d)) return std::nullopt;
    return d;
}

// ================================================================ cursor

int VT828setCursorSpeed(IOObject entry, const Value* sensitivity, const Value* trackingSpeed, bool disable) {
    if (entry == platform::kIOObjectNull) return 8280029;
    // Read once up front: it is the fallback for a missing sensitivity and also the resolution
    // used for the table correction.
    const double current = VT828systemCursorSens(entry);
    // These are the values for disable: the device's own resolution, which asks for no rescaling,
    // and -1, which the correction step skips and the last step writes.
    double sens = current, accel = -1;
    if (!disable) {
        sens = VT828doubleValue(sensitivity).value_or(current);
        accel = VT828doubleValue(trackingSpeed).value_or(kVT828defaultTrackingSpeed);
    }
    // This step writes a new table, and the correction reads that table back from the entry, so
    // the two cannot be swapped.
    if (int s = VT828setCursorSens(entry, sens)) return VT810failed(s, 8280044);
    // The system scales by the device's own resolution, so the repair does.
    if (int s = VT828correctAcclTableSens(entry, current, accel)) return VT810failed(s, 8280050);
    // The type is switched even for disable, because the -1 written next sits under this system's
    // own type and counts only while that type is in force.
    if (int s = VT828changeCursorAcclType(entry)) return VT810failed(s, 8280054);
    if (int s = VT828setCursorAccl(entry, accel)) return VT810failed(s, 8280058);
    return 0;
}

int VT828setCursorSens(IOObject entry, double sensitivity) {
    // Written as a negated range so that NaN is refused too.
    if (!(sensitivity >= 10 && sensitivity <= 2000)) return 8280327;
    Parent parent(entry);
    if (parent.status) return VT810failed(parent.status, 8280332);
    // The entry's own property 14 is touched only when the parent has one, and that parent value
    // is what a restore copies back.
    if (platform::registry().property(parent.handle, key(14))) {
        const auto own = prop(entry, 14);
        const bool empty = own && own->string() && own->string()->empty();
        if (!empty) {
            if (int s = write(entry, 14, Value(""))) return VT810failed(s, 8280352);
        }
    }
    Data table;
    // The table is fetched anew for each call and scaled from the device's resolution to the
    // wanted sensitivity. Starting from the scaled table of an earlier call would compound the two
    // ratios.
    if (int s = VT826isSubsetOfSet(entry, &table)) return VT810failed(s, 8280357);
    if (int s = VT826isEqualToOrderedSet(&table, VT828systemCursorSens(entry), sensitivity))
        return VT810failed(s, 8280363);
    if (int s = write(entry, 6, Value(std::move(table)))) return VT810failed(s, 8280367);
    return 0;
}

int VT828correctAcclTableSens(IOObject entry, double resolution, double acceleration) {
    // Values out of range mean that there is nothing to correct, not an error, unlike in
    // VT828setCursorSens. An acceleration of -1 or 0 leaves by the next line.
    if (!(resolution >= 10 && resolution <= 2000)) return 0;
    if (!(acceleration > 0 && acceleration <= 20)) return 0;
    auto table = VT828cursorAcclTable(entry);
    if (!table) return 8280515;
    // A false answer means that no write is needed, so the table on the entry stays as it is.
    if (!VT826intersectsSet(&*table, resolution, acceleration)) return 0;
    if (int s = write(entry, 6, Value(std::move(*table)))) return VT810failed(s, 8280524);
    return 0;
}

// The own type is the name of property 4, the same property that VT828setCursorAcclRegistry
// writes. Type and value stay linked only while both use index 4.
int VT828changeCursorAcclType(IOObject entry) {
    const std::string current = VT828cursorAcclTypeRegistry(entry);
    const std::string own = key(4);
    if (current == own) return 0;
    // Preserved only once, and before the overwrite below. If the type was changed by someone else
    // later, the first preserved type is still the one a restore uses.
    if (!VT828preservedCursorAcclType(entry)) {
        if (int s = VT828setPreservedCursorAcclType(entry, &current)) return VT810failed(s, 8280208);
    }
    if (int s = VT828setCursorAcclTypeRegistry(entry, &own)) return VT810failed(s, 8280213);
    return 0;
}

int VT828restoreCursorAcclType(IOObject entry) {
    const std::string system = VT828systemCursorAcclType(entry);
    // Also true when nothing was preserved, since the system type then falls back to the current
    // one, and no write is made.
    if (VT828cursorAcclTypeRegistry(entry) == system) return 0;
    if (int s = VT828setCursorAcclTypeRegistry(entry, &system)) return VT810failed(s, 8280231);
    return 0;
}

int VT828setCursorAccl(IOObject entry, double acceleration) {
    // Only the upper end is limited, and NaN fails as well. Negative values must pass, because -1
    // is how acceleration is switched off.
    if (!(acceleration <= 20)) return 8280129;
    if (int s = VT828setCursorAcclRegistry(entry, acceleration)) return VT810failed(s, 8280132);
    return 0;
}

int VT828setCursorAcclRegistry(IOObject entry, double acceleration) {
    if (int s = write(entry, 4, fixedNumber(acceleration))) return VT810failed(s, 8280120);
    return 0;
}

int VT828restoreCursorSpeed(IOObject entry) {
    // A lambda gives the table part a single result, so each inner failure is pushed with its own
    // code and then once more under 8280070 below.
    const int table = [&]() -> int {
        Parent parent(entry);
        if (parent.status) return VT810failed(parent.status, 8280384);
        if (auto parentValue = platform::registry().property(parent.handle, key(14))) {
            // A missing property compares as the text "false", so a parent holding that text
            // causes no write.
            const Value own = prop(entry, 14).value_or(Value("false"));
            if (!(own == *parentValue)) {
                if (int s = write(entry, 14, *parentValue)) return VT810failed(s, 8280402);
            }
        }
        Data base;
        // The unscaled table goes back as it is, without the scaling step that VT828setCursorSens
        // puts in between.
        if (int s = VT826isSubsetOfSet(entry, &base)) return VT810failed(s, 8280407);
        if (int s = write(entry, 6, Value(std::move(base)))) return VT810failed(s, 8280410);
        return 0;
    }();
    if (table) return VT810failed(table, 8280070);
    // The system's value is written under this system's own type first, then
    // the type in force before is put back.
    if (int s = VT828changeCursorAcclType(entry)) return VT810failed(s, 8280074);
    // The acceleration is looked up by the preserved type. The step before has made sure that one
    // is stored if the type had to be changed, so the lookup does not use this system's own type.
    if (int s = VT828setCursorAccl(entry, VT828systemCursorAcclForRegistry(entry))) return VT810failed(s, 8280077);
    if (int s = VT828restoreCursorAcclType(entry)) return VT810failed(s, 8280081);
    return 0;
}

double VT828systemCursorSens(IOObject entry) {
    const auto v = fixedValue(prop(entry, 5));
    // Zero and negative resolutions fall back to 400 too; callers divide by or scale with this
    // number.
    if (!v || !(*v > 0)) return kVT828defaultResolution;
    return *v;
}

std::string VT828systemCursorAcclType(IOObject entry) {
    if (auto preserved = VT828preservedCursorAcclType(entry)) return *preserved;
    return VT828cursorAcclTypeRegistry(entry);
}

double VT828systemCursorAccl(std::optional<std::string_view> type) { return systemAcceleration(type); }

double VT828systemCursorAcclForRegistry(IOObject entry) {
    return VT828systemCursorAccl(VT828systemCursorAcclType(entry));
}

double VT828cursorAcclRegistry(IOObject entry) {
    auto v = prop(entry, 4);
    if (v) {
        if (auto n = v->integer()) return platform::Fix2X(static_cast<platform::Fixed>(*n));
    }
    // The lowest number 16.16 can hold, far below the -1 for "off", so it stands apart from real
    // settings.
    return -32768.0;
}

// The fallback is the name of property 2 itself, used here as a type and not as a property to
// read.
std::string VT828cursorAcclTypeRegistry(IOObject entry) { return text(entry, 1).value_or(key(2)); }

std::optional<std::string> VT828preservedCursorAcclType(IOObject entry) {
    auto t = text(entry, 0);
    // Empty text counts as nothing preserved, so the next type change stores the current type over
    // it.
    if (t && t->empty()) return std::nullopt;
    return t;
}

int VT828setPreservedCursorAcclType(IOObject entry, const std::string* type) {
    if (!type) return 8280302;
    if (int s = write(entry, 0, Value(*type))) return VT810failed(s, 8280307);
    return 0;
}

int VT828setCursorAcclTypeRegistry(IOObject entry, const std::string* type) {
    if (!type) return 8280271;
    if (int s = write(entry, 1, Value(*type))) return VT810failed(s, 8280276);
    return 0;
}

std::optional<Data> VT828cursorAcclTable(IOObject entry) {
    auto v = prop(entry, 6);
    if (v && v->data()) return *v->data();
    return std::nullopt;
}

int VT828setCursorAcclTable(IOObject entry, const Data* table) {
    if (!table) return 8280492;
    if (int s = write(entry, 6, Value(*table))) return VT810failed(s, 8280495);
    return 0;
}

// ================================================================ scroll

double VT830fastScrollScale() { return std::bit_cast<double>(uint64_t{0x3F50624DD2F1AA00}); }

int VT830setScrollSpeed(IOObject entry, const Value* cursorSensitivity, const Value* factor, const Value* acceleration,
                        bool disable) {
    const int s = VT830setScrollSpeedVal(entry, disable, VT828doubleValue(cursorSensitivity).value_or(0),
                                         VT828doubleValue(factor).value_or(0),
                                         VT828doubleValue(acceleration).value_or(kVT830defaultScrollAcceleration));
    if (s) return VT810failed(s, 8300043);
    return 0;
}

int VT830setScrollSpeedVal(IOObject entry, bool disable, double cursorSensitivity, double factor, double acceleration) {
    if (entry == platform::kIOObjectNull) return 8300056;
    // With the resolution filled in here, the cursor ratio in VT830setScrollSens becomes 1.
    if (cursorSensitivity == 0) cursorSensitivity = VT828systemCursorSens(entry);
    // A factor of 0 gives a scale of 1, so disabling puts the scroll resolution back to its base,
    // before any cursor ratio.
    if (int s = VT830setScrollSens(entry, cursorSensitivity, disable ? 0 : factor)) return VT810failed(s, 8300069);
    if (int s = VT830changeScrollAcclType(entry)) return VT810failed(s, 8300073);
    if (int s = VT830setScrollAccl(entry, disable ? -1 : acceleration)) return VT810failed(s, 8300077);
    return 0;
}

int VT830setScrollSens(IOObject entry, double cursorSensitivity, double factor) {
    if (!(cursorSensitivity > 0)) return 8300357;
    // The base must be a value this code has not scaled. The parent's comes first, then the
    // preserved one; the entry's current value is used only while neither exists, and is then
    // preserved at once. Without that, each call would scale the result of the call before.
    double base = VT830providerScrollSens(entry);
    if (base == -1) base = VT830preservedScrollSens(entry);
    if (base == -1) {
        base = VT830scrollSensRegistry(entry);
        if (base == -1) base = kVT830defaultScrollResolution;
        if (int s = VT830setPreservedScrollSens(entry, base)) return VT810failed(s, 8300371);
    }
    // NaN counts as 0 and the floor of -100 limits the scale to 101. There is no upper limit,
    // since all factors from 1 up share one scale.
    double f = std::isnan(factor) ? 0 : std::max(factor, -100.0);
    // Below 1 the scale falls in a straight line: -3 gives 4, 0 gives 1, 0.5 gives 0.5. At 1 that
    // line would reach zero and so would the resolution, hence the small fixed scale from there
    // on.
    const double k = f < 1 ? 1 - f : VT830fastScrollScale();
    double d = k * base;
    // Slow settings keep their feel when the cursor sensitivity changes.
    if (d <= 18.0) d = d * VT828systemCursorSens(entry) / cursorSensitivity;
    // For example, factor -100 with a base of 20 gives 101 * 20 = 2020, which is cut to 2000. With
    // a base of 9, factor 0.5, resolution 400 and sensitivity 800, d is 4.5, then 4.5 * 400 / 800
    // = 2.25.
    d = std::clamp(d, 0.0, 2000.0);
    if (int s = VT830setScrollSensRegistry(entry, d)) return VT810failed(s, 8300393);
    return 0;
}

// Works like the cursor's type change, with property 11 as both the own type's name and the place
// of its value.
int VT830changeScrollAcclType(IOObject entry) {
    const std::string current = VT830scrollAcclTypeRegistry(entry);
    const std::string own = key(11);
    if (current == own) return 0;
    if (!VT830preservedScrollAcclType(entry)) {
        if (int s = VT830setPreservedScrollAcclType(entry, &current)) return VT810failed(s, 8300246);
    }
    if (int s = VT830setScrollAcclTypeRegistry(entry, &own)) return VT810failed(s, 8300251);
    return 0;
}

int VT830setScrollAccl(IOObject entry, double acceleration) {
    if (!(acceleration <= 20)) return 8300146;
    if (int s = write(entry, 11, fixedNumber(acceleration))) {
        // The write's own status is pushed separately, because the answer below reports 8300137 as
        // the cause under 8300150.
        VT810stackError(nullptr, s);
        return VT810failed(8300137, 8300150);
    }
    return 0;
}

int VT830restoreScrollSpeed(IOObject entry) {
    // The resolution comes from the parent or the preserved value before the entry's own, so a
    // scaled value on the entry is not taken for the system's while one of those exists.
    if (int s = VT830setScrollSensRegistry(entry, VT830systemScrollSens(entry))) return VT810failed(s, 8300089);
    if (int s = VT830changeScrollAcclType(entry)) return VT810failed(s, 8300093);
    // Must follow the type change, which preserves the type this lookup needs, and come before the
    // restore of the type, so the value is in place when the system's type returns.
    if (int s = VT830setScrollAccl(entry, VT830systemScrollAcclForRegistry(entry))) return VT810failed(s, 8300096);
    if (int s = VT830restoreScrollAcclType(entry)) return VT810failed(s, 8300100);
    return 0;
}

int VT830restoreScrollAcclType(IOObject entry) {
    const std::string system = VT830systemScrollAcclType(entry);
    if (VT830scrollAcclTypeRegistry(entry) == system) return 0;
    if (int s = VT830setScrollAcclTypeRegistry(entry, &system)) return VT810failed(s, 8300269);
    return 0;
}

double VT830systemScrollSens(IOObject entry) {
    // All three are read before the first is tested; their order sets which one wins.
    for (double v : {VT830providerScrollSens(entry), VT830preservedScrollSens(entry), VT830scrollSensRegistry(entry)})
        if (v != -1) return v;
    return kVT830defaultScrollResolution;
}

std::string VT830systemScrollAcclType(IOObject entry) {
    // Unlike the cursor's, an empty preserved type is used as it is, and the acceleration looked
    // up for it is then 0.
    if (auto preserved = VT830preservedScrollAcclType(entry)) return *preserved;
    return VT830scrollAcclTypeRegistry(entry);
}

double VT830systemScrollAccl(std::optional<std::string_view> type) { return systemAcceleration(type); }

double VT830systemScrollAcclForRegistry(IOObject entry) {
    return VT830systemScrollAccl(VT830systemScrollAcclType(entry));
}

double VT830scrollAcclRegistry(IOObject entry) {
    auto v = prop(entry, 11);
    if (v) {
        if (auto n = v->integer()) return platform::Fix2X(static_cast<platform::Fixed>(*n));
    }
    return -32768.0;
}

int VT830setSystemScrollAccl(std::optional<std::string_view> type, double value) {
    if (!type || type->empty()) return 8300202;
    auto& hid = platform::hidSystem();
    const platform::HidSystemHandle handle = hid.open();
    if (!handle) return VT810failed(platform::kIOReturnNotOpen, 8300207);
    const platform::IOReturn s = hid.setAccelerationWithKey(handle, *type, value);
    // Closed before the status is tested, so a failed set does not leave the handle open.
    hid.close(handle);
    if (s) return VT810failed(s, 8300207);
    return 0;
}

int VT830setSystemScrollAcclForRegistry(IOObject entry, double value) {
    // The type is taken from the entry, but the setting changed is the HID system's, not a
    // property of the entry.
    return VT830setSystemScrollAccl(VT830systemScrollAcclType(entry), value);
}

double VT830systemScrollAcclForMouse() { return VT830systemScrollAccl("HIDMouseScrollAcceleration"); }
double VT830systemScrollAcclForTrackpad() { return VT830systemScrollAccl("HIDTrackpadScrollAcceleration"); }

std::string VT830scrollAcclTypeRegistry(IOObject entry) { return text(entry, 8).value_or(key(9)); }

std::optional<std::string> VT830preservedScrollAcclType(IOObject entry) { return text(entry, 7); }

int VT830setPreservedScrollAcclType(IOObject entry, const std::string* type) {
    if (!type) return 8300337;
    if (int s = write(entry, 7, Value(*type))) return VT810failed(s, 8300342);
    return 0;
}

int VT830setScrollAcclTypeRegistry(IOObject entry, const std::string* type) {
    if (!type) return 8300309;
    if (int s = write(entry, 8, Value(*type))) return VT810failed(s, 8300314);
    return 0;
}

// Reads the same property as VT830scrollSensRegistry, but on the parent, where the functions here
// never write. A parent that cannot be found counts as having no value.
double VT830providerScrollSens(IOObject entry) {
    Parent parent(entry);
    if (parent.status || !parent.handle) return -1;
    return fixedValue(platform::registry().property(parent.handle, key(13))).value_or(-1);
}

double VT830preservedScrollSens(IOObject entry) { return fixedValue(prop(entry, 12)).value_or(-1); }

double VT830scrollSensRegistry(IOObject entry) { return fixedValue(prop(entry, 13)).value_or(-1); }

// Called only while no base is known. Calling it with a scaled value would make that value the
// base of later changes and of the restore.
int VT830setPreservedScrollSens(IOObject entry, double value) {
    if (int s = write(entry, 12, fixedNumber(value))) return VT810failed(s, 8300498);
    return 0;
}

int VT830setScrollSensRegistry(IOObject entry, double value) {
    if (int s = write(entry, 13, fixedNumber(value))) return VT810failed(s, 8300532);
    return 0;
}
