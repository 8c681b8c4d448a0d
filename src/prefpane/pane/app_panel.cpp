/*
 * Fills the popup with running applications, opens the panel and passes the user's choice to the
 * stored receiver. A choice arrives by one of two routes: a file, checked after a short delay once
 * the panel has ended with OK, or a popup row, looked up again among the running applications.
 * Rows are indices into items_, so the list must stay as it was handed to the panel while that
 * panel is up.
 */
#include "prefpane/pane/app_panel.h"

#include <algorithm>

#include "platform/foundation/text.h"
#include "platform/platform.h"
#include "platform/runtime/run_loop.h"
#include "platform/workspace/workspace.h"
#include "prefpane/host/pane_text.h"
#include "services/utilities.h"

namespace {

constexpr char kSelectFileWork[] = "appPanelSelectFile";

}  // namespace

AppPanelController::~AppPanelController() { platform::mainLoop().cancelPerforms(this); }

void AppPanelController::openAppPanel(QWidget* window, Receiver receiver) {
    if (!receiver) return;
    receiver_ = std::move(receiver);

    items_.clear();
    for (const platform::RunningApplication& app : platform::workspace().runningApplications()) {
        if (!app.regular) continue;
        items_.push_back({app.localizedName, app.pid, app.bundlePath, app.executablePath});
    }
    // Applications with equal titles keep the workspace's order.
    std::stable_sort(items_.begin(), items_.end(), [](const AppPanelItem& a, const AppPanelItem& b) {
        return platform::compareLocalized(a.title, b.title) < 0;
    });

    ui_.beginAppPanel(window, paneText("Please select an application.").toStdString(), items_,
                      [this](int result, std::optional<std::filesystem::path> url) {
                          if (result != kAppPanelOK) return;
                          // After the panel's sheet has gone, so an alert can
                          // take its place on the window.
                          platform::mainLoop().performAfter(kAppPanelSelectFileDelay, {this, kSelectFileWork, {}},
                                                            [this, url] { appPanelSelectFile(url); });
                      });
    // Comes after beginAppPanel because the button belongs to the panel just built; nothing is
    // selected yet, so it starts disabled.
    enableAppPanelButton(std::nullopt);
}

void AppPanelController::appPanelSelectFile(const std::optional<std::filesystem::path>& url) {
    if (!url || !VT812isExecutableFileAtURL(*url)) {
        ui_.sheetAlert(paneText("The file is not added because it is not an application.").toStdString());
        return;
    }
    if (receiver_) receiver_(*url);
}

void AppPanelController::appPanelSelectProc(std::optional<std::size_t> selectedItem) {
    std::optional<platform::RunningApplication> chosen;
    if (selectedItem && *selectedItem < items_.size()) {
        // The application may have quit since the popup was filled.
        const pid_t pid = items_[*selectedItem].pid;
        // The match is by pid, and if none is found the panel still closes but the receiver hears
        // nothing.
        for (platform::RunningApplication& app : platform::workspace().runningApplications())
            if (app.pid == pid) chosen = std::move(app);
    }
    // Closing comes before the receiver runs, so the receiver finds the panel already dismissed.
    // The cancel ends with a result other than OK, which keeps the file route from running as
    // well.
    ui_.cancelAppPanel();
    if (chosen && receiver_) receiver_(*chosen);
}

void AppPanelController::enableAppPanelButton(std::optional<std::size_t> selectedItem) {
    // With three items, rows 0 to 2 enable the button; no row, or row 3, disables it.
    ui_.setAppPanelButtonEnabled(selectedItem && *selectedItem < items_.size());
}
