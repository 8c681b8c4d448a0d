/*
 * Translates between Mac input source identifiers and xkb layout and variant names, and describes
 * the source an identifier stands for. Lookups by identifier try the fixed table first, then the
 * prefix of the Japanese input method, then the "xkb:" form, so a table row wins over the general
 * rules. The reverse lookup searches the same table in row order and writes an "xkb:" identifier
 * when no row fits, which the forward lookups can read again if its names are plain. The table is
 * constant and nothing else is shared, so the calls need no order.
 */
#include "platform/keyboard/layout_names.h"

#include <array>

namespace platform {
namespace {

// Mac layouts map to xkb's Macintosh variants where xkb-data has one: those
// put the Option characters where a Mac has them, which the plain variants
// (AltGr of a PC keyboard) often do not.
constexpr MacLayoutEntry kTable[] = {
    {"com.apple.keylayout.US", "U.S.", "us", "mac", true, true},
    {"com.apple.keylayout.ABC", "ABC", "us", "mac", true, true},
    {"com.apple.keylayout.USExtended", "ABC – Extended", "us", "mac", true, true},
    {"com.apple.keylayout.Australian", "Australian", "us", "mac", true, true},
    {"com.apple.keylayout.USInternational-PC", "U.S. International – PC", "us", "intl", true, true},
    {"com.apple.keylayout.Dvorak", "Dvorak", "us", "dvorak-mac", true, true},
    {"com.apple.keylayout.Colemak", "Colemak", "us", "colemak", true, true},
    {"com.apple.keylayout.British", "British", "gb", "mac", true, true},
    {"com.apple.keylayout.British-PC", "British – PC", "gb", "", true, true},
    {"com.apple.keylayout.Irish", "Irish", "ie", "", true, true},
    {"com.apple.keylayout.German", "German", "de", "mac", true, true},
    {"com.apple.keylayout.Austrian", "Austrian", "at", "mac", true, true},
    {"com.apple.keylayout.SwissGerman", "Swiss German", "ch", "de_mac", true, true},
    {"com.apple.keylayout.SwissFrench", "Swiss French", "ch", "fr_mac", true, true},
    {"com.apple.keylayout.French", "French", "fr", "mac", true, true},
    {"com.apple.keylayout.French-numerical", "French – Numerical", "fr", "mac", true, true},
    {"com.apple.keylayout.French-PC", "French – PC", "fr", "", true, true},
    {"com.apple.keylayout.Belgian", "Belgian", "be", "", true, true},
    {"com.apple.keylayout.Spanish-ISO", "Spanish", "es", "mac", true, true},
    {"com.apple.keylayout.Spanish", "Spanish – Legacy", "es", "mac", true, true},
    {"com.apple.keylayout.Italian-Pro", "Italian", "it", "mac", true, true},
    {"com.apple.keylayout.Italian", "Italian – QZERTY", "it", "mac", true, true},
    {"com.apple.keylayout.Portuguese", "Portuguese", "pt", "mac", true, true},
    {"com.apple.keylayout.Dutch", "Dutch", "nl", "mac", true, true},
    {"com.apple.keylayout.Danish", "Danish", "dk", "mac", true, true},
    {"com.apple.keylayout.Norwegian", "Norwegian", "no", "mac", true, true},
    {"com.apple.keylayout.Swedish-Pro", "Swedish", "se", "mac", true, true},
    {"com.apple.keylayout.Swedish", "Swedish – Legacy", "se", "mac", true, true},
    {"com.apple.keylayout.Finnish", "Finnish", "fi", "mac", true, true},
    {"com.apple.keylayout.Icelandic", "Icelandic", "is", "mac", true, true},
    {"com.apple.keylayout.PolishPro", "Polish", "pl", "", true, true},
    {"com.apple.keylayout.Czech", "Czech", "cz", "", true, true},
    {"com.apple.keylayout.Czech-QWERTY", "Czech – QWERTY", "cz", "qwerty", true, true},
    {"com.apple.keylayout.Hungarian", "Hungarian", "hu", "", true, true},
    {"com.apple.keylayout.Russian", "Russian", "ru", "mac", true, false},
    {"com.apple.keylayout.Greek", "Greek", "gr", "", true, false},
    // The Japanese input method's modes. Its key layout data are the JIS
    // layout: Latin letters with the Japanese punctuation.
    {"com.apple.inputmethod.Kotoeri.RomajiTyping.Roman", "Romaji", "jp", "", false, true},
    {"com.apple.inputmethod.Kotoeri.RomajiTyping.Japanese", "Hiragana", "jp", "", false, false},
    {"com.apple.inputmethod.Kotoeri.KanaTyping.Roman", "Romaji", "jp", "", false, true},
    {"com.apple.inputmethod.Kotoeri.KanaTyping.Japanese", "Hiragana", "jp", "", false, false},
    {"com.apple.inputmethod.Kotoeri.Roman", "Romaji", "jp", "", false, true},
    {"com.apple.inputmethod.Kotoeri.Japanese", "Hiragana", "jp", "", false, false},
    {"com.apple.inputmethod.Kotoeri.Japanese.Katakana", "Katakana", "jp", "", false, false},
};

constexpr std::string_view kXkbPrefix = "xkb:";
constexpr std::string_view kJapaneseMethodPrefix = "com.apple.inputmethod.Kotoeri.";

// Exact, case-sensitive match. The pointer leads into the constant table, so it stays valid for
// the life of the program; null means no row.
const MacLayoutEntry* entryFor(std::string_view identifier) {
    for (const auto& e : kTable)
        if (e.identifier == identifier) return &e;
    return nullptr;
}

// "xkb:de" or "xkb:de(neo)"; the names are xkb's file and section names.
std::optional<XkbLayoutName> parseXkbName(std::string_view id) {
    if (!id.starts_with(kXkbPrefix)) return std::nullopt;
    id.remove_prefix(kXkbPrefix.size());
    XkbLayoutName n;
    // For "de(neo)" the parenthesis is at 2 and the size is 7, so the layout is the first 2
    // characters and the variant the 7 - 2 - 2 = 3 characters from 3 on, "neo". "de()" has size 4,
    // which 2 + 2 reaches, so an empty pair of parentheses is refused rather than read as no
    // variant.
    if (auto open = id.find('('); open != std::string_view::npos) {
        if (!id.ends_with(')') || open + 2 >= id.size()) return std::nullopt;
        n.layout = std::string(id.substr(0, open));
        n.variant = std::string(id.substr(open + 1, id.size() - open - 2));
    } else {
        n.layout = std::string(id);
    }
    // Accepts ASCII letters, digits, "_" and "-" whatever the locale. An empty string passes,
    // which is what lets a name without a variant through; the layout is therefore tested for
    // emptiness separately. Stray parentheses fail here too: "de(a)(b)" yields the variant "a)(b"
    // and is refused.
    auto plain = [](std::string_view s) {
        for (char c : s)
            if (!(c == '_' || c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                return false;
        return true;
    };
    // Anything else could reach into other xkb files or sections.
    if (n.layout.empty() || !plain(n.layout) || !plain(n.variant)) return std::nullopt;
    return n;
}

}  // namespace

// The span views the constant table itself, so callers may keep it. Its row order is also the
// order of preference in keyLayoutForXkbLayout.
std::span<const MacLayoutEntry> macLayoutTable() { return kTable; }

std::optional<XkbLayoutName> xkbLayoutForKeyLayout(std::string_view keyLayout) {
    if (const auto* e = entryFor(keyLayout))
        return XkbLayoutName{std::string(e->xkbLayout), std::string(e->xkbVariant)};
    // A mode of the Japanese method that has no row still gets the plain "jp" layout, as the
    // listed modes do. The bare prefix with no mode after it is not accepted.
    if (keyLayout.starts_with(kJapaneseMethodPrefix) && keyLayout.size() > kJapaneseMethodPrefix.size())
        return XkbLayoutName{"jp", ""};
    return parseXkbName(keyLayout);
}

// The last field, the key layout, is the identifier itself in all three cases.
// xkbLayoutForKeyLayout tests the same three forms in the same order, so whatever is described
// here can also be translated; a form added to one has to be added to the other.
std::optional<InputSource> knownInputSource(std::string_view identifier) {
    if (const auto* e = entryFor(identifier))
        return InputSource{std::string(e->identifier), std::string(e->localizedName), e->isKeyboardLayout,
                           e->isASCIICapable, std::string(e->identifier)};
    if (identifier.starts_with(kJapaneseMethodPrefix) && identifier.size() > kJapaneseMethodPrefix.size()) {
        // The prefix ends in a dot, so rfind always finds one. An unlisted mode is named by its
        // last component, and only "Roman" counts as ASCII-capable: an identifier ending in
        // ".KanaTyping.Katakana" is shown as "Katakana" and is not.
        std::string_view mode = identifier.substr(identifier.rfind('.') + 1);
        return InputSource{std::string(identifier), std::string(mode), false, mode == "Roman", std::string(identifier)};
    }
    // Only the spelling is checked, not whether xkb has such a layout. "xkb:de(neo)" is shown as
    // "de (neo)" and "xkb:de" as "de".
    if (auto n = parseXkbName(identifier)) {
        std::string name = n->variant.empty() ? n->layout : n->layout + " (" + n->variant + ")";
        return InputSource{std::string(identifier), name, true, true, std::string(identifier)};
    }
    return std::nullopt;
}

std::string keyLayoutForXkbLayout(const XkbLayoutName& name) {
    // Several rows share one xkb name, so the first row decides and the way back is not exact:
    // "ABC" maps to us/mac, which comes back as "com.apple.keylayout.US". Moving rows changes
    // these answers. Input method rows are passed over, so jp without a variant ends as "xkb:jp".
    for (const auto& e : kTable)
        if (e.isKeyboardLayout && e.xkbLayout == name.layout && e.xkbVariant == name.variant)
            return std::string(e.identifier);
    // Without an exact row, the plain and "mac" variants stand in for each other: us without a
    // variant gives the "U.S." row, and pl/mac the Polish one. This must follow the exact pass, or
    // fr without a variant would give "French" instead of "French – PC". Other variants skip this
    // step, so de/neo keeps its variant as "xkb:de(neo)".
    if (name.variant.empty() || name.variant == "mac")
        for (const auto& e : kTable)
            if (e.isKeyboardLayout && e.xkbLayout == name.layout) return std::string(e.identifier);
    std::string id = std::string(kXkbPrefix) + name.layout;
    if (!name.variant.empty()) id += "(" + name.variant + ")";
    return id;
}

}  // namespace platform
