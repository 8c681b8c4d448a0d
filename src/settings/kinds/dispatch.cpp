/*
 * Looks up an action's kind by selector index in one static table and runs that kind's operation,
 * or a common fallback where the kind supplies none. The first lookup registers the built-in
 * kinds, so callers need no set-up step. Inherited actions are first resolved to the action that
 * applies in their place, and display text, icons and warnings are then worked out from that one.
 * Warnings run as a chain that stops at the first hit, with a null window meaning compute without
 * showing. The kind menu's titles, position lookup and setter all index the same item list, so
 * they must keep deriving it from one function. Calls that a test may answer go through one shared
 * seam object, read at the time of each call.
 */
#include "settings/kinds/dispatch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "platform/foundation/bundle.h"
#include "platform/foundation/text.h"
#include "platform/platform.h"
#include "platform/system/alerts.h"
#include "platform/system/facts.h"
#include "services/errors.h"
#include "services/format.h"
#include "services/key_names.h"
#include "services/utilities.h"
#include "settings/action.h"
#include "settings/action_lists.h"
#include "settings/application.h"
#include "settings/chords.h"
#include "settings/device.h"
#include "settings/device_settings.h"
#include "settings/kinds/builtin_kinds.h"
#include "settings/kinds/click.h"
#include "settings/kinds/snapping_device_compound.h"

using platform::Dictionary;
using platform::Value;

