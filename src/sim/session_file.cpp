/*
 * Turns a line-based session script into a SessionFile, and prints received events in the same
 * wording so that expectations can be compared as text. Each line is split into words, and its
 * first word picks the parser for a device, app, front app, action, expectation or timed step.
 * Names are looked up in what has been parsed so far, so a device or app must be declared above
 * the lines that use it. The first bad line ends the parse: a helper throws BadLine, and
 * parseSessionFile turns it into a message with the line number.
 */
#include "sim/session_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "platform/events/event.h"
#include "platform/foundation/files.h"

namespace sim {

using namespace platform;

namespace {

// Thrown with the message of a bad line; caught where the line number is known.
struct BadLine {
    std::string what;
};

// Ends the current line from any depth of helper. Callers rely on it not returning: they use the
// checked value right after the call without another test.
[[noreturn]] void bad(std::string what) { throw BadLine{std::move(what)}; }

// The words of a line: blanks separate, "double quotes" group, # ends.
std::vector<std::string> wordsOf(std::string_view line) {
    // For example, app "My App" id /path # note gives four words: app, My App, id and /path.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // A quote groups only where a word begins; inside a word it is an ordinary character.
            // The closing quote ends the word even if no blank follows, a # between quotes is
            // kept, and "" gives an empty word, so later code can't assume that words have
            // characters.
            const size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos) bad("a quote is not closed");
            words.emplace_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            // A # also ends an unquoted word, with no blank needed before it: left#x reads as
            // left.
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#')
                ++end;
            words.emplace_back(line.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

// Reads a decimal or 0x number and checks it against the inclusive range low to high; what names
// the value in the message.
long long integer(const std::string& word, const char* what, long long low, long long high) {
    long long v = 0;
    int base = 10;
    std::string_view s = word;
    // The sign is taken off before the 0x prefix is looked for, so -0x10 is read as base 16 and
    // negated at the end to -16.
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // from_chars stops at the first character it can't use, so the end is compared too; otherwise
    // 12ab would pass as 12. A number too large for long long sets ec and is reported here, before
    // the range check.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        bad(std::string(what) + " must be a whole number, not \"" + word + "\"");
    if (negative) v = -v;
    if (v < low || v > high)
        bad(std::string(what) + " must be between " + std::to_string(low) + " and " + std::to_string(high) + ", not " +
            word);
    return v;
}

double seconds(const std::string& word) {
    double v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    // from_chars also accepts inf and nan. A NaN would pass the v < 0 test, and would later make
    // comparisons between step times meaningless, so isfinite is needed.
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v) || v < 0)
        bad("a time must be a number of seconds, not \"" + word + "\"");
    return v;
}

// The limits are inclusive and count all the words of the line, the leading item name or time
// among them.
void needWords(const std::vector<std::string>& w, size_t low, size_t high, const char* usage) {
    if (w.size() < low || w.size() > high) bad(std::string("expected: ") + usage);
}

// The two masks serve different places: the keys of an action take the event-flag mask, its
// operation takes the left key's bit, and a modifiers step sets both.
struct Modifier {
    const char* name;
    uint64_t mask;     // event-flag mask
    uint64_t leftBit;  // device-dependent bit of the left key
};
constexpr Modifier kModifiers[] = {
    {"shift", kCGEventFlagMaskShift, 0x02},
    {"control", kCGEventFlagMaskControl, 0x01},
    {"option", kCGEventFlagMaskAlternate, 0x20},
    {"command", kCGEventFlagMaskCommand, 0x08},
};

// The pointer refers to the constant table, so it stays valid; null means that the name is not a
// modifier, which parseOperation uses to go on to the other kinds of part.
const Modifier* modifier(std::string_view name) {
    for (const Modifier& m : kModifiers)
        if (name == m.name) return &m;
    return nullptr;
}

// Keeps empty parts, so that callers can report them: 8+ gives "8" and "". The result has at least
// one part even for an empty word, which lets parseKeys call back() without a check.
std::vector<std::string> splitPlus(const std::string& word) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t plus = word.find('+', start);
        parts.push_back(word.substr(start, plus - start));
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    return parts;
}

