/*
 * Converts colours to and from archive bytes, and gives a cursor-speed object its defaults, its
 * range checks and its link to the system's speed. Sensitivity and tracking speed are kept as
 * text, so reading goes through a text-to-number step and writing through formatG. The sensitivity
 * shown to the user runs the other way from the stored one: it is 2000 minus the stored number.
 * The functions in namespace VT805 read the same keys from a plain dictionary, so that its content
 * can be checked without an object.
 */
#include "settings/cursor_speed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/bundle.h"
#include "platform/foundation/text.h"
#include "services/registry_speed.h"
#include "services/utilities.h"
#include "settings/device.h"
#include "settings/dictionaries.h"

using platform::Data;
using platform::Dictionary;
using platform::Value;

// --- the colour archive
//
// The platform's non-keyed archive of one colour object: the stream header,
// the object's class chain (NSColor, NSObject), the colour-space number 1
// (calibrated RGB) and the four components as floats. A float with an
// integral value is written in the integer form, as the archiver does.

namespace {

constexpr uint8_t kHeader[] = {0x04, 0x0B, 's', 't', 'r', 'e', 'a', 'm', 't', 'y', 'p', 'e', 'd', 0x81, 0xE8, 0x03};
constexpr uint8_t kTagNew = 0x84, kTagNil = 0x85, kTagEnd = 0x86, kTagFloat = 0x83;

// The length takes a single byte, so this suits short strings only; the longest one written here
// has 8 characters.
void putCString(Data& out, std::string_view s) {
    out.push_back(static_cast<uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// Whole numbers in range take one signed byte, others the float tag and four bytes. 1.0 becomes
// 01, while 0.5 becomes 83 00 00 00 3F.
void putFloat(Data& out, float f) {
    if (f == std::trunc(f) && f >= -110 && f <= 127) {
        out.push_back(static_cast<uint8_t>(static_cast<int8_t>(f)));
        return;
    }
    out.push_back(kTagFloat);
    uint8_t b[4];
    std::memcpy(b, &f, 4);  // little-endian machines only, as the archive is
    out.insert(out.end(), b, b + 4);
}

// A cursor over the bytes, which must outlive it. Each successful step moves i past what it read.
// A failed expectBytes may leave i part of the way along, so the caller has to give up at the
// first failure, as VT805unarchiveColor does.
struct Reader {
    const Data& d;
    std::size_t i = 0;
    bool expect(std::initializer_list<uint8_t> bytes) { return expectBytes(bytes.begin(), bytes.size()); }
    bool expectBytes(const uint8_t* bytes, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            const uint8_t b = bytes[k];
            if (i >= d.size() || d[i] != b) return false;
            ++i;
        }
        return true;
    }
    bool expectString(std::string_view s) {
        // The order of the tests matters: i is known to be inside the data before the remaining
        // length is computed, so the unsigned subtraction cannot wrap.
        if (i >= d.size() || d[i] != s.size() || d.size() - i - 1 < s.size()) return false;
        if (std::memcmp(d.data() + i + 1, s.data(), s.size()) != 0) return false;
        i += 1 + s.size();
        return true;
    }
    std::optional<float> readFloat() {
        if (i >= d.size()) return std::nullopt;
        uint8_t tag = d[i++];
        // The float tag has to be handled first, because it lies inside the range of tag bytes
        // refused below. Any other byte is the number itself, so 01 reads as 1.0.
        if (tag == kTagFloat) {
            if (d.size() - i < 4) return std::nullopt;
            float f;
            std::memcpy(&f, d.data() + i, 4);
            i += 4;
            return f;
        }
        int8_t small = static_cast<int8_t>(tag);
        if (tag >= 0x81 && tag <= 0x92) return std::nullopt;
        return static_cast<float>(small);
    }
};

}  // namespace

// VT805unarchiveColor expects exactly this sequence, piece by piece, so a change to one of the two
// functions needs the same change in the other.
Data VT805archiveColor(const VT805Color& c) {
    Data out(std::begin(kHeader), std::end(kHeader));
    out.push_back(kTagNew);
    putCString(out, "@");
    out.insert(out.end(), {kTagNew, kTagNew, kTagNew});
    putCString(out, "NSColor");
    out.push_back(0);
    out.insert(out.end(), {kTagNew, kTagNew});
    putCString(out, "NSObject");
    out.push_back(0);
    out.push_back(kTagNil);
    out.push_back(kTagNew);
    putCString(out, "c");
    out.push_back(1);  // calibrated RGB
    out.push_back(kTagNew);
    putCString(out, "ffff");
    for (double v : {c.red, c.green, c.blue, c.alpha}) putFloat(out, static_cast<float>(v));
    out.push_back(kTagEnd);
    return out;
}

std::optional<VT805Color> VT805unarchiveColor(const Data& bytes) {
    Reader r{bytes};
    if (!r.expectBytes(kHeader, sizeof kHeader)) return std::nullopt;
    if (!r.expect({kTagNew}) || !r.expectString("@")) return std::nullopt;
    if (!r.expect({kTagNew, kTagNew, kTagNew}) || !r.expectString("NSColor") || !r.expect({0})) return std::nullopt;
    if (!r.expect({kTagNew, kTagNew}) || !r.expectString("NSObject") || !r.expect({0, kTagNil})) return std::nullopt;
    if (!r.expect({kTagNew}) || !r.expectString("c") || !r.expect({1})) return std::nullopt;
    if (!r.expect({kTagNew}) || !r.expectString("ffff")) return std::nullopt;
    float v[4];
    for (float& f : v) {
        auto read = r.readFloat();
        // The four bytes of a float can also spell infinity or NaN, which are no colour
        // components.
        if (!read || !std::isfinite(*read)) return std::nullopt;
        f = *read;
    }
    // Bytes left over after the end tag make the whole archive invalid, just like missing ones.
    if (!r.expect({kTagEnd}) || r.i != bytes.size()) return std::nullopt;
    return VT805Color{v[0], v[1], v[2], v[3]};
}

VT805Color VT805defaultColor(int slot) {
    static constexpr double kRGB[5][3] = {{0, 64, 255}, {255, 0, 0}, {0, 128, 0}, {255, 0, 255}, {0, 128, 255}};
    // The remainder of a negative number is negative in C++, so 5 is added and the remainder taken
    // again: slot -1 gives 4, and slot 7 gives 2.
    int k = ((slot % 5) + 5) % 5;
    return {kRGB[k][0] / 255.0, kRGB[k][1] / 255.0, kRGB[k][2] / 255.0, 1.0};
}

// --- the entity

namespace {

// Returns a reference to the static pointer, so that initClassVariablesWithController can assign
// through it. The bundle is not owned and has to stay alive while it is set.
const platform::Bundle*& classBundle() {
    static const platform::Bundle* bundle = nullptr;
    return bundle;
}

std::string localized(const char* key) {
    const platform::Bundle* b = VT805CursorSpeedClass::VT805mainBundle();
    return b ? b->localizedString(key, "qvdr") : std::string(key);
}

double textValue(const Value& v) {
    const std::string* s = v.string();
    return s ? platform::doubleValue(*s) : 0.0;
}

}  // namespace

void VT805CursorSpeedClass::initClassVariablesWithController(const platform::Bundle* bundle) { classBundle() = bundle; }

const platform::Bundle* VT805CursorSpeedClass::VT805mainBundle() {
    return classBundle() ? classBundle() : platform::mainBundle();
}

// A negative sensitivity or tracking speed asks for the default, 400 or 0.6875. The index is
// stored as given, while colour, sensitivity and title use k, its value wrapped to 0 to 4.
VT805CursorSpeedClass* VT805CursorSpeedClass::initWithIndex(int i, double sensitivity, double trackingSpeed) {
    const int k = ((i % 5) + 5) % 5;
    VT812initAttributesOfManagedObject(*this);
    setValue("index", i);
    setValue("color", VT805archiveColor(VT805defaultColor(k)));
    const double a = trackingSpeed < 0 ? 0.6875 : trackingSpeed;
    setValue("trackingSpeed", platform::formatG(std::min(20.0, a)));
    const double s = sensitivity < 0 ? 400.0 : sensitivity;
    // Each slot starts 100 higher than the one before, held within 10 to 2000. Index 2 with the
    // default gives 200 + 400 = 600, and index 4 with 1900 gives 2300, cut to 2000.
    setValue("sensitivity", platform::formatG(std::min(2000.0, std::max(10.0, 100.0 * k + s))));
    setValue("visible", true);
    // The localized title serves as the format string, so each translation has to keep exactly one
    // %d.
    setValue("title", platform::formatC(localized("Favorite Settings %d").c_str(), k + 1));
    return this;
}

int VT805CursorSpeedClass::initWithCSDic(const Dictionary& csDic) {
    return VT812setDictionaryToManagedObject(csDic, *this);
}

Dictionary VT805CursorSpeedClass::csDic() const { return VT812managedObjectToDictionary(*this); }

VT805Color VT805CursorSpeedClass::color() const {
    // A missing or unreadable archive is no error: the default colour of the object's index takes
    // its place.
    if (const Data* d = value("color").data())
        if (auto c = VT805unarchiveColor(*d)) return *c;
    return VT805defaultColor(indexValue());
}

void VT805CursorSpeedClass::setColor(const VT805Color& c) { setValue("color", VT805archiveColor(c)); }

int VT805CursorSpeedClass::indexValue() const { return static_cast<int>(value("index").integer().value_or(0)); }

// A stored 600 is shown as 1400, and setSensitivityDisplay turns 1400 back into 600. A missing
// value stays missing in both directions.
std::optional<std::string> VT805CursorSpeedClass::sensitivityDisplay() const {
    if (!value("sensitivity").string()) return std::nullopt;
    return platform::formatG(2000.0 - textValue(value("sensitivity")));
}

void VT805CursorSpeedClass::setSensitivityDisplay(const std::optional<double>& v) {
    if (!v)
        setValue("sensitivity", Value());
    else
        setValue("sensitivity", platform::formatG(2000.0 - *v));
}

// The limits apply to the shown number: 5 to 1990 corresponds to a stored 1995 down to 10, the
// lower bound that csValidate also uses. NaN fails both comparisons and is refused. The error is
// written only on failure, and only if the caller passed a place for it.
bool VT805CursorSpeedClass::validateSensitivityDisplay(double v, platform::Error* error) const {
    if (v >= 5 && v <= 1990) return true;
    if (error) *error = VT812speedRangeError(VT805mainBundle(), v, 5, 1990);
    return false;
}

bool VT805CursorSpeedClass::validateTrackingSpeed(double v, platform::Error* error) const {
    if (v >= 0 && v <= 20) return true;
    if (error) *error = VT812speedRangeError(VT805mainBundle(), v, 0, 20);
    return false;
}

std::string VT805CursorSpeedClass::systemTrackingSpeed() const {
    const VT802DeviceClass* d = device();
    // Without a device the mouse setting is used.
    const char* key = d && d->isAppleTrackpad() ? "HIDTrackpadAcceleration" : "HIDMouseAcceleration";
    return platform::formatG(VT812round1(4, VT828systemCursorAccl(std::string_view(key))));
}

// Compares texts, not numbers, so "400" and "400.0" count as different. It works because
// restoreCursorSpeed stores the device's own resolution and the very text systemTrackingSpeed
// produces. Without a device, or without a resolution stored as text, the answer is false.
bool VT805CursorSpeedClass::isSystemCursorSpeed() const {
    if (value("disableAccl").boolean().value_or(false)) return false;
    const VT802DeviceClass* d = device();
    const std::string* sens = value("sensitivity").string();
    const std::string* resolution = d ? d->value("pointerResolution").string() : nullptr;
    if (!sens || !resolution || *sens != *resolution) return false;
    const std::string* speed = value("trackingSpeed").string();
    return speed && *speed == systemTrackingSpeed();
}

void VT805CursorSpeedClass::restoreSensitivity() {
    const VT802DeviceClass* d = device();
    setValue("sensitivity", d ? d->value("pointerResolution") : Value());
}

void VT805CursorSpeedClass::restoreCursorSpeed() {
    restoreSensitivity();
    setValue("trackingSpeed", systemTrackingSpeed());
    // An empty value reads as false in isSystemCursorSpeed, so acceleration counts as enabled
    // again.
    setValue("disableAccl", Value());
}

VT802DeviceClass* VT805CursorSpeedClass::device() const { return objectAs<VT802DeviceClass>("device"); }

// Names the stored keys from which a computed value is derived; a key that is not listed here
// gives an empty list.
std::vector<std::string> VT805CursorSpeedClass::keysAffecting(std::string_view key) const {
    if (key == "sensitivityDisplay") return {"sensitivity"};
    if (key == "isSystemCursorSpeed") return {"sensitivity", "trackingSpeed", "disableAccl"};
    return {};
}

namespace VT805 {

double sensitivity(const Dictionary& d) {
    const std::string* s = platform::stringAt(d, "sensitivity");
    return s ? platform::doubleValue(*s) : 0.0;
}

double trackingSpeed(const Dictionary& d) {
    const std::string* s = platform::stringAt(d, "trackingSpeed");
    return s ? platform::doubleValue(*s) : 0.0;
}

bool disableAccl(const Dictionary& d) { return platform::booleanAt(d, "disableAccl").value_or(false); }

bool csValidate(const Dictionary& d) {
    // With acceleration disabled neither speed is looked at, so a dictionary may then lack both.
    if (disableAccl(d)) return true;
    const double s = sensitivity(d), t = trackingSpeed(d);
    // A missing sensitivity reads as 0 and fails the lower bound of 10, whereas a missing tracking
    // speed reads as 0 and passes.
    return t <= 20 && s >= 10 && s <= 2000;
}

}  // namespace VT805
