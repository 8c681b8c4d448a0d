#pragma once
// The simulated session's system part: alerts, process control, system facts and
// the workspace (running applications). Each piece records what the product
// did with it and lets a test decide what the virtual Mac answers.

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/system/alerts.h"
#include "platform/system/facts.h"
#include "platform/system/process.h"
#include "platform/workspace/workspace.h"

namespace platform {
struct Platform;
}

namespace sim {

// What a fatal end of the simulated process throws in place of exiting, so a
// test sees the status and keeps running.
struct ProcessEnded {
    int status = 0;
};

// Records every alert, notice and beep. A modal alert answers the next
// scripted button (the default, 0, when none is scripted); sheets stay open
// until the test ends them, as a real sheet waits for the user.
class Alerts final : public platform::Alerts {
public:
    enum class Kind { Modal, Sheet, Error, ErrorSheet, Notice };
    struct Shown {
        Kind kind = Kind::Modal;
        platform::Alert alert;                 // message and informative text as shown
        std::optional<platform::Error> error;  // for Error and ErrorSheet
    };

    void beep() override;
    platform::AlertButton runModal(const platform::Alert& alert) override;
    void runSheet(const platform::Alert& alert, std::function<void(platform::AlertButton)> completion) override;
    void presentError(const platform::Error& error) override;
    void presentErrorSheet(const platform::Error& error, std::function<void(bool didRecover)> completion) override;
    void notice(std::string_view title, std::string_view text) override;

    // Test side.
    std::vector<Shown> shown() const;
    int beeps() const;
    void clear();  // forgets what was shown and the beeps
    void answerNext(platform::AlertButton button);
    size_t openSheets() const;
    // Ends the oldest open sheet with the button (an error sheet hears
    // didRecover = false); false when no sheet is open.
    bool endSheet(platform::AlertButton button = 0);

private:
    struct OpenSheet {
        std::function<void(platform::AlertButton)> alertDone;
        std::function<void(bool)> errorDone;
    };
    mutable std::mutex m_;
    std::vector<Shown> shown_;
    std::deque<platform::AlertButton> answers_;
    std::deque<OpenSheet> sheets_;
    int beeps_ = 0;
};

class ProcessControl final : public platform::ProcessControl {
public:
    void requestTerminate() override;
    // Throws ProcessEnded{status}.
    [[noreturn]] void exit(int status) override;

    int terminateRequests() const;
    std::optional<int> exitStatus() const;  // of the last end

private:
    mutable std::mutex m_;
    int terminateRequests_ = 0;
    std::optional<int> exitStatus_;
};

// Facts a test may change; the defaults describe one plausible Mac.
class Facts final : public platform::SystemFacts {
public:
    Facts();

    platform::SystemVersion systemVersion() const override;
    double appKitVersionNumber() const override;
    int modelIdentifier(std::string& out) const override;
    std::optional<platform::Dictionary> machineAttributes() const override;
    std::optional<std::string> serialNumber() const override;
    std::string userName() const override;
    uint32_t userID() const override;
    uint32_t groupID() const override;

    void setSystemVersion(platform::SystemVersion v);
    void setAppKitVersionNumber(double v);
    void setModelIdentifier(std::string model);
    // A non-zero status makes reading the model identifier fail with it.
    void setModelIdentifierStatus(int status);
    void setMachineAttributes(std::optional<platform::Dictionary> list);
    // Also passed to the observer, which keeps the registry's platform entry
    // carrying the same serial.
    void setSerialNumber(std::optional<std::string> serial);
    void observeSerialNumber(std::function<void(const std::optional<std::string>&)> observer);
    void setUser(std::string name, uint32_t uid, uint32_t gid);

private:
    mutable std::mutex m_;
    platform::SystemVersion version_{10, 15, 7};
    double appKit_ = 1894.0;
    std::string model_ = "MacBookPro16,1";
    int modelStatus_ = 0;
    std::optional<platform::Dictionary> attributes_;
    std::optional<std::string> serial_ = std::string("C02SIM000001");
    std::function<void(const std::optional<std::string>&)> serialObserver_;
    std::string user_ = "tester";
    uint32_t uid_ = 0;
    uint32_t gid_ = 0;
};

// Running applications that a test launches and quits.
class Workspace final : public platform::Workspace {
public:
    std::vector<platform::RunningApplication> runningApplications() const override;
    std::optional<platform::RunningApplication> frontmostApplication() const override;
    bool terminate(pid_t pid) override;
    // Makes it frontmost and records the request.
    bool activate(pid_t pid, unsigned options) override;
    // Records the URL; nothing is launched.
    bool openURL(const platform::Url& url) override;
    // Records the request; 0 for a running application, else -600 (no such process).
    int sendReopenApplication(pid_t pid) override;

    struct Activation {
        pid_t pid = 0;
        unsigned options = 0;
        friend bool operator==(const Activation&, const Activation&) = default;
    };
    // What the product asked for, in order.
    std::vector<Activation> activations() const;
    std::vector<platform::Url> opened() const;
    std::vector<pid_t> reopenRequests() const;

    // Starts an application (a pid is assigned when it has none) at the end of
    // the launch order; answers its pid.
    pid_t launch(platform::RunningApplication app);
    pid_t launch(std::string bundleIdentifier, std::string name, bool regular = true);
    // Ends it at once, as a crash or a quit of its own would.
    void quit(pid_t pid);
    // 0 (or a pid not running) means no frontmost application.
    void setFrontmost(pid_t pid);
    // Told the new frontmost pid (0 for none) after each change, outside the
    // workspace's lock: the session's windows focus that application's front
    // window.
    void observeFrontmost(std::function<void(pid_t)> observer);
    // How the application treats terminate requests: whether it accepts them,
    // and after how many accepted requests it really quits (0: never). The
    // default accepts and quits at the first request.
    void setTerminateBehaviour(pid_t pid, bool accepts, int quitAfterRequests);
    // Every terminate request the application received, accepted or not.
    int terminateRequests(pid_t pid) const;

private:
    struct Entry {
        platform::RunningApplication app;
        bool accepts = true;
        int quitAfter = 1;
    };
    // Sets the frontmost pid under the lock; answers whether it changed.
    bool frontLocked(pid_t pid);
    void tellFrontmost(bool changed);

    mutable std::mutex m_;
    std::vector<Entry> apps_;
    std::map<pid_t, int> requests_;
    pid_t frontmost_ = 0;
    std::function<void(pid_t)> frontObserver_;
    pid_t nextPid_ = 1000;
    std::vector<Activation> activations_;
    std::vector<platform::Url> opened_;
    std::vector<pid_t> reopens_;
};

class System {
public:
    System();
    ~System();
    // Puts this part's implementations into the platform's slots.
    void fill(platform::Platform& p);

    Alerts& alerts() { return *alerts_; }
    ProcessControl& process() { return *process_; }
    Facts& facts() { return *facts_; }
    Workspace& workspace() { return *workspace_; }

private:
    std::unique_ptr<Alerts> alerts_;
    std::unique_ptr<ProcessControl> process_;
    std::unique_ptr<Facts> facts_;
    std::unique_ptr<Workspace> workspace_;
};

}  // namespace sim
