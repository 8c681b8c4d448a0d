#pragma once
// Removing the product: the notice and confirmation, administrator rights for
// a copy installed for all users, the agent quit, the settings kept for the
// sibling product or removed with their folder, the login item, the saved
// window frames and defaults keys, the agent's defaults, both copies of the
// pane, and at last the host's end. What it needs of the pane comes through
// UninstallHost, so it runs without a window over a temporary home.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {
struct Error;
}

inline constexpr char kPaneBundleName[] = "Quorvel.prefPane";
inline constexpr char kPreviousAppName[] = "Quorvel.app";
inline constexpr char kAgentLoginItemName[] = "Quorvel Manager";
// The first version whose all-users copy may be removed.
inline constexpr uint32_t kUninstallMinimumVersion = 0x05000000;

inline constexpr int kUninstallFatalRights = 1300133;
inline constexpr int kUninstallFatalSharedFolder = 1300180;
inline constexpr int kUninstallFatalSiblingFolder = 1300205;
inline constexpr int kUninstallFatalUserPane = 1300245;
inline constexpr int kUninstallFatalAllUsersPane = 1300254;

// What the uninstall asks of the pane.
class UninstallHost {
public:
    virtual ~UninstallHost() = default;
    virtual void hideMainTab() = 0;
    virtual void closeAttachedSheets() = 0;
    virtual void quitTARN() = 0;
    // Keeps the settings for the sibling: resets the devices, deletes every
    // action and saves; a failed save ends the pane fatally.
    virtual void keepStoreForSibling() = 0;
    virtual void willUnselect() = 0;
    // The action table's saved column layout.
    virtual void forgetChordingColumns() = 0;
    virtual void revealInFileManager(const std::filesystem::path& file) = 0;
    virtual std::optional<std::filesystem::path> storeFile() = 0;
    // The pane's fatal end; a test's host may return, and the uninstall stops.
    virtual void abend(const platform::Error* error, int64_t code1, int64_t code2) = 0;
};

// The pane's copies and the older application, as the uninstall finds them.
struct UninstallLocations {
    std::optional<std::filesystem::path> allUsersPane;  // the local domain's PreferencePanes
    std::optional<std::filesystem::path> userPane;      // the user's PreferencePanes
    std::optional<std::filesystem::path> previousApp;   // the local domain's Utilities
};
UninstallLocations uninstallLocations();

// Whether the path is a pane bundle of this product that the uninstall may
// remove: a real folder (not a link), with the pane's bundle identifier and a
// version of at least kUninstallMinimumVersion.
bool isRemovablePaneBundle(const std::filesystem::path& bundle);

class Uninstaller {
public:
    explicit Uninstaller(UninstallHost& host) : host_(host) {}

    // The notice before the uninstall: where the settings file is and how to
    // go back to the previous version; without anything to say, uninstalls.
    void showUninstallWindow();
    void uninstall();

private:
    // Removes a folder or file without following links; false with the error
    // filled when it stays.
    static bool removeItem(const std::filesystem::path& item, platform::Error* error);

    UninstallHost& host_;
};
