/*
 * Makes the host's services and lends them to a Platform as raw pointers. Ownership stays in
 * HostSystem, and moving that keeps the pointers valid because the objects stay put.
 */
#include "platform/system/host.h"

#include "platform/platform.h"

namespace platform {

void HostSystem::fill(Platform& p) const {
    p.alerts = alerts.get();
    p.process = process.get();
    p.facts = facts.get();
    p.workspace = workspace.get();
    p.adminRights = adminRights.get();
}

HostSystem makeHostSystem(void (*terminateHandler)()) {
    HostSystem s;
    s.alerts = makeStderrAlerts();
    s.process = makeProcessControl(terminateHandler);
    s.facts = makeHostFacts();
    s.workspace = makeHostWorkspace();
    s.adminRights = makePkexecAdminRights();
    return s;
}

}  // namespace platform
