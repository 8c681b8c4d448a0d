/*
 * Holds one action of an application's settings: what triggers it (a button mask, a scroll name
 * and a modifier mask) and what it does (the func dictionary). The trigger has a text form,
 * "button,scroll,modkeys", which the comparisons use and which can be parsed back. Questions about
 * a scroll's direction or its halves are answered from a constant table. Changes to func are
 * written back as a whole dictionary, and the selector falls back to a default derived from the
 * modifier keys and the parent application. Temporary actions keep their context and application
 * in members of their own.
 */
#include "settings/action.h"

#include <algorithm>
#include <bit>
#include <charconv>

#include "platform/foundation/bundle.h"
#include "services/errors.h"
#include "settings/application.h"
#include "settings/device.h"
#include "settings/dictionaries.h"
#include "settings/kinds/shortcut.h"

using platform::Dictionary;
using platform::Value;

namespace {

const platform::Bundle*& classBundle() {
    static const platform::Bundle* bundle = nullptr;
    return bundle;
}

struct ScrollRow {
    std::string_view name;  // compared for every scroll query, so its length is kept
    const char* twoWay;     // of a half; nullptr for a two-way name
    const char* opposite;
    const char* first;  // halves of a two-way name
    const char* second;
    bool roll;
    bool vertical;
};

// A half has twoWay and opposite set, a two-way name first and second, and the lookups tell the
// two sorts apart by testing these pointers for null. The order matters: a row's position is the
// index scrollIX returns and scroll takes, and it sets the order of VT804actScrollList.
constexpr ScrollRow kScrolls[] = {
    {"Roll Up", "Roll Vertically", "Roll Down", nullptr, nullptr, true, true},
    {"Roll Down", "Roll Vertically", "Roll Up", nullptr, nullptr, true, true},
    {"Roll Left", "Roll Horizontally", "Roll Right", nullptr, nullptr, true, false},
    {"Roll Right", "Roll Horizontally", "Roll Left", nullptr, nullptr, true, false},
    {"Roll Vertically", nullptr, nullptr, "Roll Up", "Roll Down", true, true},
    {"Roll Horizontally", nullptr, nullptr, "Roll Left", "Roll Right", true, false},
    {"Tilt Left", "Tilt Horizontally", "Tilt Right", nullptr, nullptr, false, false},
    {"Tilt Right", "Tilt Horizontally", "Tilt Left", nullptr, nullptr, false, false},
    {"Tilt Horizontally", nullptr, nullptr, "Tilt Left", "Tilt Right", false, false},
};

const ScrollRow* scrollRow(std::string_view name) {
    for (const ScrollRow& row : kScrolls)
        if (name == row.name) return &row;
    return nullptr;
}

uint64_t parseUnsigned(std::string_view text) {
    // The integer value of the text: leading blanks and a sign allowed, the
    // digits read up to the first other character.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t v = 0;
    // A number too large for 64 bits is an error here and gives 0, as does a text with no digits;
    // "12x" gives 12 and "-5" gives 0.
    auto [p, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    (void)p;
    if (ec != std::errc()) return 0;
    return negative ? 0 : v;
}

// Masks are stored as signed 64-bit integers; the cast brings back the same bits, so a mask with
// bit 63 set survives. A missing or non-integer value counts as 0.
uint64_t unsignedAttribute(const Value& v) {
    auto i = v.integer();
    return i ? static_cast<uint64_t>(*i) : 0;
}

}  // namespace

// --- class state

void VT804ActionClass::initClassVariablesWithController(const platform::Bundle* bundle) { classBundle() = bundle; }

const platform::Bundle* VT804ActionClass::VT804mainBundle() {
    return classBundle() ? classBundle() : platform::mainBundle();
}

const std::vector<std::string>& VT804ActionClass::VT804selectorList() {
    static const std::vector<std::string> list = {"Same as Default", "Same as No Modifier Keys",
                                                  "Undefined",       "No Action",
                                                  "Compound",        "Click",
                                                  "Scroll",          "Keyboard Shortcut",
                                                  "System Control",  "Application Switcher",
                                                  "Music Control",   "Mission Control",
                                                  "Cursor Snapping", "Open",
                                                  "Device Control"};
    return list;
}

const std::vector<std::string>& VT804ActionClass::VT804actScrollList() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> l;
        for (const ScrollRow& row : kScrolls) l.emplace_back(row.name);
        return l;
    }();
    return list;
}