constexpr std::pair<const char*, const char*> kScrolls[] = {
    {"roll-up", "Roll Up"},       {"roll-down", "Roll Down"}, {"roll-left", "Roll Left"},
    {"roll-right", "Roll Right"}, {"tilt-left", "Tilt Left"}, {"tilt-right", "Tilt Right"},
};

// Collects the parts in any order. With shift+1+3, modkeys becomes 0x02 and buttons becomes 0b101,
// as button 1 is bit 0 and button 3 is bit 2. Repeating a button or modifier changes nothing,
// since the bits are ORed.
void parseOperation(const std::string& word, SessionAction& a) {
    for (const std::string& part : splitPlus(word)) {
        if (part.empty()) bad("the operation \"" + word + "\" has an empty part");
        if (const Modifier* m = modifier(part)) {
            a.modkeys |= m->leftBit;
            continue;
        }
        bool isScroll = false;
        for (auto [name, stored] : kScrolls) {
            if (part != name) continue;
            // There is room for one direction only, so a second is refused, even the same one
            // again.
            if (!a.scroll.empty()) bad("the operation \"" + word + "\" has two wheel directions");
            a.scroll = stored;
            isScroll = true;
        }
        if (isScroll) continue;
        // Tested before integer is called, so that a misspelt name, a sign or a hex number gets
        // the message that lists the choices. The range 1 to 32 then keeps the shift within the
        // 32-bit mask.
        if (part.find_first_not_of("0123456789") != std::string::npos)
            bad("\"" + part +
                "\" is not a button, a wheel direction (roll-up, roll-down, roll-left, "
                "roll-right, tilt-left, tilt-right) or a modifier key (shift, control, option, command)");
        a.buttons |= uint32_t{1} << (integer(part, "a button", 1, 32) - 1);
    }
    // Modifiers alone don't make an operation: shift is refused, shift+1 and shift+roll-up are
    // accepted.
    if (!a.buttons && a.scroll.empty()) bad("the operation \"" + word + "\" has no button and no wheel direction");
}

// The kind is settled before the options are read, so a trackball's 4 buttons are in place first
// and a buttons= option can still overwrite them.
SessionDevice parseDevice(const std::vector<std::string>& w) {
    needWords(w, 3, 7, "device NAME KIND [buttons=N] [vendor=0xVVVV] [product=0xPPPP] [unplugged]");
    SessionDevice d;
    d.name = w[1];
    if (w[2] == "usb-mouse")
        d.kind = SessionDevice::Kind::UsbMouse;
    else if (w[2] == "bluetooth-mouse")
        d.kind = SessionDevice::Kind::BluetoothMouse;
    else if (w[2] == "trackball")
        d.kind = SessionDevice::Kind::Trackball, d.buttons = 4;
    else
        bad("unknown device kind \"" + w[2] + "\" (usb-mouse, bluetooth-mouse or trackball)");
    for (size_t i = 3; i < w.size(); ++i) {
        const std::string& o = w[i];
        if (o == "unplugged")
            d.pluggedAtStart = false;
        else if (o.starts_with("buttons="))
            d.buttons = static_cast<int>(integer(o.substr(8), "buttons", 1, 32));
        else if (o.starts_with("vendor="))
            d.vendorID = static_cast<uint16_t>(integer(o.substr(7), "vendor", 1, 0xFFFF));
        else if (o.starts_with("product="))
            d.productID = static_cast<uint16_t>(integer(o.substr(8), "product", 0, 0xFFFF));
        else
            bad("unknown device option \"" + o + "\"");
    }
    // Checked after all options, on the final count. A trackball must end with 4 buttons and a
    // bluetooth-mouse with 5, so naming that same number is accepted and another is an error.
    if (d.kind != SessionDevice::Kind::UsbMouse && d.buttons != (d.kind == SessionDevice::Kind::Trackball ? 4 : 5))
        bad("only a usb-mouse has a chosen number of buttons");
    return d;
}

// Events count buttons from 0 and the script from 1, so button number 2 prints as 3.
std::string buttonName(int64_t buttonNumber) { return std::to_string(buttonNumber + 1); }

}  // namespace

