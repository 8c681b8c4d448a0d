#pragma once
// The workspace: the applications running in the user's session and which of
// them is frontmost.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/workspace/bookmarks.h"

namespace platform {

inline constexpr unsigned kActivateAllWindows = 1;
inline constexpr unsigned kActivateIgnoringOtherApps = 2;

struct RunningApplication {
    pid_t pid = 0;
    std::string bundleIdentifier;  // "" when it has none
    std::string localizedName;
    std::filesystem::path bundlePath;      // empty when it has no bundle
    bool regular = true;                   // an ordinary application with a Dock icon and menus
    std::filesystem::path executablePath;  // the program file; empty when unknown
    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // Every running application, in launch order (oldest first).
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    // The application that owns the front process, none when there is none.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // Asks the application to quit in its orderly way; answers whether the
    // request was accepted (false for a process that is no longer running).
    // The application may still be running when this returns.
    virtual bool terminate(pid_t pid) = 0;
    // Brings the application to the front (kActivate... options); false when
    // it no longer runs.
    virtual bool activate(pid_t pid, unsigned options) = 0;
    // Opens a file, a folder or an address with the handler the desktop gives
    // it; an application bundle is launched. False when nothing could open it.
    virtual bool openURL(const Url& url) = 0;
    // Sends the application the reopen-application request, without waiting
    // for a reply: 0, or the status of a failed send.
    virtual int sendReopenApplication(pid_t pid) = 0;

    // The running applications with that bundle identifier, in launch order.
    std::vector<RunningApplication> runningApplicationsWithBundleIdentifier(std::string_view bundleIdentifier) const;
};

// The Linux session's workspace. The process table is no list of
// applications (it has no bundle identifiers, no notion of a regular
// application, and no reliable front process outside one display server's
// protocol), so this answers no applications and no frontmost one, and
// refuses every terminate request. Opening goes to the desktop's opener
// program, started with an argument vector.
std::unique_ptr<Workspace> makeHostWorkspace();

}  // namespace platform
