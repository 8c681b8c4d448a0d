/*
 * Converts a dictionary attribute of a stored object to a single line of property-list text and
 * back. On the way out, breaks inside strings are swapped for placeholder characters, the value is
 * serialised to XML, its lines are trimmed and joined, and the placeholders become character
 * references. On the way in, the property-list parser reads the text and only a dictionary is
 * passed on to be stored. The entity accessors at the end bind both directions to fixed attribute
 * names.
 */
#include "settings/debug_text.h"

#include <optional>

#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"
#include "platform/store/object.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/device.h"
#include "settings/dictionaries.h"

namespace {

using platform::Value;

// Stand-ins for the line breaks inside strings while the XML form is put on
// one line; characters of Unicode's private use area that no stored text
// carries.
constexpr std::string_view kNewline = "\xEE\x80\x80";         // U+E000
constexpr std::string_view kCarriageReturn = "\xEE\x80\x81";  // U+E001

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement is not scanned again. An empty
    // from would match at every position, so callers must pass a non-empty one.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string hideBreaks(std::string text) {
    return replaceAll(replaceAll(std::move(text), "\n", kNewline), "\r", kCarriageReturn);
}

Value withHiddenBreaks(const Value& v) {
    if (const std::string* s = v.string()) return Value(hideBreaks(*s));
    if (const platform::Array* a = v.array()) {
        platform::Array out;
        for (const Value& item : *a) out.push_back(withHiddenBreaks(item));
        return Value(std::move(out));
    }
    if (const platform::Dictionary* d = v.dictionary()) {
        platform::Dictionary out;
        // Keys are written as text in the XML form too, so their breaks need hiding like those of
        // the values.
        for (const auto& [key, item] : *d) out[hideBreaks(key)] = withHiddenBreaks(item);
        return Value(std::move(out));
    }
    return v;
}

std::string trimmed(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = line.find_last_not_of(" \t\r");
    return std::string(line.substr(first, last - first + 1));
}

}  // namespace

std::string VT812debugText(const platform::store::Object& object, const std::string& attribute) {
    const Value& value = object.value(attribute);
    if (!value.dictionary()) return {};
    std::optional<std::string> xml = platform::serializePlist(withHiddenBreaks(value), platform::PlistFormat::Xml);
    if (!xml) return {};
    std::string line;
    std::size_t start = 0;
    // The bound is inclusive so that the last piece ends the loop: "a\nb" gives the pieces at 0
    // and 2, then start becomes 4, past the size of 3.
    while (start <= xml->size()) {
        std::size_t end = xml->find('\n', start);
        if (end == std::string::npos) end = xml->size();
        line += trimmed(std::string_view(*xml).substr(start, end - start));
        start = end + 1;
    }
    // The references go in only after serialising, because the serialiser would escape their
    // ampersand and they would read back as plain text.
    return replaceAll(replaceAll(std::move(line), kNewline, "&#10;"), kCarriageReturn, "&#13;");
}

bool VT812setDebugText(platform::store::Object& object, const std::string& attribute, std::string_view text) {
    // Blank text is caught before parsing, which would refuse it; it clears the attribute instead.
    if (trimmed(text).empty()) return VT812setStoredValue(object, attribute, Value());
    std::optional<Value> parsed = platform::parsePlist(text);
    if (!parsed || !parsed->dictionary()) return false;
    return VT812setStoredValue(object, attribute, *parsed);
}

// ---- The entities' debug accessors

std::string VT802DeviceClass::expantionDataDebug() const { return VT812debugText(*this, "expansionData"); }

bool VT802DeviceClass::setExpantionDataDebug(std::string_view text) {
    return VT812setDebugText(*this, "expansionData", text);
}

std::string VT802DeviceClass::partNameDebug() const { return VT812debugText(*this, "partName"); }

bool VT802DeviceClass::setPartNameDebug(std::string_view text) { return VT812setDebugText(*this, "partName", text); }

std::string VT803AppClass::setupCommandDebug() const { return VT812debugText(*this, "setupCommand"); }

bool VT803AppClass::setSetupCommandDebug(std::string_view text) {
    return VT812setDebugText(*this, "setupCommand", text);
}

std::string VT804ActionClass::funcDebug() const { return VT812debugText(*this, "func"); }

bool VT804ActionClass::setFuncDebug(std::string_view text) { return VT812setDebugText(*this, "func", text); }