// The names and the order of numbers must stay in step with parseExpectation, because an
// expectation is compared with this text character by character.
std::string describeEvent(const Event& e) {
    switch (e.type) {
        case kCGEventLeftMouseDown: return "left-down";
        case kCGEventLeftMouseUp: return "left-up";
        case kCGEventRightMouseDown: return "right-down";
        case kCGEventRightMouseUp: return "right-up";
        case kCGEventLeftMouseDragged: return "left-drag";
        case kCGEventRightMouseDragged: return "right-drag";
        case kCGEventMouseMoved: return "move";
        case kCGEventOtherMouseDown: return "other-down " + buttonName(e.buttonNumber);
        case kCGEventOtherMouseUp: return "other-up " + buttonName(e.buttonNumber);
        case kCGEventOtherMouseDragged: return "other-drag " + buttonName(e.buttonNumber);
        case kCGEventScrollWheel:
            // Vertical comes first, then horizontal with its sign turned: line deltas of 1 and 2
            // print as "wheel 1 -2". An expect line has to use that same sign.
            return "wheel " + std::to_string(e.lineDelta[0]) + " " + std::to_string(-e.lineDelta[1]);
        case kCGEventKeyDown: return "key-down " + std::to_string(e.keyCode);
        case kCGEventKeyUp: return "key-up " + std::to_string(e.keyCode);
        case kCGEventFlagsChanged: return "flags-changed";
        case kCGEventSystemDefined: return "system-defined";
        // parseExpectation doesn't know this form, so such an event shows up in received text but
        // can't be written in an expect line.
        default: return "event-type-" + std::to_string(e.type);
    }
}

namespace {

// Shared by the parser and by describeReceived, so a route has one spelling in both. A new route
// also needs adding to the error message that lists them.
constexpr std::pair<Route, const char*> kRoutes[] = {
    {Route::Input, "input"},    {Route::Session, "session"},   {Route::Hid, "hid"},
    {Route::ThroughTap, "tap"}, {Route::Keyboard, "keyboard"},
};

// An expect line: its one printed form and its time.
SessionExpectation parseExpectation(std::vector<std::string> w, const SessionFile& file) {
    const char* usage = "expect EVENT via ROUTE [to APP] [at TIME]";
    SessionExpectation e;
    // The time is cut off the end first, so the checks below see just the event, route and
    // receiver. The words are a copy because of this cut.
    if (w.size() >= 3 && w[w.size() - 2] == "at") {
        e.time = seconds(w.back());
        w.resize(w.size() - 2);
    }
    size_t i = 1;
    if (w.size() < 2) bad(usage);
    const std::string& name = w[i++];
    if (name == "hot-key") {
        if (w.size() != 3) bad("expected: expect hot-key N [at TIME]");
        // A hot key has no route or receiver, so it returns before the part that demands "via".
        e.text = describeHotKey(static_cast<int32_t>(integer(w[2], "a hot key", 0, 0xFFFF)));
        return e;
    }
    std::string text = name;
    // Takes the next word as a number and appends it in decimal, the form describeEvent prints:
    // key-down 0x0A becomes "key-down 10" and still matches. It moves i on, so the order of calls
    // sets the order of the words.
    auto number = [&](const char* what, long long low, long long high) {
        if (i >= w.size()) bad(std::string("\"") + name + "\" needs " + what);
        text += " " + std::to_string(integer(w[i++], what, low, high));
    };
    static const std::set<std::string> plain = {"left-down",  "left-up", "right-down",    "right-up",      "left-drag",
                                                "right-drag", "move",    "flags-changed", "system-defined"};
    if (name == "other-down" || name == "other-up" || name == "other-drag") {
        number("a button", 1, 32);
    } else if (name == "wheel") {
        number("a vertical delta", -100000, 100000);
        number("a horizontal delta", -100000, 100000);
    } else if (name == "key-down" || name == "key-up") {
        number("a key code", 0, 0xFFFF);
    } else if (!plain.count(name)) {
        bad("unknown event \"" + name + "\"");
    }
    // Makes sure that two words remain before w[i + 1] is read as the route.
    if (i + 2 > w.size() || w[i] != "via") bad(usage);
    const std::string& route = w[i + 1];
    bool known = false;
    for (auto [r, routeName] : kRoutes) known = known || route == routeName;
    if (!known) bad("unknown route \"" + route + "\" (input, session, hid, tap or keyboard)");
    text += " via " + route;
    i += 2;
    if (i < w.size()) {
        if (w[i] != "to" || i + 2 != w.size()) bad(usage);
        // "none" stands for no receiving app and needs no declaration; it can't clash with a real
        // one, since app lines refuse that name.
        if (w[i + 1] != "none" && !file.app(w[i + 1])) bad("no app is named \"" + w[i + 1] + "\"");
        text += " to " + w[i + 1];
    }
    e.text = std::move(text);
    return e;
}

// keys=command+8,wait:0.5,11
std::vector<SessionKey> parseKeys(const std::string& list) {
    std::vector<SessionKey> keys;
    size_t start = 0;
    // With <=, an empty list or a trailing comma still yields one empty entry, which the key-code
    // check rejects: "8," is an error rather than one key.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string entry = list.substr(start, comma - start);
        start = comma + 1;
        SessionKey k;
        if (entry.starts_with("wait:")) {
            k.wait = true;
            k.seconds = seconds(entry.substr(5));
        } else {
            const std::vector<std::string> parts = splitPlus(entry);
            // Stops before the last part, which has to be the key code. For command+8, command
            // sets its flag and 8 is left for the check below.
            for (size_t p = 0; p + 1 < parts.size(); ++p) {
                const Modifier* m = modifier(parts[p]);
                if (!m) bad("unknown modifier key \"" + parts[p] + "\" in key \"" + entry + "\"");
                k.flags |= m->mask;
            }
            // Digits only, so a hex key code is refused here although integer could read it.
            if (parts.back().empty() || parts.back().find_first_not_of("0123456789") != std::string::npos)
                bad("\"" + entry + "\" is not a key code with its modifier keys (command+8) or a wait (wait:0.5)");
            k.keyCode = static_cast<uint16_t>(integer(parts.back(), "a key code", 0, 0x7F));
        }
        keys.push_back(k);
    }
    return keys;
}

