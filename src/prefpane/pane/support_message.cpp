/*
 * Gathers facts about the current device, the machine and conflicting software, renders them as
 * plain text, shows that text in an alert sheet and can hand it to the mail program through a
 * "mailto:" URL. The state of the pane and the system is collected in contactSupport, while the
 * rendering works on the SupportFacts it is given. The text is rendered once: the sheet's closure
 * carries it to contactSupportDidEnd, so the mail holds what the sheet showed even if the device
 * changes meanwhile. The address, however, is looked up again when the mail is made.
 */
#include "prefpane/pane/support_message.h"

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/bundle.h"
#include "platform/foundation/defaults.h"
#include "platform/foundation/text.h"
#include "platform/platform.h"
#include "platform/system/alerts.h"
#include "platform/system/facts.h"
#include "platform/workspace/bookmarks.h"
#include "platform/workspace/workspace.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/host/window_helpers.h"
#include "prefpane/pane/pane.h"
#include "services/command_channel.h"
#include "services/utilities.h"
#include "settings/device.h"
#include "settings/device_settings.h"

namespace {

// A missing identifier or version prints as "---", so an app without a version gives
// "/Applications/X.app (com.x, ---)".
std::string conflictLine(const ConflictingApp& app) {
    return app.path.string() + " (" + app.bundleIdentifier.value_or("---") + ", " + app.version.value_or("---") + ")";
}

// Each "%@", "%d" and "%s" of the template, in order, becomes the next value;
// what a value holds is never read as a field.
std::string substitute(std::string_view form, std::initializer_list<std::string> values) {
    // One pass over the template only, so inserted text is not scanned again: "%s: 100%" with the
    // value "a%d" gives "a%d: 100%". Fields beyond the last value stay as written, and surplus
    // values are dropped.
    std::string out;
    auto value = values.begin();
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form[i] == '%' && i + 1 < form.size() &&
            std::string_view("@ds").find(form[i + 1]) != std::string_view::npos && value != values.end()) {
            out += *value++;
            // Steps onto the field's letter; the loop's own increment then passes it.
            ++i;
        } else {
            out += form[i];
        }
    }
    return out;
}

}  // namespace

std::string supportMessage(const SupportFacts& f) {
    // Values are matched by position alone and the field letter is not checked, which is why the
    // button count arrives as text for "%d". A translation must keep the nine fields in this
    // order.
    std::string text = substitute(
        paneText("Mouse: %@\n(%s, Button Count:%d, Horizontal Scrolling:%@)\n(%@)\nMac: "
                 "%@\nmacOS: %@\nQuorvel: %@ %s")
            .toStdString(),
        {f.deviceName, f.actionsDisabled ? "OFF" : "ON", std::to_string(f.buttonCount), f.hScrollOp, f.deviceInfo,
         f.modelName, f.systemVersion, kPaneShortVersion, f.paneInHome ? "(H)" : "(L)"});
    // Software that was not found gets no line at all. Most drivers show just their file name, as
    // in "Karabiner.kext: YES", but the Microsoft one shows its whole path.
    if (f.ownDriver) text += "\n" + f.ownDriver->filename().string() + ": YES";
    if (f.karabinerDriver) text += "\n" + f.karabinerDriver->filename().string() + ": YES";
    if (f.karabinerRuns) text += "\nKarabiner-Elements: YES";
    if (f.microsoftDriver) text += "\nMicrosoft Driver: " + f.microsoftDriver->string();
    if (f.smoothMouseDriver) text += "\n" + f.smoothMouseDriver->filename().string() + ": YES";
    if (!f.conflictingTaps.empty()) {
        text += "\nEventTap:";
        int number = 1;
        for (const ConflictingApp& app : f.conflictingTaps) {
            text += "\n" + std::to_string(number++) + ") " + conflictLine(app);
        }
    }
    // Line breaks become spaces so that the diagnosis stays on its single "Caution:" line.
    if (f.diagnosis && !f.diagnosis->empty()) {
        std::string caution = *f.diagnosis;
        std::replace(caution.begin(), caution.end(), '\n', ' ');
        text += "\nCaution: " + caution;
    }
    text += "\n\n";
    return text;
}

