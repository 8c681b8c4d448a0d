#include "platform/system/admin_rights.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

extern char** environ;

namespace platform {

std::vector<std::string> pkexecArguments(const std::string& pkexecPath, const std::string& tool,
                                         const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{pkexecPath, tool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

std::vector<std::string> pkcheckArguments(const std::string& pkcheckPath, long pid, unsigned long long startTime,
                                          unsigned uid) {
    return {pkcheckPath,
            "--action-id",
            kPkexecActionId,
            "--process",
            std::to_string(pid) + "," + std::to_string(startTime) + "," + std::to_string(uid),
            "--allow-user-interaction"};
}

namespace {

class PolkitAuthorization final : public Authorization {
public:
    bool granted = false;
};

// How a started program ended.
struct Ending {
    bool started = false;
    bool exited = false;
    int exitStatus = 0;
};

// Starts the program with exactly this argument vector (no shell, no search
// of PATH) and waits for it.
Ending run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Ending e;
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return e;
    e.started = true;
    int status = 0;
    pid_t waited = 0;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid && WIFEXITED(status)) {
        e.exited = true;
        e.exitStatus = WEXITSTATUS(status);
    }
    return e;
}

// The start time of this process in clock ticks since boot (field 22 of its
// stat line), which polkit takes with the pid to tell it from a later process
// of the same pid; 0 when it cannot be read.
unsigned long long ownStartTime() {
    std::ifstream in("/proc/self/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    // The command name (field 2) is in parentheses and may hold spaces.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    // Fields 3 to 21 come before the start time.
    for (int i = 3; i <= 21; ++i)
        if (!(rest >> field)) return 0;
    unsigned long long start = 0;
    rest >> start;
    return start;
}

class PkexecAdminRights final : public AdminRights {
public:
    PkexecAdminRights(std::string pkexecPath, std::string pkcheckPath)
        : pkexec_(std::move(pkexecPath)), pkcheck_(std::move(pkcheckPath)) {}

    int create(std::unique_ptr<Authorization>& out) override {
        out.reset();
        if (access(pkexec_.c_str(), X_OK) != 0) return kErrAuthorizationInternal;
        out = std::make_unique<PolkitAuthorization>();
        return kErrAuthorizationSuccess;
    }

    int copyAdminRight(Authorization& authorization) override {
        auto& auth = static_cast<PolkitAuthorization&>(authorization);
        const Ending e = run(pkcheckArguments(pkcheck_, getpid(), ownStartTime(), getuid()));
        if (!e.started || !e.exited) return kErrAuthorizationInternal;
        switch (e.exitStatus) {
            case 0: auth.granted = true; return kErrAuthorizationSuccess;
            case 1: return kErrAuthorizationDenied;
            case 2: return kErrAuthorizationInteractionNotAllowed;  // no authentication agent
            case 3: return kErrAuthorizationCanceled;
            default: return kErrAuthorizationInternal;
        }
    }

    int execute(Authorization& authorization, const std::string& tool,
                const std::vector<std::string>& arguments) override {
        auto& auth = static_cast<PolkitAuthorization&>(authorization);
        if (!auth.granted) return kErrAuthorizationDenied;
        if (tool.empty() || tool.front() != '/') return kErrAuthorizationToolExecuteFailure;
        const Ending e = run(pkexecArguments(pkexec_, tool, arguments));
        if (!e.started) return kErrAuthorizationToolExecuteFailure;
        if (!e.exited) return kErrAuthorizationToolEnvironmentError;
        // pkexec's own answers for a refused right; any other status is the tool's.
        switch (e.exitStatus) {
            case 0: return kErrAuthorizationSuccess;
            case 126: return kErrAuthorizationCanceled;
            case 127: return kErrAuthorizationDenied;
            default: return e.exitStatus;
        }
    }

private:
    std::string pkexec_;
    std::string pkcheck_;
};

}  // namespace

std::unique_ptr<AdminRights> makePkexecAdminRights(std::string pkexecPath, std::string pkcheckPath) {
    return std::make_unique<PkexecAdminRights>(std::move(pkexecPath), std::move(pkcheckPath));
}

}  // namespace platform
