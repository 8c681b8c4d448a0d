/*
 * Uninstalls the product: a notice, a confirmation, the request for rights, then the removals in a
 * fixed order and a request to end the host process. Uninstaller does the work on files, defaults
 * and privileges and reaches the pane through host_, whose side is implemented by the pane methods
 * at the end. Whether the sibling product is installed decides if the shared settings are reset
 * and kept or deleted. A failed removal of a folder or pane calls abend and stops there, and the
 * steps already done are not undone.
 */
#include "prefpane/pane/uninstaller.h"

#include <QTabWidget>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/foundation/bundle.h"
#include "platform/foundation/defaults.h"
#include "platform/foundation/error.h"
#include "platform/foundation/files.h"
#include "platform/platform.h"
#include "platform/system/alerts.h"
#include "platform/system/process.h"
#include "platform/workspace/bookmarks.h"
#include "platform/workspace/workspace.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/host/window_helpers.h"
#include "prefpane/pane/agent_commands.h"
#include "prefpane/pane/pane.h"
#include "prefpane/sheets/host_defaults.h"
#include "services/authorization.h"
#include "services/errors.h"
#include "services/utilities.h"
#include "settings/action.h"
#include "settings/device.h"
#include "settings/device_settings.h"
#include "settings/store.h"

namespace fs = std::filesystem;

namespace {

// Window names only; uninstall() puts "NSWindow Frame " before each to form the defaults key.
constexpr std::array<const char*, 4> kSavedFrames = {
    "vantorelQuorvelPrefpane_deviceWindow", "vantorelQuorvelPrefpane_appWindow",
    "vantorelQuorvelPrefpane_speedHelpWindow", "vantorelQuorvelPrefpane_logWindow"};

// Complete keys, removed whether or not the sibling is installed. The shared key stands apart
// because it must stay while the sibling still uses it.
constexpr std::array<const char*, 5> kPaneDefaultsKeys = {
    "vantorelQuorvelPrefpane_ModkeySelectorLocked", "vantorelQuorvelPrefpane_findMyCursor_enabled",
    "vantorelQuorvelPrefpane_tarnAXAPI_enabled", "vantorelQuorvelPrefpane_update_version",
    "vantorelQuorvelPrefpane_update_date"};

// Shared with the sibling product's pane.
constexpr char kSharedSettingsKey[] = "vantorelDriftelPrefpane_share_settings";

std::string text(std::string_view english) { return paneText(english).toStdString(); }

// A returned path only says where the item would be; callers test it with exists().
std::optional<fs::path> itemIn(platform::Folder kind, platform::Domain domain, std::string_view name) {
    // Looked up without creating the folder: the uninstall must not leave one behind.
    std::optional<fs::path> folder = platform::folder(kind, domain, false);
    if (!folder) return std::nullopt;
    return *folder / name;
}

// Looks at a link itself, so one whose target is gone still counts as present. An empty optional
// counts as absent.
bool exists(const std::optional<fs::path>& item) {
    std::error_code ec;
    return item && fs::exists(fs::symlink_status(*item, ec));
}

// A bundle that cannot be opened gives 0, which is below kUninstallMinimumVersion, so the callers
// leave it alone.
uint32_t bundleVersion(const fs::path& bundle) {
    std::optional<platform::Bundle> b = platform::Bundle::open(bundle);
    return b ? b->versionNumber() : 0;
}

platform::Alert confirmationAlert(std::string message, std::string informative, std::vector<std::string> buttons) {
    platform::Alert alert;
    alert.style = platform::AlertStyle::Informational;
    alert.message = std::move(message);
    alert.informativeText = std::move(informative);
    alert.buttons = std::move(buttons);
    return alert;
}

}  // namespace

// An entry stays empty when its parent folder cannot be found. previousApp only brings up a
// paragraph in the notice; uninstall() does not remove it.
UninstallLocations uninstallLocations() {
    UninstallLocations at;
    at.allUsersPane = itemIn(platform::Folder::PreferencePanes, platform::Domain::Local, kPaneBundleName);
    at.userPane = itemIn(platform::Folder::PreferencePanes, platform::Domain::User, kPaneBundleName);
    std::optional<fs::path> library = platform::folder(platform::Folder::Library, platform::Domain::Local, false);
    if (library) at.previousApp = *library / "Utilities" / kPreviousAppName;
    return at;
}