// --- construction

void VT804ActionClass::findAttributes() {
    // Looks the attributes up by name once, so that buttonVal, scrollName and modkeysVal can read
    // by index; it has to run before they are used. An attribute the entity lacks is kept as
    // kVT804notFound.
    auto find = [this](std::string_view name) { return entity().attributeIndex(name).value_or(kVT804notFound); };
    buttonAttribute_ = find("button");
    scrollAttribute_ = find("scroll");
    modkeysAttribute_ = find("modkeys");
    funcAttribute_ = find("func");
}

std::shared_ptr<VT804ActionClass> VT804ActionClass::newTmpAction(platform::store::Context* moc) {
    if (!moc) {
        VT810stackError(static_cast<const char*>(nullptr), 8040134);
        return nullptr;
    }
    auto made = std::dynamic_pointer_cast<VT804ActionClass>(moc->makeTemporary("Action"));
    // The cast gives null if the object made is of another class. The context is recorded because
    // moc() reads this member for temporary objects.
    if (made) made->mocForTmp_ = moc;
    return made;
}

std::shared_ptr<VT804ActionClass> VT804ActionClass::tmpActionWithObject(const Dictionary& object,
                                                                        platform::store::Context* moc) {
    auto made = newTmpAction(moc);
    if (made) made->initWithObject(object);
    return made;
}

std::shared_ptr<VT804ActionClass> VT804ActionClass::tmpActionWithObject(const VT804ActionClass& object,
                                                                        platform::store::Context* moc) {
    auto made = newTmpAction(moc);
    if (!made) return nullptr;
    made->initWithObject(object);
    // parentApplication() reads this member for a temporary object. Without it the copy would have
    // no device, and its default selector could differ from the original's.
    made->applicationForTmp_ = object.parentApplication();
    return made;
}

void VT804ActionClass::initWithObject(const Dictionary& object) { VT812setDictionaryToManagedObject(object, *this); }

void VT804ActionClass::initWithObject(const platform::store::Object& object) {
    VT812setDictionaryToManagedObject(object, *this);
}

void VT804ActionClass::initWithButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                                      const Dictionary* object) {
    // The dictionary goes in first, so the trigger passed in overrides any button, scroll and
    // modkeys it holds.
    if (object) initWithObject(*object);
    setButton(button, scroll, modkeys);
}

// --- operation identity

std::string VT804ActionClass::operationWithButton(uint64_t button, std::string_view scroll, uint64_t modkeys) {
    // Decimal masks around the scroll name, for example "4,,0" for button mask 4 alone and "0,Roll
    // Up,8" for a roll with modifier mask 8. The scroll name must hold no comma, since getButton
    // splits at each one.
    std::string out = std::to_string(button);
    out += ',';
    out += scroll;
    out += ',';
    out += std::to_string(modkeys);
    return out;
}

void VT804ActionClass::getButton(uint64_t* button, std::optional<std::string>* scroll, uint64_t* modkeys,
                                 std::string_view operation) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = operation.find(',', start);
        parts.push_back(
            operation.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Splitting yields at least one part, even for an empty text. Missing parts give 0 or none:
    // "4" gives button 4, no scroll and modkeys 0, while "4,,8" gives an empty scroll rather than
    // none. Parts after the third are ignored, and each output may be null.
    if (button) *button = parts.size() > 0 ? parseUnsigned(parts[0]) : 0;
    if (scroll) *scroll = parts.size() > 1 ? std::optional<std::string>(std::string(parts[1])) : std::nullopt;
    if (modkeys) *modkeys = parts.size() > 2 ? parseUnsigned(parts[2]) : 0;
}