// The "%20" is a space already escaped, which ends the subject. The address is inserted as given,
// so it must already be fit for a URL.
std::string supportMailURL(std::string_view address, std::string_view subject, std::string_view body) {
    return "mailto:" + std::string(address) + "?subject=" + VT812addingPercentEscapes(subject) +
           "%20&body=" + VT812addingPercentEscapes(body);
}

// Compares whole path components rather than characters: "/Users/alice/x" is not inside
// "/Users/al", because "alice" and "al" differ. Links in the existing part of either path are
// resolved first. The folder counts as inside itself.
bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::filesystem::path p = std::filesystem::weakly_canonical(path);
    const std::filesystem::path f = std::filesystem::weakly_canonical(folder);
    // The form with both end iterators stops at the shorter path, so a path with fewer components
    // than the folder is not read past its end.
    auto [fEnd, pAt] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    // A trailing separator of the folder leaves an empty last component.
    return fEnd == f.end() || (std::next(fEnd) == f.end() && fEnd->empty());
}

// ---- The pane's support message

void vantorel_Quorvel_prefpane::contactSupport() {
    // Probes set on the pane take the place of the system's, so the facts can be supplied without
    // looking at the real machine.
    const DiagnosisProbes& probes = diagnosisProbes_ ? *diagnosisProbes_ : systemDiagnosisProbes();
    SupportFacts f;
    // Without a current device these fields keep their defaults, and the message shows an empty
    // name, "ON" and a count of 0.
    if (currentDevice) {
        f.deviceName = currentDevice->displayName();
        f.actionsDisabled = currentDevice->value("actionDisabled").boolean().value_or(false);
        f.buttonCount = currentDevice->value("buttonCount").integer().value_or(0);
        f.hScrollOp = QV702hScrollOp(*currentDevice);
    }
    f.deviceInfo = currentDeviceInfo().value_or(std::string());
    f.modelName = VT812GetModelName().value_or(std::string());
    const platform::SystemVersion v = platform::facts().systemVersion();
    f.systemVersion = platform::formatC("Version %d.%d.%d", v.major, v.minor, v.bugfix);
    const char* home = std::getenv("HOME");
    // The tests run left to right, so a missing HOME or bundle never reaches the comparison; the
    // message then says "(L)".
    f.paneInHome = home && paneBundle() && isInsideFolder(paneBundle()->path(), home);
    f.ownDriver = probes.kernelExtension(kOwnDriverID);
    f.karabinerDriver = probes.kernelExtension(kKarabinerDriverID);
    f.karabinerRuns = karabinerElements;
    f.microsoftDriver = microsoftDriver;
    f.smoothMouseDriver = probes.kernelExtension(kSmoothMouseDriverID);
    f.conflictingTaps = allConflictedEventTaps(probes.eventTaps()).value_or(std::vector<ConflictingApp>());
    f.diagnosis = errorInfoMessage();

    platform::Alert alert;
    alert.message = "Send-To: " + supportAddress();
    alert.informativeText = supportMessage(f);
    alert.buttons = {paneText("Create an Email").toStdString(), VT812localizedCancelButtonTitle()};
    // The closure keeps its own copy of the text but only a pointer to the pane, which must still
    // exist when the sheet ends. Button 0, "Create an Email", becomes return code 1; any other
    // answer becomes 0 and sends nothing.
    platform::alerts().runSheet(alert, [this, body = alert.informativeText](platform::AlertButton button) {
        contactSupportDidEnd(button == 0 ? 1 : 0, body);
    });
}

// The setting counts only if it is a non-empty string; a missing value, another type or an empty
// text falls back to the built-in address.
std::string supportAddress() {
    const std::optional<platform::Value> value = platform::defaults::get(kSupportAddressKey,
                                                                         kQV724agentBundleIdentifier);
    // Points into value, so value has to stay alive until the result is copied.
    const std::string* text = value ? value->string() : nullptr;
    return text && !text->empty() ? *text : std::string(kSupportAddress);
}

void vantorel_Quorvel_prefpane::contactSupportDidEnd(int returnCode, const std::string& body) {
    if (returnCode != 1) return;
    std::optional<platform::Url> url = platform::Url::parse(
        supportMailURL(supportAddress(), paneText(kSupportSubject).toStdString(), body));
    // An address that does not parse as a URL opens nothing.
    if (url) platform::workspace().openURL(*url);
}