// The reference points into file.devices and is good only until another device is added. Several
// callers ignore it and use the call just as a check that the name exists.
const SessionDevice& knownDevice(const SessionFile& file, const std::string& name) {
    const SessionDevice* d = file.device(name);
    if (!d) bad("no device is named \"" + name + "\"");
    return *d;
}

void knownApp(const SessionFile& file, const std::string& name) {
    if (!file.app(name)) bad("no app is named \"" + name + "\"");
}

// Each verb checks its word count before it reads its arguments, so the indexing below stays in
// range. Steps share a few fields: target holds a device or an app, and dx and dy hold movement,
// wheel or tilt.
SessionStep parseStep(const std::vector<std::string>& w, const SessionFile& file) {
    using K = SessionStep::Kind;
    SessionStep s;
    s.time = seconds(w[0]);
    if (w.size() < 2) bad("a time needs a step after it");
    const std::string& verb = w[1];
    static const std::map<std::string, K> bare = {{"lock", K::Lock}, {"unlock", K::Unlock}, {"sleep", K::Sleep},
                                                  {"wake", K::Wake}, {"logout", K::Logout}, {"login", K::Login},
                                                  {"end", K::End}};
    if (auto it = bare.find(verb); it != bare.end()) {
        // The temporary string lives until the call ends, long enough for needWords to use its
        // pointer.
        needWords(w, 2, 2, (std::string("TIME ") + verb).c_str());
        s.kind = it->second;
    } else if (verb == "press" || verb == "release") {
        needWords(w, 4, 4, "TIME press|release DEVICE BUTTON");
        s.kind = verb == "press" ? K::Press : K::Release;
        s.target = w[2];
        // The upper limit is the named device's own button count, so press on a trackball accepts
        // 1 to 4. An unknown device is reported before the number is read.
        s.button = static_cast<int>(integer(w[3], "a button", 1, knownDevice(file, w[2]).buttons));
    } else if (verb == "move") {
        needWords(w, 5, 5, "TIME move DEVICE DX DY");
        s.kind = K::Move;
        s.target = w[2];
        knownDevice(file, w[2]);
        s.dx = static_cast<int32_t>(integer(w[3], "DX", -2047, 2047));
        s.dy = static_cast<int32_t>(integer(w[4], "DY", -2047, 2047));
    } else if (verb == "wheel" || verb == "hwheel") {
        needWords(w, 4, 4, "TIME wheel|hwheel DEVICE N");
        s.kind = verb == "wheel" ? K::Wheel : K::HWheel;
        s.target = w[2];
        knownDevice(file, w[2]);
        (verb == "wheel" ? s.dy : s.dx) = static_cast<int32_t>(integer(w[3], "N", -127, 127));
    } else if (verb == "tilt") {
        needWords(w, 4, 4, "TIME tilt DEVICE left|right");
        s.kind = K::Tilt;
        s.target = w[2];
        knownDevice(file, w[2]);
        if (w[3] != "left" && w[3] != "right") bad("a tilt goes left or right, not \"" + w[3] + "\"");
        // A tilt is stored as one step in dx, the field hwheel uses too; the kind tells them
        // apart.
        s.dx = w[3] == "left" ? -1 : 1;
    } else if (verb == "modifiers") {
        needWords(w, 3, 3, "TIME modifiers KEY+KEY|none");
        s.kind = K::Modifiers;
        // "none" leaves flags at 0. Otherwise the keys are ORed together, each with its general
        // mask and its left-key bit.
        if (w[2] != "none") {
            for (const std::string& key : splitPlus(w[2])) {
                const Modifier* m = modifier(key);
                if (!m) bad("unknown modifier key \"" + key + "\" (shift, control, option, command)");
                s.flags |= m->mask | m->leftBit;
            }
        }
    } else if (verb == "front") {
        needWords(w, 3, 3, "TIME front APP");
        s.kind = K::Front;
        s.target = w[2];
        knownApp(file, w[2]);
    } else if (verb == "plug" || verb == "unplug") {
        needWords(w, 3, 3, "TIME plug|unplug DEVICE");
        s.kind = verb == "plug" ? K::Plug : K::Unplug;
        s.target = w[2];
        knownDevice(file, w[2]);
    } else {
        bad("unknown step \"" + verb + "\"");
    }
    return s;
}

}  // namespace

