/*
 * Turns Mac key codes and modifier bits into text through libxkbcommon keymaps, and works out
 * which layouts the session offers. XkbTranslator's public methods take the lock, have load() find
 * or build the layout's keymap, and then read keys through text(). Every translation overwrites
 * the one xkb_state kept with that keymap, so load() and text() may run only under the lock.
 * XkbKeyboardLayouts fixes its list of sources and its keyboard type at construction, keeping just
 * the layouts whose keymap builds, and later passes translation on to its own translator.
 */
#include "platform/keyboard/xkb.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/keyboard/key_codes.h"

namespace platform {
namespace {

// What a dead key types when dead keys are off: its spacing form.
char32_t spacingCharacterOfDeadKey(xkb_keysym_t sym) {
    switch (sym) {
        case XKB_KEY_dead_grave: return U'`';
        case XKB_KEY_dead_acute: return U'\u00B4';
        case XKB_KEY_dead_circumflex: return U'^';
        case XKB_KEY_dead_tilde: return U'~';
        case XKB_KEY_dead_macron: return U'\u00AF';
        case XKB_KEY_dead_breve: return U'\u02D8';
        case XKB_KEY_dead_abovedot: return U'\u02D9';
        case XKB_KEY_dead_diaeresis: return U'\u00A8';
        case XKB_KEY_dead_abovering: return U'\u02DA';
        case XKB_KEY_dead_doubleacute: return U'\u02DD';
        case XKB_KEY_dead_caron: return U'\u02C7';
        case XKB_KEY_dead_cedilla: return U'\u00B8';
        case XKB_KEY_dead_ogonek: return U'\u02DB';
        case XKB_KEY_dead_iota: return U'\u037A';
        case XKB_KEY_dead_belowdot: return U'\u0323';
        case XKB_KEY_dead_hook: return U'\u0309';
        case XKB_KEY_dead_horn: return U'\u031B';
        case XKB_KEY_dead_stroke: return U'\u0335';
        case XKB_KEY_dead_greek: return U'\u00B5';
        // Zero stands for every other keysym; text() tests for it and leaves its result empty.
        default: return 0;
    }
}

// The number of bytes follows from the size of the code point. U+00B4 takes two: 0xC0 | 0x02 gives
// 0xC2 and 0x80 | 0x34 gives 0xB4.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The longest prefix of whole characters within the UTF-16 budget. xkb hands
// out well-formed UTF-8, so the lead byte tells each character's length.
std::string limitUtf16(const std::string& s, size_t units) {
    size_t used = 0, i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // Four UTF-8 bytes mean a character above U+FFFF, which takes a surrogate pair in UTF-16;
        // shorter ones take one unit.
        size_t cost = len == 4 ? 2 : 1;
        // Tested before either counter moves, so a character is kept whole or not at all. With a
        // budget of 4, one ASCII letter and two four-byte characters stop after 3 units, which are
        // 5 bytes.
        if (used + cost > units || i + len > s.size()) break;
        used += cost;
        i += len;
    }
    return s.substr(0, i);
}

// Turns a modifier's index into its bit, so index 4 gives 0x10. A modifier the keymap lacks gives
// 0, which changes nothing when or-ed into a mask and tells load() to try another name.
xkb_mod_mask_t maskOf(xkb_keymap* km, const char* name) {
    xkb_mod_index_t ix = xkb_keymap_mod_get_index(km, name);
    return ix == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << ix;
}

struct Keymap {
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    xkb_mod_mask_t shift = 0, lock = 0, control = 0, level3 = 0, numLock = 0;
    // Unset until letterChangingModifiers() first works it out, so a computed 0 is not mistaken
    // for "not yet known".
    std::optional<uint32_t> letterChanging;
};

}  // namespace

struct XkbTranslator::Impl {
    // Guards the map and the xkb_state of each entry. load() and text() do not take it themselves;
    // their callers must hold it.
    std::mutex mutex;
    xkb_context* context = nullptr;
    // A layout that failed to build stays here without a keymap, so it is
    // tried once.
    std::map<std::string, Keymap, std::less<>> keymaps;

    ~Impl() {
        for (auto& [id, k] : keymaps) {
            if (k.state) xkb_state_unref(k.state);
            if (k.keymap) xkb_keymap_unref(k.keymap);
        }
        if (context) xkb_context_unref(context);
    }

