/*
 * Translates between an application record's setup-command entries and the typed values a settings
 * pane shows: a wheel mode with its list index, a shift sensitivity and a smooth-scroll switch.
 * The getters read the record afresh and put a default in place of a missing or unusable entry,
 * while the setters write an empty Value for that same default, so both halves must agree on it.
 * Index and menu functions share one static mode list, which keeps menu positions and indexes in
 * step. The pane's button title and row name are built on top of these.
 */
#include "settings/device_options.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/value.h"
#include "settings/application.h"

using platform::Value;

namespace {

const std::vector<std::string>& wheelModes() {
    static const std::vector<std::string> modes = {kQV603ratchet, kQV603freeSpin};
    return modes;
}

}  // namespace

// ---- wheel mode

std::string QV603wheelMode(const VT803AppClass& app) {
    const Value* v = app.setupCommandForKey(kQV603wheelModeKey);
    const std::string* s = v ? v->string() : nullptr;
    // A missing entry, one that is not a string and an empty string are treated alike, so the
    // result is not empty. It may still be a text outside the mode list, for which
    // QV603wheelModeIX answers none.
    return s && !s->empty() ? *s : std::string(kQV603ratchet);
}

void setQV603wheelMode(VT803AppClass& app, std::string_view mode) {
    if (mode.empty() || mode == kQV603ratchet)
        app.setSetupCommand(Value(), kQV603wheelModeKey);
    else
        app.setSetupCommand(Value(mode), kQV603wheelModeKey);
}

std::optional<std::size_t> QV603wheelModeIX(const VT803AppClass& app) {
    const std::string mode = QV603wheelMode(app);
    for (std::size_t i = 0; i < wheelModes().size(); ++i)
        if (wheelModes()[i] == mode) return i;
    return std::nullopt;
}

void setQV603wheelModeIX(VT803AppClass& app, std::size_t index) {
    if (index < wheelModes().size()) setQV603wheelMode(app, wheelModes()[index]);
}

std::vector<std::string> QV603wheelModeMenu() {
    std::vector<std::string> titles;
    for (const std::string& mode : wheelModes()) titles.push_back(QV603localizedName(mode));
    return titles;
}

// ---- shift sensitivity

int64_t QV603shiftSens(const VT803AppClass& app) {
    const Value* v = app.setupCommandForKey(kQV603shiftSensKey);
    const std::optional<int64_t> stored = v ? v->integer() : std::nullopt;
    // Only the low 8 bits reach the device, so only they count here; a stored
    // 260 reads as 4, never as 260.
    const int64_t low = stored ? (*stored & 0xff) : 0;
    // Worked values: a stored 256 has low bits 0 and reads as 16, 2 reads as 4, 50 stays 50 and 51
    // jumps to 255.
    if (low == 0) return kQV603defaultShiftSens;
    if (low <= 3) return 4;
    if (low <= 50) return low;
    return 255;
}

void setQV603shiftSens(VT803AppClass& app, int64_t value) {
    // The low bits are compared because the getter looks at nothing else: 272 & 0xff is 16, so 272
    // removes the key just as 16 does.
    if ((value & 0xff) == kQV603defaultShiftSens)
        app.setSetupCommand(Value(), kQV603shiftSensKey);
    else
        app.setSetupCommand(Value(value), kQV603shiftSensKey);
}

// ---- texts

std::string QV603localizedName(std::string_view text) {
    const platform::Bundle* bundle = VT803AppClass::VT803mainBundle();
    return bundle ? bundle->localizedString(text, kQV603stringTable) : std::string(text);
}

std::string QV603buttonTitle(const VT803AppClass& app, const QV603WheelFeatures& device) {
    std::string title;
    if (device.autoWheelMode) title += QV603localizedName(QV603wheelMode(app));
    if (device.smoothScrollSens == 0) return title;
    // The separator goes in only after a mode title, so a device with smooth scrolling alone gets
    // no leading " / ".
    if (!title.empty()) title += QV603localizedName(" / ");
    title += QV603localizedName(QV703smoothScrollOn(app) ? "Smooth Scroll" : "Normal Scroll");
    return title;
}

std::vector<std::string> QV603keysAffecting(std::string_view derivedKey) {
    if (derivedKey == "QV603wheelMode" || derivedKey == "QV603shiftSens" || derivedKey == "QV703smoothScrollOn")
        return {"setupCommand"};
    if (derivedKey == "QV603wheelModeIX" || derivedKey == "QV603buttonTitle") return {"QV603wheelMode"};
    return {};
}

// ---- smooth scrolling

bool QV703smoothScrollOn(const VT803AppClass& app) {
    const Value* v = app.setupCommandForKey(kQV703smoothScrollOffKey);
    // The stored flag has the opposite sense, so an absent or non-boolean entry means on.
    return !(v && v->boolean().value_or(false));
}

void setQV703smoothScrollOn(VT803AppClass& app, bool on) {
    if (on)
        app.setSetupCommand(Value(), kQV703smoothScrollOffKey);
    else
        app.setSetupCommand(Value(true), kQV703smoothScrollOffKey);
}

// ---- the name in the pane's list

QV703AlignedText QV703alignedDisplayName(const VT803AppClass& app) {
    // Integer division drops the half point: (36 + 13) / 2 gives 24.
    const int lineHeight = (kQV703rowHeight + static_cast<int>(kQV703systemFontSize)) / 2;
    return QV703AlignedText{app.displayName(), lineHeight, lineHeight};
}

void setQV703alignedDisplayName(VT803AppClass& app, std::string_view text) {
    if (app.isDefault()) return;
    const std::string name = text.empty() ? app.originalName() : std::string(text);
    app.setValue("name", name.empty() ? Value() : Value(name));
}