// Null means that no device has this name. The pointer refers to an element of the vector, so
// adding a device can invalidate it.
const SessionDevice* SessionFile::device(std::string_view name) const {
    for (const SessionDevice& d : devices)
        if (d.name == name) return &d;
    return nullptr;
}

const SessionApp* SessionFile::app(std::string_view name) const {
    for (const SessionApp& a : apps)
        if (a.name == name) return &a;
    return nullptr;
}

// Returns nothing at the first bad line, even if earlier lines were good; error may be null. An
// empty text is valid and gives a file with no items.
std::optional<SessionFile> parseSessionFile(std::string_view text, std::string* error) {
    SessionFile file;
    int number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // Set before the line is parsed, because blank and comment lines continue from inside the
        // try block and skip the end test at the bottom. On the last line this makes start larger
        // than the text size, which ends the loop.
        start = end + 1;
        ++number;
        try {
            const std::vector<std::string> w = wordsOf(line);
            if (w.empty()) continue;
            const std::string& head = w[0];
            if (head == "device") {
                SessionDevice d = parseDevice(w);
                if (file.device(d.name)) bad("a device named \"" + d.name + "\" exists already");
                d.line = number;
                file.devices.push_back(std::move(d));
            } else if (head == "app") {
                needWords(w, 4, 5, "app NAME BUNDLE-ID PATH [background]");
                // "default" is what an action writes to name no particular app, and "none" is the
                // receiver of an expectation without one, so neither may name a real app.
                if (file.app(w[1]) || w[1] == "default" || w[1] == "none")
                    bad("the app name \"" + w[1] + "\" is taken");
                if (w.size() == 5 && w[4] != "background") bad("unknown app option \"" + w[4] + "\"");
                // The fourth value is true when no option was given, that is, for an app that is
                // not in the background.
                file.apps.push_back({w[1], w[2], w[3], w.size() == 4, number});
            } else if (head == "front") {
                needWords(w, 2, 2, "front APP");
                knownApp(file, w[1]);
                // A later front line replaces an earlier one.
                file.front = w[1];
            } else if (head == "action") {
                if (w.size() < 5) bad("expected: action DEVICE APP OPERATION KIND [OP] [KEY=VALUE ...]");
                SessionAction a;
                a.device = w[1];
                knownDevice(file, w[1]);
                // For "default", a.app is left as it was constructed, without a lookup.
                if (w[2] != "default") {
                    knownApp(file, w[2]);
                    a.app = w[2];
                }
                parseOperation(w[3], a);
                a.kind = w[4];
                for (size_t i = 5; i < w.size(); ++i) {
                    // Splits at the first =, so a value may contain more of them: a=b=c has the
                    // key a and the value b=c.
                    const size_t eq = w[i].find('=');
                    if (eq == std::string::npos) {
                        // The one word without = is OP, and it has to come straight after KIND. A
                        // repeated key isn't an error: the last value wins, and a second keys=
                        // replaces the whole list.
                        if (i != 5) bad("\"" + w[i] + "\" is not KEY=VALUE");
                        a.op = w[i];
                    } else {
                        if (eq == 0) bad("\"" + w[i] + "\" has no key");
                        if (w[i].substr(0, eq) == "keys")
                            a.keys = parseKeys(w[i].substr(eq + 1));
                        else
                            a.parameters[w[i].substr(0, eq)] = w[i].substr(eq + 1);
                    }
                }
                a.line = number;
                file.actions.push_back(std::move(a));
            } else if (head == "expect") {
                SessionExpectation e = parseExpectation(w, file);
                e.line = number;
                file.expectations.push_back(std::move(e));
            } else if (!head.empty() && (std::isdigit(static_cast<unsigned char>(head[0])) || head[0] == '.')) {
                SessionStep s = parseStep(w, file);
                // Steps must be written in time order, which keeps the list sorted without a sort.
                // Equal times are allowed and stay in file order.
                if (!file.steps.empty() && s.time < file.steps.back().time)
                    bad("the time " + head + " is earlier than the step before it");
                s.line = number;
                file.steps.push_back(std::move(s));
            } else {
                bad("unknown item \"" + head + "\"");
            }
        } catch (const BadLine& b) {
            if (error) *error = "line " + std::to_string(number) + ": " + b.what;
            return std::nullopt;
        }
        if (end == text.size()) break;
    }
    return file;
}

