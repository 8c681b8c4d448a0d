/*
 * Keeps in memory what a program asks of the system around it: alerts, its own exit, facts about
 * the machine and the other running applications. Requests are recorded for a test to read back,
 * and the answers come from values the test set beforehand, so no alert appears and no real
 * application is touched. Each of the four classes guards its state with its own m_, and callbacks
 * run after that lock is released, so they may call back in. System owns one of each and lends
 * them to a Platform.
 */
#include "sim/system.h"

#include <unistd.h>

#include <algorithm>

#include "platform/foundation/bundle.h"
#include "platform/platform.h"

namespace sim {

// ---- Alerts

void Alerts::beep() {
    std::lock_guard lock(m_);
    ++beeps_;
}

// Returns at once instead of waiting for a user. Answers queued by answerNext are used up in
// order: after answerNext(1) the first alert gets 1 and the next one gets 0, the result for an
// empty queue.
platform::AlertButton Alerts::runModal(const platform::Alert& alert) {
    std::lock_guard lock(m_);
    shown_.push_back({Kind::Modal, alert, std::nullopt});
    if (answers_.empty()) return 0;
    platform::AlertButton b = answers_.front();
    answers_.pop_front();
    return b;
}

void Alerts::runSheet(const platform::Alert& alert, std::function<void(platform::AlertButton)> completion) {
    std::lock_guard lock(m_);
    shown_.push_back({Kind::Sheet, alert, std::nullopt});
    // The completion waits here until endSheet. An entry carries one of two callbacks, this one
    // for an alert or the second for an error, and the other stays null.
    sheets_.push_back({std::move(completion), nullptr});
}

static platform::Alert alertOf(const platform::Error& error) {
    platform::Alert a;
    a.style = platform::AlertStyle::Error;
    a.message = error.description;
    a.informativeText = error.recoverySuggestion;
    return a;
}

void Alerts::presentError(const platform::Error& error) {
    std::lock_guard lock(m_);
    shown_.push_back({Kind::Error, alertOf(error), error});
}

void Alerts::presentErrorSheet(const platform::Error& error, std::function<void(bool didRecover)> completion) {
    std::lock_guard lock(m_);
    shown_.push_back({Kind::ErrorSheet, alertOf(error), error});
    // Error sheets join the same queue as alert sheets, so endSheet closes both kinds in the order
    // they were opened.
    sheets_.push_back({nullptr, std::move(completion)});
}

void Alerts::notice(std::string_view title, std::string_view text) {
    std::lock_guard lock(m_);
    platform::Alert a;
    a.message = std::string(title);
    a.informativeText = std::string(text);
    shown_.push_back({Kind::Notice, std::move(a), std::nullopt});
}

std::vector<Alerts::Shown> Alerts::shown() const {
    std::lock_guard lock(m_);
    return shown_;
}

int Alerts::beeps() const {
    std::lock_guard lock(m_);
    return beeps_;
}

// Queued answers and open sheets survive this; only the record of alerts and beeps is emptied.
void Alerts::clear() {
    std::lock_guard lock(m_);
    shown_.clear();
    beeps_ = 0;
}

void Alerts::answerNext(platform::AlertButton button) {
    std::lock_guard lock(m_);
    answers_.push_back(button);
}

size_t Alerts::openSheets() const {
    std::lock_guard lock(m_);
    return sheets_.size();
}

// Ends the sheet that has been open longest, or returns false when there is none.
bool Alerts::endSheet(platform::AlertButton button) {
    OpenSheet sheet;
    {
        std::lock_guard lock(m_);
        if (sheets_.empty()) return false;
        sheet = std::move(sheets_.front());
        sheets_.pop_front();
    }
    // Outside the lock: a completion commonly shows the next alert.
    if (sheet.alertDone) sheet.alertDone(button);
    // An error sheet ignores the button and is told that no recovery took place.
    if (sheet.errorDone) sheet.errorDone(false);
    return true;
}

// ---- ProcessControl

void ProcessControl::requestTerminate() {
    std::lock_guard lock(m_);
    ++terminateRequests_;
}

void ProcessControl::exit(int status) {
    {
        std::lock_guard lock(m_);
        exitStatus_ = status;
    }
    // Unwinds the stack instead of ending the real process, so whoever runs the program must catch
    // ProcessEnded. The status is stored first, so exitStatus() knows it by then.
    throw ProcessEnded{status};
}

int ProcessControl::terminateRequests() const {
    std::lock_guard lock(m_);
    return terminateRequests_;
}

std::optional<int> ProcessControl::exitStatus() const {
    std::lock_guard lock(m_);
    return exitStatus_;
}

// ---- Facts

Facts::Facts() : uid_(static_cast<uint32_t>(::getuid())), gid_(static_cast<uint32_t>(::getgid())) {}

platform::SystemVersion Facts::systemVersion() const {
    std::lock_guard lock(m_);
    return version_;
}
double Facts::appKitVersionNumber() const {
    std::lock_guard lock(m_);
    return appKit_;
}
int Facts::modelIdentifier(std::string& out) const {
    std::lock_guard lock(m_);
    // A nonzero status stands for a failed query, and out is then left as the caller had it.
    if (modelStatus_ != 0) return modelStatus_;
    out = model_;
    return 0;
}
std::optional<platform::Dictionary> Facts::machineAttributes() const {
    std::lock_guard lock(m_);
    return attributes_;
}
std::optional<std::string> Facts::serialNumber() const {
    std::lock_guard lock(m_);
    return serial_;
}
std::string Facts::userName() const {
    std::lock_guard lock(m_);
    return user_;
}
uint32_t Facts::userID() const {
    std::lock_guard lock(m_);
    return uid_;
}
uint32_t Facts::groupID() const {
    std::lock_guard lock(m_);
    return gid_;
}

void Facts::setSystemVersion(platform::SystemVersion v) {
    std::lock_guard lock(m_);
    version_ = v;
}
void Facts::setAppKitVersionNumber(double v) {
    std::lock_guard lock(m_);
    appKit_ = v;
}
void Facts::setModelIdentifier(std::string model) {
    std::lock_guard lock(m_);
    model_ = std::move(model);
}
void Facts::setModelIdentifierStatus(int status) {
    std::lock_guard lock(m_);
    modelStatus_ = status;
}
void Facts::setMachineAttributes(std::optional<platform::Dictionary> list) {
    std::lock_guard lock(m_);
    attributes_ = std::move(list);
}
void Facts::setSerialNumber(std::optional<std::string> serial) {
    std::function<void(const std::optional<std::string>&)> observer;
    {
        std::lock_guard lock(m_);
        serial_ = serial;
        // The observer is copied under the lock and called after it, also when the new serial
        // equals the old one.
        observer = serialObserver_;
    }
    if (observer) observer(serial);
}
// There is room for one observer: a new one replaces the last, and it is not told the current
// serial.
void Facts::observeSerialNumber(std::function<void(const std::optional<std::string>&)> observer) {
    std::lock_guard lock(m_);
    serialObserver_ = std::move(observer);
}
// Until this is called the ids are those of the real process, read in the constructor.
void Facts::setUser(std::string name, uint32_t uid, uint32_t gid) {
    std::lock_guard lock(m_);
    user_ = std::move(name);
    uid_ = uid;
    gid_ = gid;
}

// ---- Workspace

std::vector<platform::RunningApplication> Workspace::runningApplications() const {
    std::lock_guard lock(m_);
    std::vector<platform::RunningApplication> out;
    out.reserve(apps_.size());
    for (const auto& e : apps_) out.push_back(e.app);
    return out;
}

// None is returned when frontmost_ is 0 or names a pid that is not in the list.
std::optional<platform::RunningApplication> Workspace::frontmostApplication() const {
    std::lock_guard lock(m_);
    for (const auto& e : apps_)
        if (e.app.pid == frontmost_) return e.app;
    return std::nullopt;
}

bool Workspace::terminate(pid_t pid) {
    bool changed = false;
    {
        std::lock_guard lock(m_);
        auto it = std::find_if(apps_.begin(), apps_.end(), [&](const Entry& e) { return e.app.pid == pid; });
        if (it == apps_.end()) return false;
        // Refused requests count too, but those for an unknown pid do not.
        int n = ++requests_[pid];
        if (!it->accepts) return false;
        // With quitAfter 3 the first two requests return true and leave the application running,
        // and the third removes it. With 0 it accepts each request and never quits.
        if (it->quitAfter > 0 && n >= it->quitAfter) {
            if (frontmost_ == pid) changed = frontLocked(0);
            apps_.erase(it);
        }
    }
    tellFrontmost(changed);
    return true;
}

bool Workspace::activate(pid_t pid, unsigned options) {
    bool changed = false;
    {
        std::lock_guard lock(m_);
        // Recorded before the check, so an attempt on a pid that is not running is seen as well.
        activations_.push_back({pid, options});
        if (std::none_of(apps_.begin(), apps_.end(), [&](const Entry& e) { return e.app.pid == pid; })) return false;
        changed = frontLocked(pid);
    }
    tellFrontmost(changed);
    return true;
}

bool Workspace::openURL(const platform::Url& url) {
    std::lock_guard lock(m_);
    opened_.push_back(url);
    return true;
}

int Workspace::sendReopenApplication(pid_t pid) {
    std::lock_guard lock(m_);
    reopens_.push_back(pid);
    // The request is recorded either way; -600 is the result when no running application has the
    // pid.
    return std::any_of(apps_.begin(), apps_.end(), [&](const Entry& e) { return e.app.pid == pid; }) ? 0 : -600;
}

std::vector<Workspace::Activation> Workspace::activations() const {
    std::lock_guard lock(m_);
    return activations_;
}

std::vector<platform::Url> Workspace::opened() const {
    std::lock_guard lock(m_);
    return opened_;
}

std::vector<pid_t> Workspace::reopenRequests() const {
    std::lock_guard lock(m_);
    return reopens_;
}

pid_t Workspace::launch(platform::RunningApplication app) {
    std::lock_guard lock(m_);
    // A bundled application's program is the bundle's, unless the test says otherwise.
    if (app.executablePath.empty() && !app.bundlePath.empty())
        if (auto bundle = platform::Bundle::open(app.bundlePath))
            app.executablePath = bundle->executablePath().value_or(std::filesystem::path());
    // A pid given by the caller pushes nextPid_ past it, so numbers handed out later do not
    // collide: after a launch with pid 500 the next is at least 501.
    if (app.pid == 0)
        app.pid = nextPid_++;
    else
        nextPid_ = std::max(nextPid_, app.pid + 1);
    // Read before app is moved into the list.
    pid_t pid = app.pid;
    apps_.push_back({std::move(app), true, 1});
    return pid;
}

pid_t Workspace::launch(std::string bundleIdentifier, std::string name, bool regular) {
    platform::RunningApplication app;
    app.bundleIdentifier = std::move(bundleIdentifier);
    app.localizedName = std::move(name);
    app.regular = regular;
    return launch(std::move(app));
}

// Removes the application whatever its terminate behaviour is, and adds nothing to the request
// count.
void Workspace::quit(pid_t pid) {
    bool changed = false;
    {
        std::lock_guard lock(m_);
        std::erase_if(apps_, [&](const Entry& e) { return e.app.pid == pid; });
        if (frontmost_ == pid) changed = frontLocked(0);
    }
    tellFrontmost(changed);
}

// Unlike activate, this neither checks that the pid is running nor records an activation.
void Workspace::setFrontmost(pid_t pid) {
    bool changed = false;
    {
        std::lock_guard lock(m_);
        changed = frontLocked(pid);
    }
    tellFrontmost(changed);
}

void Workspace::observeFrontmost(std::function<void(pid_t)> observer) {
    std::lock_guard lock(m_);
    frontObserver_ = std::move(observer);
}

// The caller must hold m_. The result says whether the front changed, and is passed to
// tellFrontmost once the lock is released.
bool Workspace::frontLocked(pid_t pid) {
    if (frontmost_ == pid) return false;
    frontmost_ = pid;
    return true;
}

// Must be called without m_, which it takes itself. The pid is read again here, so the observer
// gets the front at this moment; 0 means that no application is in front.
void Workspace::tellFrontmost(bool changed) {
    if (!changed) return;
    std::function<void(pid_t)> observer;
    pid_t pid = 0;
    {
        std::lock_guard lock(m_);
        observer = frontObserver_;
        pid = frontmost_;
    }
    if (observer) observer(pid);
}

void Workspace::setTerminateBehaviour(pid_t pid, bool accepts, int quitAfterRequests) {
    std::lock_guard lock(m_);
    for (auto& e : apps_)
        if (e.app.pid == pid) {
            e.accepts = accepts;
            e.quitAfter = quitAfterRequests;
        }
}

// Counts are kept by pid apart from the list, so they can still be read after the application has
// quit.
int Workspace::terminateRequests(pid_t pid) const {
    std::lock_guard lock(m_);
    auto it = requests_.find(pid);
    return it == requests_.end() ? 0 : it->second;
}

// ---- System

System::System()
    : alerts_(std::make_unique<Alerts>()),
      process_(std::make_unique<ProcessControl>()),
      facts_(std::make_unique<Facts>()),
      workspace_(std::make_unique<Workspace>()) {}

System::~System() = default;

// The pointers stay owned by this System, so p must not use them after it is destroyed.
void System::fill(platform::Platform& p) {
    p.alerts = alerts_.get();
    p.process = process_.get();
    p.facts = facts_.get();
    p.workspace = workspace_.get();
}

}  // namespace sim