namespace {

// Must stay one above the highest kind index, now kQV704deviceControl = 14. A kind added beyond it
// would be dropped silently by QV704registerKind and never found by opsOf.
constexpr std::size_t kKindCount = 15;
// Inherited displays nest at most this deep; stored data can make an
// inherited action's actual action inherited again.
constexpr int kMaxInheritDepth = 3;

// A function-local static is built on first use, so registration does not depend on the
// initialization order of other source files. An empty optional marks a kind that nobody
// registered.
std::array<std::optional<QV704KindOps>, kKindCount>& registry() {
    static std::array<std::optional<QV704KindOps>, kKindCount> kinds;
    return kinds;
}

// Two flags split the work: "started" stops a nested call on the registering thread, while "ready"
// opens the lock-free path for everyone. Other threads arriving during registration block on the
// mutex instead of reading a half-filled table.
void registerKindsOnce() {
    // A registration that dispatches again (directly or through a kind's
    // helper) must not wait for itself, so the guard is recursive and the
    // flag is set before the kinds register.
    static std::atomic<bool> ready{false};
    // The acquire pairs with the release store at the end: a thread that reads true also sees
    // every slot written before that store.
    if (ready.load(std::memory_order_acquire)) return;
    static std::recursive_mutex m;
    static bool started = false;
    std::lock_guard<std::recursive_mutex> lock(m);
    if (started) return;
    // A lookup made from inside the registration returns at the check above and sees just the
    // kinds registered so far.
    started = true;
    QV704registerBuiltinKinds();
    ready.store(true, std::memory_order_release);
}

// The pointer refers into the static table, so callers hold it without owning it. Registering the
// same kind again changes the operations behind it.
const QV704KindOps* opsOf(std::size_t ix) {
    registerKindsOnce();
    // Indexes 0 to 3 answer nullptr even if something was registered there, which keeps inherited
    // and empty kinds on the common operations.
    if (ix >= kKindCount || ix < kQV704compound) return nullptr;
    const auto& slot = registry()[ix];
    return slot ? &*slot : nullptr;
}

// The result can be null or the action itself, so callers test for what matters to them. They must
// also keep the shared pointer alive while they use a reference to its target.
std::shared_ptr<VT804ActionClass> actualOf(const VT804ActionClass& action) {
    const auto& seam = QV704testSeam().actualAction;
    return seam ? seam(action) : QV704actualAction(action);
}

std::string chordingOperationsOf(const VT804ActionClass& action) {
    const auto& seam = QV704testSeam().chordingOperations;
    return seam ? seam(action) : QV704chordingOperations(action);
}

// Recurses through inherited actions, wrapping the text once per level on the way back. Depths 0
// to 2 may resolve further and depth 3 answers its own kind name, so an endless chain of a kind
// named N ends, with the untranslated format, as " ( ( (N)))".
std::string displayFuncName(const VT804ActionClass& action, int depth) {
    const std::size_t ix = action.selectorIX();
    if (ix == kQV704sameAsDefault || ix == kQV704sameAsNoModkeys) {
        auto actual = actualOf(action);
        // An action that resolves to nothing or to itself has no other text to show, and following
        // it would only repeat the same step until the depth limit.
        if (!actual || actual.get() == &action || depth >= kMaxInheritDepth) return QV704kindName(action);
        const std::string text = displayFuncName(*actual, depth + 1);
        const std::string format = QV704localized(" (%@)", "qv");
        std::string out;
        // Each line is wrapped separately, so "A\nB" becomes " (A)\n (B)" and not one bracket
        // around both. An empty text still passes through once and gives " ()".
        std::size_t start = 0;
        while (true) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (start > 0) out += "\n";
            out += formatString(format, {line});
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return out;
    }
    if (const QV704KindOps* ops = opsOf(ix); ops && ops->displayFuncName) return ops->displayFuncName(action);
    return QV704kindName(action);
}

// Help texts of the inherited and empty kinds (table "qvdr").
std::string helpTextForSelectorIX(std::size_t ix) {
    switch (ix) {
        case kQV704sameAsDefault:
            return QV704localized("The same function as the default setting is executed.", "qvdr");
        case kQV704sameAsNoModkeys:
            return QV704localized("The same function as operation with no modifier keys is executed.", "qvdr");
        case kQV704undefined: return QV704localized("This chording is not executed.", "qvdr");
        case kQV704noAction: return QV704localized("Nothing is assigned.", "qvdr");
        default: return "";
    }
}

// Only kinds 0 to 3 have a text here; the rest get an empty string. A single operation stored as
// undefined reads as "Nothing is assigned.", because the text about a chording would make no sense
// for it.
std::string initialHelpText(const VT804ActionClass& action) {
    std::size_t ix = action.selectorIX();
    if (ix == kQV704undefined) ix = action.isSingleOperation() ? kQV704noAction : kQV704undefined;
    return helpTextForSelectorIX(ix);
}

void sheet(QV704Window* window, std::string_view message, std::string_view informative) {
    // Tested before the seam, so a test's sheetAlert is not called either when a warning is merely
    // computed.
    if (!window) return;
    if (const auto& seam = QV704testSeam().sheetAlert) {
        seam(window, message, informative);
        return;
    }
    platform::Alert alert;
    alert.message = std::string(message);
    alert.informativeText = std::string(informative);
    platform::alerts().runSheet(alert, nullptr);
}

std::string partNameForButton(const VT804ActionClass& action, std::size_t ix) {
    VT802DeviceClass* device = action.device();
    if (!device) return "";
    const auto& seam = QV704testSeam().partNameForButtonIX;
    return seam ? seam(*device, ix) : QV702partNameForButtonIX(*device, ix);
}

}  // namespace

// ---- registry

void QV704registerKind(std::size_t selectorIX, QV704KindOps ops) {
    // An index past the table is ignored without any report to the caller.
    if (selectorIX >= kKindCount) return;
    registry()[selectorIX] = std::move(ops);
}

const QV704KindOps* QV704kindOps(std::size_t selectorIX) { return opsOf(selectorIX); }

// One mutable object for the whole process: a member set by a test stays in force until it is
// cleared again.
QV704TestSeam& QV704testSeam() {
    static QV704TestSeam seam;
    return seam;
}

// ---- shared helpers

void QV704sheetAlert(QV704Window* window, std::string_view message, std::string_view informative) {
    sheet(window, message, informative);
}

std::string QV704localized(std::string_view key, std::string_view table) {
    const platform::Bundle* bundle = VT804ActionClass::VT804mainBundle();
    return bundle ? bundle->localizedString(key, table) : std::string(key);
}