// The status is taken without following links, so a link to a folder fails the first test. Version
// 0x04FFFFFF is refused and 0x05000000 accepted.
bool isRemovablePaneBundle(const fs::path& bundle) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(bundle, ec))) return false;
    std::optional<platform::Bundle> b = platform::Bundle::open(bundle);
    return b && b->identifier() == kPaneBundleIdentifier && b->versionNumber() >= kUninstallMinimumVersion;
}

// An item that does not exist counts as removed. The error is written only on failure, must not be
// null, and may come after part of a folder has already gone.
bool Uninstaller::removeItem(const fs::path& item, platform::Error* error) {
    std::error_code ec;
    // remove_all takes a link itself away, never what it points to.
    fs::remove_all(item, ec);
    if (!ec) return true;
    error->domain = "NSPOSIXErrorDomain";
    error->code = ec.value();
    error->description = ec.message();
    return false;
}

// The notice has up to two paragraphs, one about the older application and one about the settings
// file. With the sibling installed and no older application there is neither, and uninstall() runs
// at once with its own confirmation.
void Uninstaller::showUninstallWindow() {
    std::string notice;
    notice.reserve(300);
    const UninstallLocations at = uninstallLocations();
    if (exists(at.previousApp)) {
        notice += text(
            "If you would like to go back to Quorvel 4, please install it after uninstalling. Note that your current "
            "configuration will not be taken over.");
    }
    const bool siblingInstalled = VT812DriftelVersion() != 0;
    std::optional<fs::path> store;
    if (!siblingInstalled) {
        if (!notice.empty()) notice += "\n\n";
        // Looked up only without the sibling, since that is when the settings folder will be
        // deleted and the user may want a copy.
        store = host_.storeFile();
        notice += paneFormat(
                      "You can save your current configuration by moving the settings file to another folder. If you "
                      "would like to use the same configuration again, put the settings file back into the original "
                      "folder.\n\nSettings File Location:\n%@",
                      {QString::fromStdString(store ? store->string() : std::string())})
                      .toStdString();
    }
    if (notice.empty()) {
        uninstall();
        return;
    }
    std::vector<std::string> buttons = {text("Uninstall"), VT812localizedCancelButtonTitle()};
    if (!siblingInstalled) buttons.push_back(text("Show Settings File in Finder"));
    // The alerts carry no key equivalents: Return and Escape choose nothing.
    const platform::AlertButton chosen = platform::alerts().runModal(
        confirmationAlert(text("Uninstall Quorvel."), notice, buttons));
    // The numbers follow the order of buttons: 0 uninstalls, 1 cancels and 2 shows the file.
    // Showing the file ends here, so the user has to start the uninstall again after saving it.
    if (chosen == 0) {
        uninstall();
    } else if (chosen == 2 && store) {
        host_.revealInFileManager(*store);
    }
}

