#pragma once
// The system part of the production platform: what a deliverable's main puts
// into the slots alerts, process, facts, workspace and adminRights.

#include <memory>

#include "platform/system/admin_rights.h"
#include "platform/system/alerts.h"
#include "platform/system/facts.h"
#include "platform/system/process.h"
#include "platform/workspace/workspace.h"

namespace platform {

struct Platform;

struct HostSystem {
    std::unique_ptr<Alerts> alerts;
    std::unique_ptr<ProcessControl> process;
    std::unique_ptr<SystemFacts> facts;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<AdminRights> adminRights;

    // Points the five slots at these implementations; the HostSystem must
    // outlive the installed platform.
    void fill(Platform& p) const;
};

// Alerts on stderr (the pane replaces them with its own), the real process,
// the Linux machine's facts, the Linux workspace and polkit's rights. The
// handler, if any, is the deliverable's orderly shut-down, run when
// termination is requested.
HostSystem makeHostSystem(void (*terminateHandler)() = nullptr);

}  // namespace platform
