// Application switching: a given application, or the next or previous one
// in the order of their names, brought to the front with all its windows.

#include <algorithm>

#include "agent/engine/app_controller.h"
#include "platform/foundation/text.h"
#include "platform/platform.h"
#include "platform/workspace/bookmarks.h"
#include "platform/workspace/workspace.h"
#include "services/errors.h"
#include "settings/application.h"
#include "settings/kinds/switcher_open.h"

using namespace platform;

namespace {

// A low-level failure can pass through two of these codes: activateApp hands the status to
// VT810failed with kActivateSendFailed, and its caller does so again with kSwitchFailed or
// kSpecificFailed.
constexpr int kActivateNoTarget = 2041678;
constexpr int kActivateSendFailed = 2041691;
constexpr int kSwitchFailed = 2041723;
constexpr int kNoMatchingKey = 2041740;
constexpr int kSpecificFailed = 2041754;
constexpr int kNotAnApplication = 2041764;

bool isApplicationBundle(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable path from throwing; such a path simply
    // counts as no bundle.
    return path.extension() == ".app" && std::filesystem::is_directory(path, ec);
}

}  // namespace

// Applications that are not regular are dropped, then the rest sorted by localized name. The sort
// is stable, so applications of equal name keep the order the workspace gave them.
std::vector<RunningApplication> AppControllerClass::runningApplications() const {
    std::vector<RunningApplication> apps = workspace().runningApplications();
    std::erase_if(apps, [](const RunningApplication& a) { return !a.regular; });
    std::stable_sort(apps.begin(), apps.end(), [](const RunningApplication& a, const RunningApplication& b) {
        return compareLocalized(a.localizedName, b.localizedName) < 0;
    });
    return apps;
}

int AppControllerClass::activateApp(const RunningApplication& app) {
    Workspace& ws = workspace();
    (void)ws.activate(app.pid, kActivateAllWindows | kActivateIgnoringOtherApps);
    // Opening the bundle again also gives an application without windows a
    // new one.
    if (!app.bundlePath.empty()) {
        (void)ws.openURL(Url::fileURL(app.bundlePath));
        return 0;
    }
    // Reached only without a bundle path. The reopen request is addressed by pid, so a pid of zero
    // or less leaves nothing to send to.
    if (app.pid <= 0) return kActivateNoTarget;
    if (const int status = ws.sendReopenApplication(app.pid)) return VT810failed(status, kActivateSendFailed);
    return 0;
}

int AppControllerClass::switchAppToNext(bool next) {
    const std::vector<RunningApplication> apps = runningApplications();
    if (apps.size() <= 1) return 0;
    const std::optional<RunningApplication> front = workspace().frontmostApplication();
    // An index one past the end stands for "front application not in the list", as when it is not
    // a regular one.
    size_t ix = apps.size();
    if (front)
        for (size_t i = 0; i < apps.size(); ++i)
            if (apps[i].pid == front->pid) {
                ix = i;
                break;
            }
    // Wraps at both ends. With three applications, next from 2 gives 0 and previous from 0 gives
    // 2. With no match ix is 3, so next gives 0, the first, and previous gives 2, the last.
    const size_t to = next ? (ix + 1 >= apps.size() ? 0 : ix + 1) : (ix == 0 ? apps.size() - 1 : ix - 1);
    if (const int status = activateApp(apps[to])) return VT810failed(status, kSwitchFailed);
    return 0;
}

// A running application that matches the key is preferred; the action's stored URL is consulted
// only when none does.
int AppControllerClass::activateAppInAction(VT804ActionClass& action) {
    const std::string key = QV760switcherMatchingKey(action);
    if (key.empty()) return kNoMatchingKey;
    for (const RunningApplication& app : runningApplications())
        if (VT803AppClass::compareMatchingKey(key, app)) {
            if (const int status = activateApp(app)) return VT810failed(status, kSpecificFailed);
            return 0;
        }
    const std::optional<std::filesystem::path> path = QV760switcherURLAndUpdateBookmark(action, true);
    // An action that yields no path counts as success, so the press does nothing.
    if (!path) return 0;
    if (!isApplicationBundle(*path)) return kNotAnApplication;
    (void)workspace().openURL(Url::fileURL(*path));
    return 0;
}