std::string VT804ActionClass::operation() const { return operationWithButton(buttonVal(), scrollName(), modkeysVal()); }

void VT804ActionClass::setOperation(std::string_view operation) {
    uint64_t b = 0, m = 0;
    std::optional<std::string> s;
    getButton(&b, &s, &m, operation);
    setButton(b, s.value_or(""), m);
}

std::string VT804ActionClass::operationWithoutModkeys() const {
    return operationWithButton(buttonVal(), scrollName(), 0);
}

// Parses and rebuilds rather than cutting the text, so a short form comes out complete: "4" and
// "4,,8" both become "4,,0".
std::string VT804ActionClass::operationWithoutModkeys(std::string_view operation) {
    uint64_t b = 0;
    std::optional<std::string> s;
    getButton(&b, &s, nullptr, operation);
    return operationWithButton(b, s.value_or(""), 0);
}

bool VT804ActionClass::compareOperation(std::string_view a, std::string_view b) { return a == b; }

// Compares text, not masks: an action with button mask 4 and nothing else equals "4,,0" but not
// "4", so the argument has to be in the form operationWithButton makes.
bool VT804ActionClass::isEqualToOperation(std::string_view operation) const { return this->operation() == operation; }

bool VT804ActionClass::isEqualToOperationOfAction(const VT804ActionClass& other) const {
    return operation() == other.operation();
}

bool VT804ActionClass::isEqualToButton(uint64_t button, std::string_view scroll, uint64_t modkeys) const {
    return operation() == operationWithButton(button, scroll, modkeys);
}

bool VT804ActionClass::isEqualToButton(uint64_t button, std::string_view scroll) const {
    return operationWithoutModkeys() == operationWithButton(button, scroll, 0);
}

void VT804ActionClass::setButton(uint64_t button, std::string_view scroll, uint64_t modkeys) {
    setButton(button, scroll);
    VT812setStoredValue(*this, "modkeys", Value(static_cast<int64_t>(modkeys)));
}

void VT804ActionClass::setButton(uint64_t button, std::string_view scroll) {
    VT812setStoredValue(*this, "button", Value(static_cast<int64_t>(button)));
    VT812setStoredValue(*this, "scroll", Value(std::string(scroll)));
}

// --- buttons, modifier keys and scrolls

uint64_t VT804ActionClass::buttonVal() const { return unsignedAttribute(valueAt(buttonAttribute_)); }

std::size_t VT804ActionClass::buttonIX() const {
    uint64_t b = buttonVal();
    // b & (b - 1) clears the lowest set bit, so anything left means several buttons: 4 gives index
    // 2, while 6 leaves 4 and has no single index.
    if (b == 0 || (b & (b - 1)) != 0) return kVT804notFound;
    return static_cast<std::size_t>(std::countr_zero(b));
}

bool VT804ActionClass::withinButtonCount() const {
    VT802DeviceClass* d = device();
    // Without a device 32 buttons are assumed; with a device whose "buttonCount" gives no integer
    // the count is 0, and only an action without a button passes.
    int64_t count = 32;
    if (d) count = d->value("buttonCount").integer().value_or(0);
    // Shifting a 64-bit value by 64 or more, or by a negative count, is undefined, so these counts
    // are settled first. With 5 buttons, mask 0x10 shifts to 0 and passes, and 0x20 leaves 1 and
    // fails.
    if (count >= 64) return true;
    if (count <= 0) return buttonVal() == 0;
    return (buttonVal() >> count) == 0;
}

uint64_t VT804ActionClass::modkeysVal() const { return unsignedAttribute(valueAt(modkeysAttribute_)); }

// Reduces a mask to the left-hand bit of each modifier key held on either side, so left and right
// keys compare equal. Bits that belong to no key in the table are dropped.
uint64_t VT804ActionClass::usedModkeys(uint64_t m) {
    uint64_t bits = 0;
    for (const VT804ModifierKey& key : kVT804modifierKeys)
        if (m & (key.left | key.right)) bits |= key.left;
    return bits;
}

