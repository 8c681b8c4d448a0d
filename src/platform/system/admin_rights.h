#pragma once
// Administrator rights: asking the user for the right to act as the
// administrator, and running one tool with that right. The tool and its
// arguments always travel as an argument vector; no shell ever sees them.
//
// On Linux the right is polkit's: pkexec runs the tool and shows the
// desktop's authentication dialog. polkit keeps no handle that holds the
// right between calls, so running the tool may ask the user once more
// unless the session's polkit rules keep a granted authorization.

#include <memory>
#include <string>
#include <vector>

namespace platform {

// The right requested, and how it is requested (interaction allowed, extend
// rights, pre-authorize).
inline constexpr const char* kAdminRightName = "system.privilege.admin";
inline constexpr unsigned kAdminRightFlags = 0x13;

// The statuses the system answers.
inline constexpr int kErrAuthorizationSuccess = 0;
inline constexpr int kErrAuthorizationDenied = -60005;    // the user is not allowed, or gave a wrong password
inline constexpr int kErrAuthorizationCanceled = -60006;  // the user dismissed the dialog
inline constexpr int kErrAuthorizationInteractionNotAllowed = -60007;
inline constexpr int kErrAuthorizationInternal = -60008;              // no means of asking on this machine
inline constexpr int kErrAuthorizationToolExecuteFailure = -60031;    // the tool could not be started
inline constexpr int kErrAuthorizationToolEnvironmentError = -60032;  // the tool was started but did not end normally

// One authorization; destroying it frees it and any right it holds.
class Authorization {
public:
    virtual ~Authorization() = default;
};

class AdminRights {
public:
    virtual ~AdminRights() = default;

    // Creates an authorization that holds no right yet: 0 with it in out, or
    // the system's status (out left empty).
    [[nodiscard]] virtual int create(std::unique_ptr<Authorization>& out) = 0;
    // Obtains kAdminRightName for it with kAdminRightFlags, showing the
    // system's authentication dialog; blocks until the user answers. 0, or
    // the system's status (kErrAuthorizationDenied, kErrAuthorizationCanceled
    // among them).
    [[nodiscard]] virtual int copyAdminRight(Authorization& authorization) = 0;
    // Runs the tool (an absolute path) with exactly these arguments and the
    // administrator right, and waits for it to end. 0 when it ran and ended
    // with exit status 0; a refusal of the right as kErrAuthorizationDenied or
    // kErrAuthorizationCanceled; a tool that could not be started as
    // kErrAuthorizationToolExecuteFailure; a tool killed by a signal as
    // kErrAuthorizationToolEnvironmentError; else the tool's non-zero exit status.
    [[nodiscard]] virtual int execute(Authorization& authorization, const std::string& tool,
                                      const std::vector<std::string>& arguments) = 0;
};

// polkit's tools at their usual places, and the polkit action pkexec asks for.
inline constexpr const char* kPkexecPath = "/usr/bin/pkexec";
inline constexpr const char* kPkcheckPath = "/usr/bin/pkcheck";
inline constexpr const char* kPkexecActionId = "org.freedesktop.policykit.exec";

// The argument vector the Linux implementation starts pkexecPath with to run
// the tool: pkexec, then the tool, then its arguments, nothing in between.
std::vector<std::string> pkexecArguments(const std::string& pkexecPath, const std::string& tool,
                                         const std::vector<std::string>& arguments);

// The argument vector copyAdminRight starts pkcheckPath with: the check of
// kPkexecActionId for the process (identified by pid, start time and uid, so
// a reused pid cannot pass for it), with user interaction allowed.
std::vector<std::string> pkcheckArguments(const std::string& pkcheckPath, long pid, unsigned long long startTime,
                                          unsigned uid);

// The Linux implementation over pkexec (and pkcheck beside it for
// copyAdminRight). create fails with kErrAuthorizationInternal when pkexec is
// not installed; a tool path that is not absolute is refused with
// kErrAuthorizationToolExecuteFailure without asking anyone.
std::unique_ptr<AdminRights> makePkexecAdminRights(std::string pkexecPath = kPkexecPath,
                                                   std::string pkcheckPath = kPkcheckPath);

}  // namespace platform