void Uninstaller::uninstall() {
    // Read once and kept, so that every later step takes the same side even though the files
    // change in between.
    const bool siblingInstalled = VT812DriftelVersion() != 0;

    platform::alerts().beep();
    const platform::AlertButton confirmed = platform::alerts().runModal(confirmationAlert(
        text("Are you sure you want to uninstall Quorvel?"), {}, {text("OK"), VT812localizedCancelButtonTitle()}));
    if (confirmed != 0) return;

    // The rights are asked for before anything changes, so a refusal leaves
    // everything installed.
    const UninstallLocations at = uninstallLocations();
    // Stays null unless an all-users copy of a removable version exists, so an install for one
    // user asks for no rights. The last removal depends on this pointer.
    std::unique_ptr<platform::Authorization> rights;
    if (exists(at.allUsersPane) && bundleVersion(*at.allUsersPane) >= kUninstallMinimumVersion) {
        int status = VT818createAuthorization(&rights);
        // A refusal is the user's choice and ends quietly; any other failure is fatal.
        if (status == platform::kErrAuthorizationDenied || status == platform::kErrAuthorizationCanceled) return;
        if (status != 0) {
            host_.abend(nullptr, status, kUninstallFatalRights);
            return;
        }
    }

    // Sheets are closed and the agent is told to quit before the settings are reset or deleted, as
    // either could still be using them.
    host_.hideMainTab();
    host_.closeAttachedSheets();
    host_.quitTARN();

    platform::Error error;
    // The order differs on purpose: for the sibling, the store is reset and saved before
    // willUnselect, while otherwise willUnselect comes first, so the folder is removed after
    // whatever it does with the store.
    if (siblingInstalled) {
        host_.keepStoreForSibling();
        host_.willUnselect();
    } else {
        host_.willUnselect();
        bool sharedExists = false;
        std::optional<fs::path> shared = VT814prefsFolderURL(true, &sharedExists);
        // A folder that is not there is passed over; only a failed removal is fatal.
        if (shared && sharedExists && !removeItem(*shared, &error)) {
            host_.abend(&error, kUninstallFatalSharedFolder, 0);
            return;
        }
    }

    VT812removeFileFromLoginItems(kAgentLoginItemName);

    // The sibling's older folder is its own data: it goes only when the
    // sibling itself is no longer installed.
    if (!siblingInstalled) {
        bool olderExists = false;
        std::optional<fs::path> older = VT814prefsFolderURL(false, &olderExists);
        if (older && olderExists && !removeItem(*older, &error)) {
            host_.abend(&error, kUninstallFatalSiblingFolder, 0);
            return;
        }
    }

    for (const char* frame : kSavedFrames) {
        platform::defaults::remove(std::string("NSWindow Frame ") + frame, kPaneHostDefaultsDomain);
    }
    host_.forgetChordingColumns();
    for (const char* key : kPaneDefaultsKeys) platform::defaults::remove(key, kPaneHostDefaultsDomain);
    if (!siblingInstalled) platform::defaults::remove(kSharedSettingsKey, kPaneHostDefaultsDomain);

    // The agent's own defaults; whether any were there does not matter.
    platform::defaults::removeDomain(kAgentBundleIdentifier);

    // exists() comes first because it also proves the optional is set before it is read. A copy
    // older than the minimum version is left in place.
    if (exists(at.userPane) && bundleVersion(*at.userPane) >= kUninstallMinimumVersion &&
        !removeItem(*at.userPane, &error)) {
        host_.abend(&error, kUninstallFatalUserPane, 0);
        return;
    }

    // Rights were obtained only after exists() found the all-users copy, so the path can be read
    // here without another test.
    if (rights) {
        // Checked again just before the privileged removal: the copy must
        // still be this product's pane and a real folder.
        const std::string path = at.allUsersPane->string();
        // If the copy no longer passes the check, the command is not run and the status is 0, so
        // the uninstall goes on to its normal end.
        int status = isRemovablePaneBundle(*at.allUsersPane)
                         ? VT818plivilegeCommand(rights.get(), "/bin/rm", "-rf", path.c_str())
                         : 0;
        // The rights are given up as soon as the command returns, before a failure is reported.
        rights.reset();
        if (status != 0) {
            host_.abend(nullptr, status, kUninstallFatalAllUsersPane);
            return;
        }
    }

    // Comes last, since nothing placed after it could count on being run.
    platform::process().requestTerminate();
}

// ---- The pane's uninstall

void vantorel_Quorvel_prefpane::showUninstallWindow() { Uninstaller(*this).showUninstallWindow(); }

// The temporary Uninstaller holds just a reference to the pane as its host, so the pane must live
// until the call returns.
void vantorel_Quorvel_prefpane::uninstall() { Uninstaller(*this).uninstall(); }

void vantorel_Quorvel_prefpane::hideMainTab() {
    if (mainTab) mainTab->hide();
}

void vantorel_Quorvel_prefpane::closeAttachedSheets() {
    if (mainWindow) QV812closeAttachedSheet(mainWindow);
}

// Devices are reset but stay in the store, while actions are deleted; the single save at the end
// writes both changes. Without a context there is nothing to reset and nothing is saved.
void vantorel_Quorvel_prefpane::keepStoreForSibling() {
    VT814Context* moc = managedObjectContext.get();
    if (!moc) return;
    for (VT802DeviceClass* device : VT814allDevices(moc)) QV702initQuorvelInfo(*device);
    for (VT804ActionClass* action : VT814allActions(moc)) moc->deleteObject(action);
    agentCommands().saveMOC();
}

void vantorel_Quorvel_prefpane::forgetChordingColumns() {
    // Action table, tabs and modifier-key selectors: the chording table's saved columns.
}

// Opens the folder that holds the file, not the file: "/a/b/settings" opens "/a/b".
void vantorel_Quorvel_prefpane::revealInFileManager(const fs::path& file) {
    platform::workspace().openURL(platform::Url::fileURL(file.parent_path()));
}

// An open store reports its own location; the standard path is used only when no context exists.
std::optional<fs::path> vantorel_Quorvel_prefpane::storeFile() {
    if (managedObjectContext) return VT814urlForMOC(managedObjectContext.get());
    return VT814prefsFileURL();
}