// The stored selector text is itself the translation key, so renaming a selector would also lose
// its translation.
std::string QV704kindName(const VT804ActionClass& action) { return QV704localized(action.selector(), "qvdr"); }

double QV704appKitVersion() { return platform::facts().appKitVersionNumber(); }

// Other flag bits are ignored, and the order is fixed by the tests below: option and command
// together give "cmd", "option".
std::vector<std::string> QV704selectedModkeys(uint64_t flags) {
    std::vector<std::string> names;
    if (flags & kQV704flagCommand) names.emplace_back("cmd");
    if (flags & kQV704flagShift) names.emplace_back("shift");
    if (flags & kQV704flagOption) names.emplace_back("option");
    if (flags & kQV704flagControl) names.emplace_back("control");
    return names;
}

// Unknown names add nothing and repeated ones are harmless, since bits are merely or-ed in. A
// round trip through both functions keeps just these four flags.
uint64_t QV704modkeysFromSelected(const std::vector<std::string>& names) {
    uint64_t flags = 0;
    for (const auto& n : names) {
        if (n == "cmd")
            flags |= kQV704flagCommand;
        else if (n == "shift")
            flags |= kQV704flagShift;
        else if (n == "option")
            flags |= kQV704flagOption;
        else if (n == "control")
            flags |= kQV704flagControl;
    }
    return flags;
}

// ---- dispatched operations

std::string QV704displayFuncName(const VT804ActionClass& action) { return displayFuncName(action, 0); }

// Only the first action's kind is asked, so a kind's comparison has to cope with a second action
// of a different kind. Without one, two actions of the same kind count as equal whatever their
// other function keys hold.
bool QV704isEqualToFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other) {
    if (const QV704KindOps* ops = opsOf(action.selectorIX()); ops && ops->isEqualToFuncOfAction)
        return ops->isEqualToFuncOfAction(action, other);
    return action.selector() == other.selector();
}

// A missing dictionary, a missing "Selector" and a kind without its own keys all give an empty
// list, so callers cannot tell them apart.
std::vector<std::string> QV704funcKeys(const Dictionary* func) {
    const std::string* selector = func ? platform::stringAt(*func, "Selector") : nullptr;
    if (!selector) return {};
    const QV704KindOps* ops = opsOf(VT804ActionClass::selectorIX(*selector));
    return ops && ops->funcKeys ? ops->funcKeys() : std::vector<std::string>{};
}

Dictionary QV704cleanupFunc(const Dictionary* func) {
    if (!func) return {};
    return VT804ActionClass::cleanupFunc(*func, QV704funcKeys(func));
}

// The order matters: the cleanup picks the keys to keep from the "Selector" in the action's
// function, so it has to read func() after the new selector is set.
void QV704changeSelector(VT804ActionClass& action, std::string_view selector) {
    action.setSelector(selector);
    Dictionary cleaned = QV704cleanupFunc(action.func());
    // An empty result is handed on as a null pointer, not as an empty dictionary.
    action.setFuncWithDictionary(cleaned.empty() ? nullptr : &cleaned);
}

// Both dictionaries repeat the action's button, modifier keys and function; only the scroll half
// differs. A missing funcName is passed as an empty text.
std::vector<Dictionary> VT804actDicsForTwoWayScroll(const VT804ActionClass& action) {
    auto halves = action.oneWayScrolls();
    if (!halves) return {};
    const std::string* funcName = action.value("funcName").string();
    std::vector<Dictionary> out;
    for (const std::string& half : {halves->first, halves->second})
        out.push_back(VT804ActionClass::actDicWithButton(action.buttonVal(), half, action.modkeysVal(), "",
                                                         action.func(), funcName ? *funcName : ""));
    return out;
}

std::vector<Dictionary> QV704actDicsForTwoWayScroll(const VT804ActionClass& action) {
    // Checked before the kind is asked, so a kind's own split is called for two-way scrolls only.
    if (!action.isTwoWayScroll()) return {};
    if (const QV704KindOps* ops = opsOf(action.selectorIX()); ops && ops->actDicsForTwoWayScroll)
        return ops->actDicsForTwoWayScroll(action);
    return VT804actDicsForTwoWayScroll(action);
}