    // Returns null for a layout that is unknown or does not build. The pointer leads into the map,
    // whose nodes stay put when others are added, and no entry is erased before destruction.
    Keymap* load(std::string_view keyLayout) {
        if (auto it = keymaps.find(keyLayout); it != keymaps.end()) return it->second.keymap ? &it->second : nullptr;
        // The entry is made before anything can fail, so each early return below leaves one with a
        // null keymap, which the lookup above reads as a failure already tried.
        Keymap& k = keymaps[std::string(keyLayout)];
        auto name = xkbLayoutForKeyLayout(keyLayout);
        if (!name || !context) return nullptr;
        xkb_rule_names names{};
        names.rules = "evdev";
        names.model = "pc105";
        // These pointers borrow from name, which has to stay alive until the keymap is compiled.
        names.layout = name->layout.c_str();
        names.variant = name->variant.c_str();
        names.options = "";
        k.keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!k.keymap) return nullptr;
        k.state = xkb_state_new(k.keymap);
        // A keymap without a state is of no use to text(), so it is released and cleared, and the
        // entry counts as failed from then on.
        if (!k.state) {
            xkb_keymap_unref(k.keymap);
            k.keymap = nullptr;
            return nullptr;
        }
        k.shift = maskOf(k.keymap, XKB_MOD_NAME_SHIFT);
        k.lock = maskOf(k.keymap, XKB_MOD_NAME_CAPS);
        k.control = maskOf(k.keymap, XKB_MOD_NAME_CTRL);
        // The virtual modifier resolves to whichever real one the layout's
        // third-level key sets; keymaps without a third level leave it 0.
        k.level3 = maskOf(k.keymap, "LevelThree");
        if (!k.level3) k.level3 = maskOf(k.keymap, "Mod5");
        k.numLock = maskOf(k.keymap, "NumLock");
        if (!k.numLock) k.numLock = maskOf(k.keymap, XKB_MOD_NAME_NUM);
        return &k;
    }

    // Gives what one key types under the given Mac modifier bits; empty when the key code has no
    // evdev key or the keymap has no such key. It changes k.state but sets all of it each time, so
    // nothing carries over from an earlier call.
    static std::string text(Keymap& k, uint16_t keyCode, uint32_t state, KeyboardKind kind = KeyboardKind::ANSI) {
        auto evdev = evdevKeyForMacKeyCode(keyCode, kind);
        if (!evdev) return {};
        xkb_keycode_t key = *evdev + kXkbEvdevOffset;
        if (!xkb_keymap_key_get_name(k.keymap, key)) return {};
        xkb_mod_mask_t depressed = 0;
        // Left and right keys share one mask, so holding either or both comes to the same. Command
        // has no line here and so cannot change the text.
        if (state & (kKeyStateShift | kKeyStateRightShift)) depressed |= k.shift;
        if (state & (kKeyStateOption | kKeyStateRightOption)) depressed |= k.level3;
        if (state & (kKeyStateControl | kKeyStateRightControl)) depressed |= k.control;
        xkb_mod_mask_t locked = k.numLock;
        // A Mac's Caps Lock only ever makes letters upper case, Shift or not;
        // xkb's four-level types let Shift undo it, so with Shift held it is
        // left out.
        if ((state & kKeyStateCapsLock) && !(state & (kKeyStateShift | kKeyStateRightShift))) locked |= k.lock;
        // The zeros are the latched modifiers and the three layout indexes: nothing is latched,
        // and the keymap's first layout is used.
        xkb_state_update_mask(k.state, depressed, 0, locked, 0, 0, 0);
        char buf[64];
        int n = xkb_state_key_get_utf8(k.state, key, buf, sizeof buf);
        std::string out;
        // xkb returns the length it needed, not counting the closing NUL, so 64 or more means the
        // text was cut short and is not used. A dead key has no text of its own and gives 0, which
        // leads to the spacing form below.
        if (n > 0 && static_cast<size_t>(n) < sizeof buf) {
            out.assign(buf, static_cast<size_t>(n));
        } else if (char32_t c = spacingCharacterOfDeadKey(xkb_state_key_get_one_sym(k.state, key))) {
            appendUtf8(out, c);
        }
        return limitUtf16(out, kKeyTranslateMaxUnits);
    }
};

XkbTranslator::XkbTranslator() : impl_(std::make_unique<Impl>()) {
    // Environment names (XKB_DEFAULT_*) must not leak into layouts that are
    // named in full: an empty variant means the basic form, not the user's.
    impl_->context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    // A layout that does not build is an ordinary outcome here, told by load() returning null, so
    // xkb's lesser messages are kept out of the log.
    if (impl_->context) xkb_context_set_log_level(impl_->context, XKB_LOG_LEVEL_CRITICAL);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
XkbTranslator::~XkbTranslator() = default;

// The error code means only that the layout has no keymap. A key that types nothing is a success
// with empty text.
KeyTranslation XkbTranslator::translate(std::string_view keyLayout, uint32_t keyboardType, uint16_t keyCode,
                                        uint32_t modifierState) const {
    std::lock_guard lock(impl_->mutex);
    Keymap* k = impl_->load(keyLayout);
    if (!k) return {kKeyTranslateParamErr, {}};
    return {0, Impl::text(*k, keyCode, modifierState, keyboardKind(keyboardType))};
}

// Finds the modifiers that, held alone, change what at least one key types. It compares key codes
// 0 to 127 with and without each bit and leaves a bit at its first difference: one key going from
// "a" to "A" is enough for Shift. The first call can take up to 5 x 128 x 2 = 1280 translations,
// so the result is kept with the keymap. A layout without a keymap gives 0.
uint32_t XkbTranslator::letterChangingModifiers(std::string_view keyLayout) const {
    std::lock_guard lock(impl_->mutex);
    Keymap* k = impl_->load(keyLayout);
    if (!k) return 0;
    if (!k->letterChanging) {
        uint32_t found = 0;
        for (uint32_t bit : {kKeyStateCommand, kKeyStateShift, kKeyStateCapsLock, kKeyStateOption, kKeyStateControl}) {
            for (uint16_t code = 0; code < 0x80 && !(found & bit); ++code)
                if (Impl::text(*k, code, bit) != Impl::text(*k, code, 0)) found |= bit;
        }
        k->letterChanging = found;
    }
    return *k->letterChanging;
}

// Answers by building the keymap, so a later translate() for the same layout finds it ready.
bool XkbTranslator::hasKeyData(std::string_view keyLayout) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->load(keyLayout) != nullptr;
}

