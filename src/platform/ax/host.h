#pragma once
// The accessibility part of the production platform on Linux: the session
// has no accessibility service this API can stand on and no global
// coordinates that match its ones, so the API is disabled, the trust check
// is missing, every read answers kAXErrorAPIDisabled, and there is no screen
// to place a control on. The agent then never starts automatic snapping and
// its snapping action does nothing.

#include <memory>

#include "platform/ax/accessibility.h"
#include "platform/ax/screens.h"

namespace platform {

struct Platform;

struct HostAccessibility {
    std::unique_ptr<Accessibility> accessibility;
    std::unique_ptr<Screens> screens;

    // Points the two slots at these implementations; the HostAccessibility
    // must outlive the installed platform.
    void fill(Platform& p) const;
};

HostAccessibility makeHostAccessibility();

}  // namespace platform