std::optional<std::string> QV704validate(const VT804ActionClass& action) {
    if (const QV704KindOps* ops = opsOf(action.selectorIX()); ops && ops->validate) return ops->validate(action);
    return std::nullopt;
}

// True means that a message was found and shown, so a caller should read it as a failure. The
// kind's message is passed untranslated, together with the table "qv" and the bundle.
bool QV704showValidationError(const VT804ActionClass& action) {
    auto message = QV704validate(action);
    if (!message) return false;
    VT810alertApp(*message, "qv", VT804ActionClass::VT804mainBundle(), 0, 0, false);
    return true;
}

namespace {
// A template because one public overload holds shared pointers and the other raw ones; the body
// needs only a truth test and a dereference.
template <class List>
std::optional<std::string> validateList(const List& actions) {
    // "Too much actions" is the system's own text and stays byte for byte.
    if (actions.size() > 1000)
        return formatString("Too much actions (%d).", {static_cast<unsigned long long>(actions.size())});
    // Null entries are skipped here but still count towards the limit, which allows exactly 1000
    // and rejects 1001. The first message ends the search.
    for (const auto& a : actions)
        if (a)
            if (auto message = QV704validate(*a)) return message;
    return std::nullopt;
}
}  // namespace

std::optional<std::string> QV704validateActionList(const std::vector<std::shared_ptr<VT804ActionClass>>& actions) {
    return validateList(actions);
}

std::optional<std::string> QV704validateActionList(const std::vector<VT804ActionClass*>& actions) {
    return validateList(actions);
}

std::optional<std::string> QV704validateActDicList(const platform::Array& actDics, platform::store::Context* moc) {
    const std::vector<std::shared_ptr<VT804ActionClass>> actions = VT804actionListWithActDicList(actDics, moc);
    // Any shortfall is taken as duplication: five dictionaries that yield four actions are refused
    // before a single kind is asked to validate.
    if (actions.size() < actDics.size()) return std::string("Actions are duplicated.");
    return QV704validateActionList(actions);
}

// An inherited action shows the icon of what it resolves to. If it resolves to nothing, its own
// index 0 or 1 matches neither case below and no name is returned.
std::optional<std::string> QV704icon(const VT804ActionClass& action) {
    auto actual = actualOf(action);
    const VT804ActionClass& a = actual ? *actual : action;
    const std::size_t ix = a.selectorIX();
    if (const QV704KindOps* ops = opsOf(ix); ops && ops->iconName) return ops->iconName();
    if (ix == kQV704undefined || ix == kQV704noAction) return std::string("Noaction");
    return std::nullopt;
}

// A kind's operation replaces the plain setButton call instead of running in addition to it, so it
// must move the action itself.
void QV704setButton(VT804ActionClass& action, uint64_t button, std::string_view scroll) {
    if (const QV704KindOps* ops = opsOf(action.selectorIX()); ops && ops->setButton)
        ops->setButton(action, button, scroll);
    else
        action.setButton(button, scroll);
}

// No value can mean that the kind takes no keys or that its handler declined this event.
std::optional<std::string> QV704changeControlText(VT804ActionClass& action, const QV704KeyEvent& event) {
    if (const QV704KindOps* ops = opsOf(action.selectorIX()); ops && ops->changeKey)
        return ops->changeKey(action, event);
    return std::nullopt;
}

// ---- help and warnings

std::string QV704kindHelpText(const VT804ActionClass& action) {
    if (const QV704KindOps* ops = opsOf(action.selectorIX()); ops && ops->helpText) return ops->helpText(action);
    return initialHelpText(action);
}

