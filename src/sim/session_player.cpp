/*
 * Turns the steps of a parsed session into timed calls on the simulated devices, the window server
 * and the user session. setUp has to run before start, since it fills the maps by name that the
 * steps read. start arms a timer for each step, and run carries the step out when its timer fires.
 * Input steps end in sendReport, which needs the full set of held buttons each time, so that set
 * is kept by device between steps.
 */
#include "sim/session_player.h"

#include "platform/runtime/run_loop.h"
#include "sim/event_stream.h"
#include "sim/system.h"
#include "sim/user_session.h"
#include "sim/window_server.h"

namespace sim {

SessionPlayer::SessionPlayer(SessionFile file, Devices& devices, WindowServer& windowServer, Workspace& workspace,
                             platform::RunLoop& loop)
    : file_(std::move(file)), devices_(devices), windowServer_(windowServer), workspace_(workspace), loop_(loop) {}

SessionPlayer::~SessionPlayer() { *alive_ = false; }

void SessionPlayer::setUp(const std::function<void()>& whilePlugged) {
    for (const SessionApp& app : file_.apps) {
        platform::RunningApplication running;
        running.bundleIdentifier = app.bundleID;
        running.bundlePath = app.path;
        running.localizedName = std::filesystem::path(app.path).stem().string();
        running.regular = app.regular;
        pids_[app.name] = workspace_.launch(running);
    }
    if (!file_.front.empty()) workspace_.setFrontmost(pids_.at(file_.front));
    for (const SessionDevice& device : file_.devices) plug(device);
    if (whilePlugged) whilePlugged();
    for (const SessionDevice& device : file_.devices) {
        if (!device.pluggedAtStart) {
            plugged_.at(device.name).unplug();
            present_[device.name] = false;
        }
    }
}

void SessionPlayer::plug(const SessionDevice& device) {
    PlugOptions options;
    options.vendorID = device.vendorID;
    options.productID = device.productID;
    // An unplugged device keeps its entry in plugged_, so the identity of its last plugging is
    // found here and replaces the file's IDs, which may be 0.
    if (auto it = plugged_.find(device.name); it != plugged_.end()) {
        // Back in the same port: the same device to the system.
        options.vendorID = it->second.vendorID;
        options.productID = it->second.productID;
        options.locationID = it->second.locationID;
    }
    PluggedDevice p;
    switch (device.kind) {
        // Only the USB mouse takes the file's button count; the other two kinds are plugged
        // without it.
        case SessionDevice::Kind::UsbMouse: p = plugUsbMouse(devices_, device.buttons, options); break;
        case SessionDevice::Kind::BluetoothMouse: p = plugBluetoothMouse(devices_, options); break;
        case SessionDevice::Kind::Trackball: p = plugTrackball(devices_, options); break;
    }
    plugged_[device.name] = p;
    inputs_[device.name] = std::make_unique<PointerInput>(windowServer_.stream(), windowServer_.cursor());
    present_[device.name] = true;
    buttons_[device.name] = 0;
}

double SessionPlayer::duration() const { return file_.steps.empty() ? 0 : file_.steps.back().time; }

void SessionPlayer::start(std::function<void()> finished) {
    for (const SessionStep& step : file_.steps)
        loop_.addTimerAfter(step.time, [this, alive = alive_, step] {
            // alive is its own copy of the shared flag, so it can be read after the player is
            // gone; this may be touched only when it is true.
            if (*alive) run(step);
        });
    // Armed after the steps, so at the last step's time it runs after them.
    loop_.addTimerAfter(duration(), [alive = alive_, finished = std::move(finished)] {
        if (*alive && finished) finished();
    });
}

void SessionPlayer::sendReport(const std::string& device, const PointerReport& report) {
    // A device that is not plugged sends nothing, as a cable that is out.
    if (!present_[device]) return;
    // A name never plugged has already returned, because present_[device] gives false for it, so
    // at() finds both entries.
    inputs_.at(device)->after(0, plugged_.at(device), report);
}

void SessionPlayer::run(const SessionStep& step) {
    using K = SessionStep::Kind;
    UserSession& session = windowServer_.userSession();
    uint32_t& held = buttons_[step.target];
    // Button 1 is bit 0, so button 4 gives 1 << 3 = 8; a step without a button gives 0 rather than
    // a negative shift.
    const uint32_t bit = step.button > 0 ? uint32_t{1} << (step.button - 1) : 0;
    switch (step.kind) {
        case K::Press:
            // With button 1 down, pressing 4 reports 1 | 8 = 9, and releasing 1 then reports 8. A
            // press on an unplugged device is noted but not sent, and plug clears it.
            held |= bit;
            sendReport(step.target, {.buttons = held});
            break;
        case K::Release:
            held &= ~bit;
            sendReport(step.target, {.buttons = held});
            break;
        case K::Move: sendReport(step.target, {.buttons = held, .dx = step.dx, .dy = step.dy}); break;
        case K::Wheel: sendReport(step.target, {.buttons = held, .wheel = step.dy}); break;
        // A tilt is a pan of -1 or 1, so it shares the horizontal wheel's path.
        case K::HWheel:
        case K::Tilt: sendReport(step.target, {.buttons = held, .pan = step.dx}); break;
        case K::Modifiers: windowServer_.stream().setKeyboardFlags(step.flags); break;
        case K::Front: session.activate(pids_.at(step.target)); break;
        case K::Lock: session.lockScreen(); break;
        case K::Unlock: session.unlockScreen(); break;
        case K::Sleep: session.sleep(); break;
        case K::Wake: session.wake(); break;
        case K::Logout: session.resignActive(); break;
        case K::Login: session.becomeActive(); break;
        case K::Plug:
            if (!present_[step.target]) plug(*file_.device(step.target));
            break;
        case K::Unplug:
            if (present_[step.target]) {
                plugged_.at(step.target).unplug();
                present_[step.target] = false;
                held = 0;
            }
            break;
        // An end step does nothing itself; its time sets duration() and so the moment finished is
        // called.
        case K::End: break;
    }
}

// The pointer stays valid when other devices are plugged; plugging this one again overwrites the
// record it points to.
const PluggedDevice* SessionPlayer::device(const std::string& name) const {
    auto it = plugged_.find(name);
    return it == plugged_.end() ? nullptr : &it->second;
}

bool SessionPlayer::plugged(const std::string& name) const {
    auto it = present_.find(name);
    return it != present_.end() && it->second;
}

std::optional<pid_t> SessionPlayer::pid(const std::string& app) const {
    auto it = pids_.find(app);
    if (it == pids_.end()) return std::nullopt;
    return it->second;
}

std::string SessionPlayer::appName(pid_t pid) const {
    for (const auto& [name, p] : pids_)
        if (p == pid) return name;
    return "none";
}

}  // namespace sim
