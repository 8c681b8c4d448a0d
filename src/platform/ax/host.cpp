/*
 * Hands out a pair of heap-allocated stubs, one refusing accessibility reads and one listing no
 * screens, and lends them to the platform table as plain pointers.
 */
#include "platform/ax/host.h"

#include "platform/platform.h"

namespace platform {
namespace {

class UnavailableAccessibility final : public Accessibility {
public:
    bool apiEnabled() override { return false; }
    std::optional<bool> isProcessTrustedWithOptions(bool) override { return std::nullopt; }
    AXUIElement systemWide() override { return AXUIElement{1}; }
    // The offset keeps application handles clear of 0, the empty handle, and 1, the system-wide
    // one: pid 0 gives 2.
    AXUIElement createApplication(pid_t pid) override { return AXUIElement{uint64_t(uint32_t(pid)) + 2}; }
    AXError copyAttributeValue(AXUIElement, std::string_view, AXValue*) override { return kAXErrorAPIDisabled; }
    AXError copyElementAtPosition(AXUIElement, double, double, AXUIElement*) override { return kAXErrorAPIDisabled; }
};

class NoScreens final : public Screens {
public:
    std::vector<Rect> screenFrames() override { return {}; }
};

}  // namespace

void HostAccessibility::fill(Platform& p) const {
    // Ownership stays here; moving the struct leaves these pointers valid, since the objects are
    // on the heap.
    p.accessibility = accessibility.get();
    p.screens = screens.get();
}

HostAccessibility makeHostAccessibility() {
    HostAccessibility h;
    h.accessibility = std::make_unique<UnavailableAccessibility>();
    h.screens = std::make_unique<NoScreens>();
    return h;
}

}  // namespace platform