// Only the two inherited kinds get a computed text. For the others the stored help is reset to the
// initial text, which is empty from kind 4 upwards; a kind's own helpText is not consulted here.
void QV704updateHelp(VT804ActionClass& action) {
    const std::size_t ix = action.selectorIX();
    if (ix != kQV704sameAsDefault && ix != kQV704sameAsNoModkeys) {
        action.helpText = initialHelpText(action);
        return;
    }
    std::string prefix;
    bool lineBreak = false;
    // The extra sentence is needed only when an action without modifier keys, outside the default
    // application, ends up at an action of the default one. Otherwise the text is just the
    // inherited function in brackets.
    if (action.isNoModkeys() && !action.isParentApplicationDefault()) {
        auto actual = actualOf(action);
        if (actual && actual.get() != &action && actual->isParentApplicationDefault()) {
            prefix = QV704localized(
                "The function of the default setting is executed because the function of no modifier keys is the "
                "\u201cSame as Default\u201d.",
                "qvdr");
            lineBreak = true;
        }
    }
    action.helpText = prefix + (lineBreak ? "\n" : "") + QV704displayFuncName(action);
}

// The answer depends on the chord text alone, so it is the same with and without a window. That
// text becomes the informative part of the sheet, below the given or common message.
bool QV704repeatWarning(VT804ActionClass& action, const std::optional<std::string>& message, QV704Window* window) {
    const std::string text = chordingOperationsOf(action);
    if (window && !text.empty())
        sheet(window,
              message ? *message
                      : QV704localized("This function will be executed when this button is released. You need to "
                                       "assign the \u201cUndefined\u201d to the following chording operations if you "
                                       "would like to avoid it.",
                                       "qv"),
              text);
    return !text.empty();
}

// Warns when a button of a chord has Primary Click by itself under the same modifier keys. Chords
// with a scroll are left out.
bool QV704chordingWarning(VT804ActionClass& action, QV704Window* window) {
    if (!action.isChordingOperation() || action.hasScroll()) return false;
    const auto& seam = QV704testSeam().searchAppAction;
    std::vector<std::size_t> buttons;
    const uint64_t set = action.buttonVal();
    // Collects the two lowest set bits and then stops: a button value of binary 1101 gives buttons
    // 0 and 2, and button 3 is not looked at.
    for (std::size_t bit = 0; bit < 64 && buttons.size() < 2; ++bit)
        if (set & (uint64_t{1} << bit)) buttons.push_back(bit);
    if (buttons.size() < 2) return false;
    bool primary[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        // The search takes a button mask, not an index, so bit 2 is looked up as 4. A button for
        // which nothing is found counts as not primary.
        const uint64_t button = uint64_t{1} << buttons[i];
        auto found = seam ? seam(action, button, action.modkeysVal())
                          : VT804searchActionForButton(button, "", action.modkeysVal(), QV704appActionList(action));
        primary[i] = found && QV750isPrimaryClick(*found);
    }
    // With no primary click on either button there is nothing to warn about; one is enough to
    // continue.
    if (!primary[0] && !primary[1]) return false;
    auto fullName = [&](std::size_t ix) {
        const std::string mods = QV712modkeysName(action.modkeysVal());
        const std::string part = partNameForButton(action, ix);
        return mods.empty() ? part : mods + " + " + part;
    };
    if (window) {
        std::string message;
        // The table keys are the system's own texts and stay byte for byte,
        // the missing space before "have" included: a changed key finds no
        // translation.
        if (primary[0] && primary[1])
            message = formatString(
                QV704localized("This chording operation may not be executed properly because \u201c%@\u201d and "
                               "\u201c%@\u201dhave Primary Click. You can avoid the issue if you assign a function "
                               "other than Primary Click to either button.",
                               "qv"),
                {fullName(buttons[0]), fullName(buttons[1])});
        else {
            // The text names the button to press first, then the primary one. If buttons 0 and 1
            // form the chord and 0 is primary, it asks for button 1 first.
            const std::size_t notPrimary = primary[0] ? buttons[1] : buttons[0];
            const std::size_t isPrimary = primary[0] ? buttons[0] : buttons[1];
            message = formatString(QV704localized("Please press \u201c%@\u201d first to execute this chording "
                                                  "operation because \u201c%@\u201d has Primary Click.",
                                                  "qv"),
                                   {fullName(notPrimary), fullName(isPrimary)});
        }
        sheet(window, message, "");
    }
    return true;
}