std::string VT804ActionClass::scroll() const { return std::string(scrollName()); }

// The view points into the stored text and is good only until the scroll attribute changes;
// scroll() returns a copy instead. A missing or non-string value gives an empty view.
std::string_view VT804ActionClass::scrollName() const {
    const std::string* s = valueAt(scrollAttribute_).string();
    return s ? std::string_view(*s) : std::string_view();
}

std::optional<std::string> VT804ActionClass::scroll(std::size_t scrollIX) {
    if (scrollIX >= std::size(kScrolls)) return std::nullopt;
    return std::string(kScrolls[scrollIX].name);
}

std::size_t VT804ActionClass::scrollIX(std::string_view scroll) {
    for (std::size_t i = 0; i < std::size(kScrolls); ++i)
        if (scroll == kScrolls[i].name) return i;
    return kVT804notFound;
}

bool VT804ActionClass::isRollScroll() const {
    const ScrollRow* row = scrollRow(scrollName());
    return row && row->roll;
}

std::optional<std::pair<std::string, std::string>> VT804ActionClass::oneWayScrollsForScroll(std::string_view scroll) {
    const ScrollRow* row = scrollRow(scroll);
    if (!row || !row->first) return std::nullopt;
    return std::make_pair(std::string(row->first), std::string(row->second));
}

std::optional<std::pair<std::string, std::string>> VT804ActionClass::oneWayScrolls() const {
    return oneWayScrollsForScroll(scrollName());
}

// An empty name is neither one-way nor two-way, hence the extra test. A name outside the table
// counts as one-way.
bool VT804ActionClass::isOneWayScroll(std::string_view scroll) { return !scroll.empty() && !isTwoWayScroll(scroll); }

std::optional<std::string> VT804ActionClass::twoWayScrollForScroll(std::string_view scroll) {
    const ScrollRow* row = scrollRow(scroll);
    if (!row || !row->twoWay) return std::nullopt;
    return std::string(row->twoWay);
}

bool VT804ActionClass::isTwoWayScroll(std::string_view scroll) {
    const ScrollRow* row = scrollRow(scroll);
    return row && row->first;
}

std::optional<std::string> VT804ActionClass::oppositeScroll(std::string_view scroll) {
    const ScrollRow* row = scrollRow(scroll);
    if (!row || !row->opposite) return std::nullopt;
    return std::string(row->opposite);
}

// Kept by hand beside the vertical flags of kScrolls, which isHorizontalScroll reads; a new scroll
// has to be entered in the table and in this list or verticalScrolls.
const std::vector<std::string>& VT804ActionClass::horizontalScrolls() {
    static const std::vector<std::string> list = {"Roll Left", "Roll Right", "Roll Horizontally",
                                                  "Tilt Left", "Tilt Right", "Tilt Horizontally"};
    return list;
}

const std::vector<std::string>& VT804ActionClass::verticalScrolls() {
    static const std::vector<std::string> list = {"Roll Up", "Roll Down", "Roll Vertically"};
    return list;
}

bool VT804ActionClass::isHorizontalScroll() const {
    const ScrollRow* row = scrollRow(scrollName());
    return row && !row->vertical;
}

bool VT804ActionClass::isVerticalScroll() const {
    const ScrollRow* row = scrollRow(scrollName());
    return row && row->vertical;
}

// Accepts exactly one trigger: a scroll with no button, or one button bit with no scroll. Mask 2
// alone is single; mask 3, or mask 1 with "Roll Up", is not. Two-way scroll names are accepted as
// well.
bool VT804ActionClass::isSingleOperationWithButton(uint64_t button, std::string_view scroll) {
    if (!scroll.empty()) return button == 0;
    return button != 0 && (button & (button - 1)) == 0;
}

