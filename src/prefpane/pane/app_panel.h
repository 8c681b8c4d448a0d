#pragma once
// The application panel: an open panel as a sheet on the key window, with an
// accessory popup of the running regular applications. The user either
// chooses an application file (handed over 0.1 s after the panel closed with
// OK, and only when it is an application) or picks a running application
// from the popup, which closes the panel and hands that application over at
// once. The application list sheet and the Open action's image well use it.
//
// The panel itself is behind AppPanelUi (the Qt dialog in the product).
// Main thread only.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/application.h"

class QWidget;

// One entry of the accessory popup; pid is its tag.
struct AppPanelItem {
    std::string title;
    pid_t pid = 0;
    std::filesystem::path bundlePath;      // for the icon; may be empty
    std::filesystem::path executablePath;  // for the icon when there is no bundle
    friend bool operator==(const AppPanelItem&, const AppPanelItem&) = default;
};

class AppPanelUi {
public:
    virtual ~AppPanelUi() = default;
    // Begins the open panel as a sheet on the window (the key window when
    // none) with the message and the popup's items, none selected. ended
    // hears the result (1 for OK) and the chosen file, once, however the
    // panel ends.
    virtual void beginAppPanel(QWidget* window, const std::string& message, const std::vector<AppPanelItem>& items,
                               std::function<void(int result, std::optional<std::filesystem::path> url)> ended) = 0;
    virtual void setAppPanelButtonEnabled(bool enabled) = 0;
    // Cancels the panel that is up.
    virtual void cancelAppPanel() = 0;
    // An informational sheet alert on the key window.
    virtual void sheetAlert(const std::string& message) = 0;
};

inline constexpr int kAppPanelOK = 1;
inline constexpr double kAppPanelSelectFileDelay = 0.1;

class AppPanelController {
public:
    // What hears the chosen application: a file or a running application.
    using Receiver = std::function<void(const VT803AppObject& application)>;

    explicit AppPanelController(AppPanelUi& ui) : ui_(ui) {}
    ~AppPanelController();
    AppPanelController(const AppPanelController&) = delete;
    AppPanelController& operator=(const AppPanelController&) = delete;

    // A sheet on the window (the key window when none); nothing without a
    // receiver.
    void openAppPanel(QWidget* window, Receiver receiver);
    // The panel closed with OK on this file.
    void appPanelSelectFile(const std::optional<std::filesystem::path>& url);
    // The accessory's button, with the popup's selected item.
    void appPanelSelectProc(std::optional<std::size_t> selectedItem);
    // The popup's action: the button is enabled exactly while an item is
    // selected.
    void enableAppPanelButton(std::optional<std::size_t> selectedItem);

    const std::vector<AppPanelItem>& appPanelItems() const { return items_; }

private:
    AppPanelUi& ui_;
    Receiver receiver_;
    std::vector<AppPanelItem> items_;
};