// Applies when the system's scroll zoom would take the same gesture. Without modifier keys or a
// scroll the zoom setting is not even read.
bool QV704scrollWarning(VT804ActionClass& action, QV704Window* window) {
    if (!action.hasScroll() || !action.hasModkeys()) return false;
    bool enabled = false;
    int64_t mask = 0;
    QV812getScrollZoom(&enabled, &mask);
    // The zoom flags are converted to the action's own modifier form and must match exactly: a
    // zoom on control alone does not affect an action with control and shift.
    if (!enabled || VT804deviceBitsOfFlags(static_cast<uint64_t>(mask)) != action.modkeysVal()) return false;
    // The informative text names where the setting is found, which depends on the AppKit version;
    // 1187 itself already takes the Accessibility path.
    if (window)
        sheet(window,
              QV704localized("This operation is not executed because the system uses it for the screen zoom. You "
                             "need to turn off the following setting.",
                             "qvdr"),
              // "witn" is the system's own spelling, and the key of the translations.
              QV704appKitVersion() >= 1187
                  ? QV704localized("System Preferences > Accessibility > Zoom > \u201cUse scroll gesture witn "
                                   "modifier keys to zoom\u201d.",
                                   "qvdr")
                  : QV704localized("System Preferences > Mouse > Zoom using scroll wheel holding", "qvdr"));
    return true;
}

// Later checks run only if the earlier ones found nothing, so a conflict with the screen zoom
// hides the kind's warning and the chording warning.
bool QV704warning(VT804ActionClass& action, QV704Window* window) {
    if (QV704scrollWarning(action, window)) return true;
    auto actual = actualOf(action);
    const VT804ActionClass& a = actual ? *actual : action;
    bool kindWarning;
    // The operation is chosen by the action that applies, but it receives the original one first,
    // since the chords and buttons to warn about belong to that.
    if (const QV704KindOps* ops = opsOf(a.selectorIX()); ops && ops->warning)
        kindWarning = ops->warning(action, a, window);
    else
        kindWarning = QV704repeatWarning(action, std::nullopt, window);
    if (kindWarning) return true;
    return QV704chordingWarning(action, window);
}

// Stores the result without showing anything, whereas QV704showWarning shows it and leaves the
// stored flag alone.
void QV704updateWarning(VT804ActionClass& action) { action.warning = QV704warning(action, nullptr); }

void QV704showWarning(VT804ActionClass& action, QV704Window* window) { QV704warning(action, window); }

// ---- names

std::string QV704displayName(const VT804ActionClass& action) {
    VT802DeviceClass* device = action.device();
    if (!device) return "";
    const auto& seam = QV704testSeam().partNameForScroll;
    std::string out;
    const uint64_t set = action.buttonVal();
    // Parts follow ascending bit order, not the order of pressing: bits 0 and 2 named A and C give
    // "A + C". Bits from 32 upwards contribute no name.
    for (std::size_t bit = 0; bit < 32; ++bit) {
        if (!(set & (uint64_t{1} << bit))) continue;
        if (!out.empty()) out += " + ";
        out += partNameForButton(action, bit);
    }
    if (action.hasScroll()) {
        if (!out.empty()) out += " + ";
        out += seam ? seam(*device, action.scroll()) : QV702partNameForScroll(*device, action.scroll());
    }
    return out;
}

void QV704setDisplayName(VT804ActionClass& action, std::string_view name) {
    VT802DeviceClass* device = action.device();
    // A chord spans several parts, so one typed name could not be assigned to any of them.
    if (!device || !action.isSingleOperation()) return;
    if (action.isSingleScrollOperation()) {
        QV702setUserPartNameForScroll(*device, name, action.scroll());
    } else if (const auto& seam = QV704testSeam().setUserPartNameForButtonIX) {
        seam(*device, name, action.buttonIX());
    } else {
        QV702setUserPartNameForButtonIX(*device, name, action.buttonIX());
    }
}