std::optional<SessionFile> readSessionFile(const std::filesystem::path& file, std::string* error) {
    const std::optional<Data> bytes = readFileBytes(file, 4 << 20);
    if (!bytes) {
        if (error) *error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    std::string lineError;
    auto parsed = parseSessionFile(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                   &lineError);
    if (!parsed && error) *error = file.string() + ": " + lineError;
    return parsed;
}

bool SessionExpectation::matches(const std::string& received, double at) const {
    // Without a time, any moment matches. With one, the difference must be under half a
    // millisecond: for 1.000, 1.0004 matches and 1.0006 doesn't.
    if (time && std::abs(at - *time) >= 0.0005) return false;
    if (received == text) return true;
    // An expectation that names no receiver accepts any: "move via tap" matches "move via tap to
    // X". One that names a receiver has to be equal in full. Requiring " to " right after the text
    // stops "hot-key 1" from matching "hot-key 12".
    return text.find(" to ") == std::string::npos && received.starts_with(text + " to ");
}

// Prints the time with three decimals; snprintf cuts the text to the buffer if the time is
// extremely long.
std::string SessionExpectation::describe() const {
    if (!time) return text;
    char at[32];
    std::snprintf(at, sizeof at, " at %.3f", *time);
    return text + at;
}

std::string describeHotKey(int32_t hotKey) { return "hot-key " + std::to_string(hotKey); }

// Puts event, route and receiver in the order parseExpectation builds them, such as "left-down via
// session to X". The receiver is always added, so matches has to allow for expectations that leave
// it out.
std::string describeReceived(const Received& received, const std::string& appName) {
    std::string text = describeEvent(received.event);
    for (auto [r, routeName] : kRoutes)
        if (r == received.route) text += std::string(" via ") + routeName;
    return text + " to " + appName;
}

}  // namespace sim
