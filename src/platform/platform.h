#pragma once
// The process-wide platform: the implementations of every facility that
// differs between a real session and the simulated one. Each deliverable's
// main installs the production platform; a test installs a sim::Session.
// Product code reaches these facilities only through the accessors below.
//
// Facilities that behave the same everywhere (files and folders, property
// lists, bundles, user defaults, text) are plain functions in foundation/ and
// need no slot here.

namespace platform {

class Clock;               // runtime/clock.h
class RunLoop;             // runtime/run_loop.h
class Queues;              // runtime/queues.h
class NotificationCenter;  // runtime/notifications.h
class DistributedCenter;   // runtime/distributed.h
class Alerts;              // system/alerts.h
class ProcessControl;      // system/process.h
class SystemFacts;         // system/facts.h
class Workspace;           // workspace/workspace.h
class Registry;            // hid/registry.h
class EventSystem;         // hid/event_system.h
class HidSystem;           // hid/hid_system.h
class KeyboardLayouts;     // keyboard/keyboard_layouts.h
class EventStream;         // events/event_stream.h
class WindowList;          // events/window_list.h
class Cursor;              // events/cursor.h
class Overlay;             // events/overlay.h
class SymbolicHotKeys;     // events/hot_keys.h
class UserSession;         // workspace/session.h
class Accessibility;       // ax/accessibility.h
class Screens;             // ax/screens.h
class Http;                // net/http.h
class AdminRights;         // system/admin_rights.h
class Programs;            // system/programs.h

// Non-owning: whoever installs the platform owns the implementations and
// keeps them alive until it uninstalls.
struct Platform {
    Clock* clock = nullptr;
    RunLoop* mainLoop = nullptr;
    Queues* queues = nullptr;
    NotificationCenter* notifications = nullptr;
    DistributedCenter* distributed = nullptr;
    Alerts* alerts = nullptr;
    ProcessControl* process = nullptr;
    SystemFacts* facts = nullptr;
    Workspace* workspace = nullptr;
    Registry* registry = nullptr;
    EventSystem* eventSystem = nullptr;
    HidSystem* hidSystem = nullptr;
    KeyboardLayouts* keyboard = nullptr;
    EventStream* events = nullptr;
    WindowList* windows = nullptr;
    Cursor* cursor = nullptr;
    Overlay* overlay = nullptr;
    SymbolicHotKeys* hotKeys = nullptr;
    UserSession* userSession = nullptr;
    Accessibility* accessibility = nullptr;
    Screens* screens = nullptr;
    Http* http = nullptr;
    AdminRights* adminRights = nullptr;
    Programs* programs = nullptr;
};

// Replaces the installed platform (a copy of the slots is kept).
void install(const Platform& p);
// Empties every slot.
void uninstall();
// The installed slots, for an installer that wants to change one of them.
const Platform& installed();

// Each accessor ends the process with a message naming the facility when its
// slot is empty: that is a set-up fault, not a run-time condition.
Clock& clock();
RunLoop& mainLoop();
Queues& queues();
NotificationCenter& notifications();
DistributedCenter& distributed();
Alerts& alerts();
ProcessControl& process();
SystemFacts& facts();
Workspace& workspace();
Registry& registry();
EventSystem& eventSystem();
HidSystem& hidSystem();
KeyboardLayouts& keyboard();
EventStream& events();
WindowList& windows();
Cursor& cursor();
Overlay& overlay();
SymbolicHotKeys& hotKeys();
UserSession& userSession();
Accessibility& accessibility();
Screens& screens();
Http& http();
AdminRights& adminRights();
Programs& programs();

}  // namespace platform
