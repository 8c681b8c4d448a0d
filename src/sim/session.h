#pragma once
// The simulated session: one virtual Mac that a test (or the demo) drives.
// Creating a Session installs it as the process's platform; destroying it
// uninstalls it. Each area of the virtual Mac is a part of its own, reached
// through the accessors below, so a test says session.runtime().advance(3.0)
// or session.system().facts() rather than building fakes of its own.

#include <memory>

namespace platform {
class Http;
}

namespace sim {

class Runtime;        // sim/runtime.h: virtual clock, run loop, queues, notifications
class System;         // sim/system.h: alerts, process control, system facts, workspace
class Keyboard;       // sim/keyboard.h: input sources, current layout, keyboard type
class Devices;        // sim/devices.h: I/O registry, HID and USB devices, event system, HID system
class WindowServer;   // sim/window_server.h: event stream, the windows, cursor, hot keys, login session
class Accessibility;  // sim/accessibility.h: the elements of the windows, screens, trust
class AdminRights;    // sim/admin_rights.h: the user's answers to requests for administrator rights
class Programs;       // sim/programs.h: the bundled programs launched in the session

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Runtime& runtime() { return *runtime_; }
    System& system() { return *system_; }
    Keyboard& keyboard() { return *keyboard_; }
    Devices& devices() { return *devices_; }
    WindowServer& windowServer() { return *windowServer_; }
    Accessibility& accessibility() { return *accessibility_; }
    AdminRights& adminRights() { return *adminRights_; }
    Programs& programs() { return *programs_; }

private:
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<System> system_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<Devices> devices_;
    std::unique_ptr<WindowServer> windowServer_;
    std::unique_ptr<Accessibility> accessibility_;
    std::unique_ptr<AdminRights> adminRights_;
    std::unique_ptr<Programs> programs_;
    // Not simulated: requests go to real servers (a test starts its own on 127.0.0.1).
    std::unique_ptr<platform::Http> http_;
};

}  // namespace sim
