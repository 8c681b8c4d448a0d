/*
 * Holds one process-wide set of pointers to the facility implementations and hands each out as a
 * reference. install() fills the set, the accessors read it through require(), and uninstall()
 * clears it. Nothing here locks, so installing and uninstalling must not overlap with use from
 * other threads.
 */
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// Starts with null slots, so an accessor called before install() ends the process.
Platform g_platform;

// The reference is to the implementation, not to the slot: one kept across a later install() still
// leads to the earlier object.
template <class T>
T& require(T* slot, const char* name) {
    if (!slot) {
        std::fprintf(stderr, "platform: no %s is installed in this process\n", name);
        std::abort();
    }
    return *slot;
}

}  // namespace

// Overwrites the whole set, so a slot left null in p becomes empty even if it was filled before.
// To change one slot, copy installed(), alter the copy and install that.
void install(const Platform& p) { g_platform = p; }
void uninstall() { g_platform = Platform{}; }
// Refers to the live set, so a later install() shows through it; take a copy to restore the slots
// afterwards.
const Platform& installed() { return g_platform; }

Clock& clock() { return require(g_platform.clock, "Clock"); }
RunLoop& mainLoop() { return require(g_platform.mainLoop, "main RunLoop"); }
Queues& queues() { return require(g_platform.queues, "Queues"); }
NotificationCenter& notifications() { return require(g_platform.notifications, "NotificationCenter"); }
DistributedCenter& distributed() { return require(g_platform.distributed, "DistributedCenter"); }
Alerts& alerts() { return require(g_platform.alerts, "Alerts"); }
ProcessControl& process() { return require(g_platform.process, "ProcessControl"); }
SystemFacts& facts() { return require(g_platform.facts, "SystemFacts"); }
Workspace& workspace() { return require(g_platform.workspace, "Workspace"); }
Registry& registry() { return require(g_platform.registry, "Registry"); }
EventSystem& eventSystem() { return require(g_platform.eventSystem, "EventSystem"); }
HidSystem& hidSystem() { return require(g_platform.hidSystem, "HidSystem"); }
KeyboardLayouts& keyboard() { return require(g_platform.keyboard, "KeyboardLayouts"); }
EventStream& events() { return require(g_platform.events, "EventStream"); }
WindowList& windows() { return require(g_platform.windows, "WindowList"); }
Cursor& cursor() { return require(g_platform.cursor, "Cursor"); }
Overlay& overlay() { return require(g_platform.overlay, "Overlay"); }
SymbolicHotKeys& hotKeys() { return require(g_platform.hotKeys, "SymbolicHotKeys"); }
UserSession& userSession() { return require(g_platform.userSession, "UserSession"); }
Accessibility& accessibility() { return require(g_platform.accessibility, "Accessibility"); }
Screens& screens() { return require(g_platform.screens, "Screens"); }
Http& http() { return require(g_platform.http, "Http"); }
AdminRights& adminRights() { return require(g_platform.adminRights, "AdminRights"); }
Programs& programs() { return require(g_platform.programs, "Programs"); }

}  // namespace platform