std::string QV704displayFullName(const VT804ActionClass& action) {
    const std::string mods = QV712modkeysName(action.modkeysVal());
    const std::string name = QV704displayName(action);
    return mods.empty() ? name : mods + " + " + name;
}

namespace {
QV704AlignedText aligned(const VT804ActionClass& action, bool right) {
    // Gives (29 + 13) / 2 = 21. Using it as both minimum and maximum fixes the line height
    // whatever the text contains.
    const int height = (kQV704rowHeight + static_cast<int>(kQV704systemFontSize)) / 2;
    return {QV704displayName(action), height, height, right};
}
}  // namespace

QV704AlignedText QV704alignedDisplayNameForButton(const VT804ActionClass& action) { return aligned(action, true); }
QV704AlignedText QV704alignedDisplayNameForChording(const VT804ActionClass& action) { return aligned(action, false); }
void setQV704alignedDisplayNameForButton(VT804ActionClass& action, std::string_view name) {
    QV704setDisplayName(action, name);
}

// ---- kind menu

std::vector<std::string> QV704selectorItems(const VT804ActionClass& action) {
    std::vector<std::string> items;
    const std::string initial = action.initialSelector();
    // Any other initial selector goes on top with a separator, which puts the first regular item
    // at index 2 instead of 0. "Undefined" is skipped because it comes last in a chord's list.
    if (initial != "Undefined") {
        items.push_back(initial);
        items.emplace_back("-");
    }
    // These scrolls are not offered Click, Cursor Snapping, Open or Device Control.
    if (action.isTwoWayScroll() || action.isRollScroll()) {
        for (const char* k : {"Scroll", "Keyboard Shortcut", "System Control", "Mission Control", "Music Control",
                              "Application Switcher", "-", "No Action"})
            items.emplace_back(k);
    } else {
        for (const char* k :
             {"Click", "Scroll", "Keyboard Shortcut", "System Control", "Mission Control", "Music Control",
              "Application Switcher", "Cursor Snapping", "Open", "Device Control", "-", "No Action"})
            items.emplace_back(k);
    }
    // A chord is switched off with "Undefined", so it takes the place of "No Action" and the two
    // are not offered together.
    if (action.isChordingOperation())
        std::replace(items.begin(), items.end(), std::string("No Action"), std::string("Undefined"));
    VT802DeviceClass* device = action.device();
    const auto& seam = QV704testSeam().hasDeviceOps;
    // Without a device, or with one that offers no operations, the item would lead to an empty
    // choice. For the scroll list this removes nothing.
    if (!device || !(seam ? seam(*device) : !QV702deviceOps(device).empty()))
        items.erase(std::remove(items.begin(), items.end(), std::string("Device Control")), items.end());
    return items;
}

// Yields exactly one title per item, separators included, so a position in the titles is also
// valid for QV704selectorItems.
std::vector<std::string> QV704selectorMenu(const VT804ActionClass& action) {
    std::vector<std::string> titles;
    for (const std::string& item : QV704selectorItems(action)) {
        if (item == "-") {
            titles.push_back(item);
            continue;
        }
        const QV704KindOps* ops = opsOf(VT804ActionClass::selectorIX(item));
        titles.push_back(ops && ops->selectorMenuTitle ? ops->selectorMenuTitle(action) : QV704localized(item, "qvdr"));
    }
    return titles;
}

// A chord's list has "Undefined" in place of "No Action", so the second search fails there and a
// chord whose kind is not offered gets kVT804notFound.
std::size_t QV704selectorMenuIX(const VT804ActionClass& action) {
    const auto items = QV704selectorItems(action);
    auto it = std::find(items.begin(), items.end(), action.selector());
    if (it == items.end()) it = std::find(items.begin(), items.end(), std::string("No Action"));
    return it == items.end() ? kVT804notFound : static_cast<std::size_t>(it - items.begin());
}