bool VT804ActionClass::isSingleOperation(std::string_view operation) {
    uint64_t b = 0;
    std::optional<std::string> s;
    getButton(&b, &s, nullptr, operation);
    return isSingleOperationWithButton(b, s.value_or(""));
}

bool VT804ActionClass::isSingleOperation() const { return isSingleOperationWithButton(buttonVal(), scrollName()); }
bool VT804ActionClass::isSingleButtonOperation() const { return hasButton() && isSingleOperation(); }
bool VT804ActionClass::isSingleScrollOperation() const { return hasScroll() && isSingleOperation(); }
// An action with neither button nor scroll is not single either, so the first test keeps it from
// counting as a chord.
bool VT804ActionClass::isChordingOperation() const { return (hasButton() || hasScroll()) && !isSingleOperation(); }

// --- kind and function

std::vector<std::string> VT804ActionClass::keysAffecting(std::string_view key) const { return QV754keysAffecting(key); }

std::string VT804ActionClass::initialSelector() const { return std::string(initialSelectorName()); }

// The modifier test comes first, so an action with modifier keys gets "Same as No Modifier Keys"
// even in the default application. An action without an application ends at "Same as Default".
std::string_view VT804ActionClass::initialSelectorName() const {
    if (hasModkeys()) return "Same as No Modifier Keys";
    if (isParentApplicationDefault()) return "Undefined";
    return "Same as Default";
}

std::string VT804ActionClass::selector() const { return std::string(selectorName()); }

std::string_view VT804ActionClass::selectorName() const {
    const platform::Dictionary* f = func();
    const std::string* s = f ? platform::stringAt(*f, "Selector") : nullptr;
    if (s && !s->empty()) return *s;
    return initialSelectorName();
}

// The default kind is stored as no entry, so the action keeps following its default: one set to
// "Undefined" in the default application reads "Same as No Modifier Keys" once it gains modifier
// keys.
void VT804ActionClass::setSelector(std::string_view selector) {
    if (selector.empty() || selector == initialSelector())
        setFuncValue(Value(), "Selector");
    else
        setFuncValue(Value(std::string(selector)), "Selector");
}

std::size_t VT804ActionClass::selectorIX(std::string_view selector) {
    const auto& list = VT804selectorList();
    auto it = std::find(list.begin(), list.end(), selector);
    return it == list.end() ? kVT804notFound : static_cast<std::size_t>(it - list.begin());
}

// Null both without a func and without the key. The pointer goes into the stored dictionary, so it
// must not be held across a setter.
const Value* VT804ActionClass::funcValueForKey(std::string_view key) const {
    const platform::Dictionary* f = func();
    if (!f) return nullptr;
    auto it = f->find(key);
    return it == f->end() ? nullptr : &it->second;
}

void VT804ActionClass::setFuncValue(const Value& v, const std::string& key) {
    // Works on a copy and stores it whole. Removing the last key leaves an empty dictionary rather
    // than none; isEqualToFunc treats the two alike.
    Dictionary f = func() ? *func() : Dictionary{};
    if (v.isNull())
        f.erase(key);
    else
        f[key] = v;
    setFuncWithDictionary(&f);
}

void VT804ActionClass::setFuncWithDictionary(const Dictionary* f) {
    VT812setStoredValue(*this, "func", f ? Value(*f) : Value());
}

const std::vector<std::string>& VT804ActionClass::funcKeys() {
    static const std::vector<std::string> keys = {"Selector", "Delete protected", "Prefers to 2way scroll"};
    return keys;
}

// Keeps the entries named by funcKeys and by the caller and drops the rest. A key that f lacks is
// not added, and one named twice does no harm.
Dictionary VT804ActionClass::cleanupFunc(const Dictionary& f, const std::vector<std::string>& keys) {
    Dictionary out;
    auto take = [&](const std::string& key) {
        auto it = f.find(key);
        if (it != f.end()) out[key] = it->second;
    };
    for (const auto& key : funcKeys()) take(key);
    for (const auto& key : keys) take(key);
    return out;
}