namespace {

std::vector<std::string> splitCommas(const char* s) {
    std::vector<std::string> out;
    if (!s) return out;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ',')) out.push_back(part);
    // getline yields no empty field after a final comma, so it is added here: "de," gives "de" and
    // an empty string.
    if (std::string_view(s).ends_with(',')) out.emplace_back();
    return out;
}

std::vector<XkbLayoutName> layoutsFromEnvironment() {
    auto layouts = splitCommas(std::getenv("XKB_DEFAULT_LAYOUT"));
    auto variants = splitCommas(std::getenv("XKB_DEFAULT_VARIANT"));
    std::vector<XkbLayoutName> out;
    // Layouts and variants pair up by position, and an empty layout is skipped only after its
    // position has counted. "us,,de" with ",,mac" gives us without a variant and de with mac.
    for (size_t i = 0; i < layouts.size(); ++i)
        if (!layouts[i].empty()) out.push_back({layouts[i], i < variants.size() ? variants[i] : ""});
    return out;
}

// The model is looked at first; the first layout decides only when the model matches none of the
// tests.
uint32_t keyboardTypeFor(const std::string& model, const std::vector<XkbLayoutName>& layouts) {
    if (model.starts_with("jp")) return kKeyboardTypeJIS;
    if (model == "pc101" || model == "pc104") return kKeyboardTypeANSI;
    if (model == "pc102" || model == "pc105") return kKeyboardTypeISO;
    const std::string first = layouts.empty() ? "us" : layouts.front().layout;
    if (first == "us") return kKeyboardTypeANSI;
    if (first == "jp") return kKeyboardTypeJIS;
    return kKeyboardTypeISO;
}

}  // namespace

// A std::string cannot be built from a null pointer, so an unset model becomes an empty one.
XkbKeyboardLayouts::XkbKeyboardLayouts()
    : XkbKeyboardLayouts(layoutsFromEnvironment(),
                         std::getenv("XKB_DEFAULT_MODEL") ? std::getenv("XKB_DEFAULT_MODEL") : "") {}

XkbKeyboardLayouts::XkbKeyboardLayouts(const std::vector<XkbLayoutName>& layouts, const std::string& model) {
    std::vector<XkbLayoutName> wanted = layouts;
    if (wanted.empty()) wanted.push_back({"us", ""});
    for (const auto& name : wanted) {
        std::string id = keyLayoutForXkbLayout(name);
        auto source = knownInputSource(id);
        if (!source || !translator_.hasKeyData(id)) continue;
        // Different xkb names can share an identifier, since keyLayoutForXkbLayout() may fall back
        // to the first entry of the same layout. Only the first occurrence is kept, so the order
        // of preference holds.
        bool seen = false;
        for (const auto& s : sources_) seen = seen || s.identifier == id;
        if (!seen) sources_.push_back(*source);
    }
    // A session always has a layout to type with.
    if (sources_.empty()) sources_.push_back(*knownInputSource("com.apple.keylayout.US"));
    // Goes by the requested layouts, not by those kept in sources_, so a first layout that was
    // skipped above still decides the type.
    keyboardType_ = keyboardTypeFor(model, wanted);
}

std::optional<InputSource> XkbKeyboardLayouts::currentKeyboardLayout() const {
    if (sources_.empty()) return std::nullopt;
    return sources_.front();
}

// Takes the first capable source in list order, which need not be the current layout; none when no
// source qualifies.
std::optional<InputSource> XkbKeyboardLayouts::currentASCIICapableKeyboardLayout() const {
    for (const auto& s : sources_)
        if (s.isASCIICapable) return s;
    return std::nullopt;
}

// The layout need not be one of sources_: any name the translator can build a keymap for will do.
KeyTranslation XkbKeyboardLayouts::translate(std::string_view keyLayout, uint32_t keyboardType, uint16_t keyCode,
                                             uint32_t modifierState) const {
    return translator_.translate(keyLayout, keyboardType, keyCode, modifierState);
}

uint32_t XkbKeyboardLayouts::letterChangingModifiers(std::string_view keyLayout) const {
    return translator_.letterChangingModifiers(keyLayout);
}

}  // namespace platform