// Separators and positions past the end leave the action as it is. This sets the selector alone
// and does not call QV704cleanupFunc, unlike QV704changeSelector.
void QV704setSelectorMenuIX(VT804ActionClass& action, std::size_t index) {
    const auto items = QV704selectorItems(action);
    if (index >= items.size() || items[index] == "-") return;
    action.setSelector(items[index]);
}

// Asking for the label also rewrites the action's help text and warning flag, so it is not a plain
// read. Kinds 0 to 4 and unknown indexes share the tab "Initial".
std::string QV704selectorTabLabel(VT804ActionClass& action) {
    QV704updateHelp(action);
    QV704updateWarning(action);
    switch (action.selectorIX()) {
        case kQV704click: return "Click";
        case kQV704scroll: return "Scroll";
        case kQV704shortcut: return "Shortcut";
        case kQV704system: return "System";
        case kQV704switcher: return "Switcher";
        case kQV704music: return "Music";
        case kQV704mission: return "Mission";
        case kQV704snapping: return "Snapping";
        case kQV704open: return "Open";
        case kQV704deviceControl: return "Device";
        default: return "Initial";
    }
}

// ---- typed readings

namespace {
// Accepts whole and real numbers from 0 to the maximum and answers the fallback for everything
// else, booleans included. An out-of-range number is not clamped: with a maximum of 10, 12 gives
// the fallback and not 10.
uint64_t unsignedOf(const Value* v, uint64_t maximum, uint64_t fallback) {
    if (!v || v->type() == Value::Type::Boolean || !v->isNumber()) return fallback;
    if (v->type() == Value::Type::Real) {
        const double d = *v->real();
        // Written as a negated comparison so that NaN, which fails every comparison, is refused
        // too. The range is tested before truncation: with a maximum of 10, 2.9 becomes 2 but 10.5
        // is refused.
        if (!(d >= 0) || d > static_cast<double>(maximum)) return fallback;
        return static_cast<uint64_t>(d);
    }
    const int64_t i = *v->integer();
    // The sign is tested first, because -1 cast to unsigned would turn into the largest value.
    if (i < 0 || static_cast<uint64_t>(i) > maximum) return fallback;
    return static_cast<uint64_t>(i);
}
}  // namespace

// A missing key, a value of another type and a stored empty text all read as an empty string.
std::string QV704funcString(const VT804ActionClass& action, std::string_view key) {
    const Value* v = action.funcValueForKey(key);
    const std::string* s = v ? v->string() : nullptr;
    return s ? *s : std::string();
}

uint64_t QV704funcUnsigned(const VT804ActionClass& action, std::string_view key, uint64_t maximum, uint64_t fallback) {
    return unsignedOf(action.funcValueForKey(key), maximum, fallback);
}

// A stored text such as "1" reads as false, since only values that report themselves as numbers
// are considered.
bool QV704funcBool(const VT804ActionClass& action, std::string_view key) {
    const Value* v = action.funcValueForKey(key);
    return v && v->isNumber() && v->boolean().value_or(false);
}

// Text is tried first, so a number stored as a string is parsed instead of refused. This is more
// tolerant than the unsigned readings, which give the fallback for text.
std::optional<double> QV704numberValue(const Value* value) {
    if (!value) return std::nullopt;
    if (const std::string* s = value->string()) return platform::doubleValue(*s);
    if (value->isNumber()) return value->real();
    return std::nullopt;
}

std::string QV704dictString(const Dictionary& dict, std::string_view key) {
    const std::string* s = platform::stringAt(dict, key);
    return s ? *s : std::string();
}

uint64_t QV704dictUnsigned(const Dictionary& dict, std::string_view key, uint64_t maximum, uint64_t fallback) {
    auto it = dict.find(key);
    // A missing key is passed on as a null pointer, so it takes the same fallback path as a value
    // of the wrong type.
    return unsignedOf(it == dict.end() ? nullptr : &it->second, maximum, fallback);
}