bool VT804ActionClass::isEqualToFunc(const Dictionary* other) const {
    const Dictionary* f = func();
    if (!other || other->empty()) return !f || f->empty();
    return f && Value(*f) == Value(*other);
}

bool VT804ActionClass::deleteProtected() const {
    const Value* v = funcValueForKey("Delete protected");
    return v && v->boolean().value_or(false);
}

void VT804ActionClass::setDeleteProtected(bool on) { setFuncValue(on ? Value(true) : Value(), "Delete protected"); }

bool VT804ActionClass::prefersToTwoWayScroll() const {
    const Value* v = funcValueForKey("Prefers to 2way scroll");
    return v && v->boolean().value_or(false);
}

void VT804ActionClass::setPrefersToTwoWayScroll(bool on) {
    setFuncValue(on ? Value(true) : Value(), "Prefers to 2way scroll");
}

void VT804ActionClass::setPrefersToTwoWayScroll(bool on, Dictionary& f) {
    if (on)
        f["Prefers to 2way scroll"] = true;
    else
        f.erase("Prefers to 2way scroll");
}

// --- act dictionary

Dictionary VT804ActionClass::actDicWithButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                                              std::string_view name, const Dictionary* func, std::string_view funcName,
                                              const Dictionary* expansionData) {
    // Zero masks and empty texts or dictionaries are left out, so button mask 4 alone gives a
    // dictionary with just "button".
    Dictionary out;
    if (button) out["button"] = Value(static_cast<int64_t>(button));
    if (!scroll.empty()) out["scroll"] = std::string(scroll);
    if (modkeys) out["modkeys"] = Value(static_cast<int64_t>(modkeys));
    if (!name.empty()) out["name"] = std::string(name);
    if (func && !func->empty()) out["func"] = *func;
    if (!funcName.empty()) out["funcName"] = std::string(funcName);
    if (expansionData && !expansionData->empty()) out["expansionData"] = *expansionData;
    return out;
}

Dictionary VT804ActionClass::actDic() const {
    auto str = [&](const char* key) {
        const std::string* s = value(key).string();
        return s ? std::string_view(*s) : std::string_view();
    };
    return actDicWithButton(buttonVal(), str("scroll"), modkeysVal(), str("name"), func(), str("funcName"),
                            value("expansionData").dictionary());
}

// --- parent and context

VT803AppClass* VT804ActionClass::parentApplication() const {
    if (isTemporaryObject()) return applicationForTmp_;
    return objectAs<VT803AppClass>("application");
}

void VT804ActionClass::setParentApplication(VT803AppClass* application) {
    // Does nothing for a stored action, whose application comes from its relationship.
    if (isTemporaryObject()) applicationForTmp_ = application;
}

platform::store::Context* VT804ActionClass::moc() const { return isTemporaryObject() ? mocForTmp_ : context(); }

void VT804ActionClass::setMoc(platform::store::Context* moc) {
    if (isTemporaryObject()) mocForTmp_ = moc;
}

VT802DeviceClass* VT804ActionClass::device() const {
    VT803AppClass* app = parentApplication();
    return app ? app->device() : nullptr;
}

bool VT804ActionClass::isParentApplicationDefault() const {
    VT803AppClass* app = parentApplication();
    return app && app->isDefault();
}

namespace VT804 {

// A missing or non-integer entry gives 0, which matches actDicWithButton leaving out a zero mask.
uint64_t button(const Dictionary& actDic) {
    auto v = platform::integerAt(actDic, "button");
    return v ? static_cast<uint64_t>(*v) : 0;
}

std::string scroll(const Dictionary& actDic) {
    const std::string* s = platform::stringAt(actDic, "scroll");
    return s ? *s : std::string();
}

uint64_t modkeys(const Dictionary& actDic) {
    auto v = platform::integerAt(actDic, "modkeys");
    return v ? static_cast<uint64_t>(*v) : 0;
}

}  // namespace VT804
