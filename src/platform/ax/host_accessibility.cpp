/*
 * Makes the accessibility and screen stubs separately, each owned by the caller; neither holds
 * state, so calls need no order or locking.
 */
#include "platform/ax/accessibility.h"
#include "platform/ax/screens.h"

namespace platform {
namespace {

class UnavailableAccessibility final : public Accessibility {
public:
    bool apiEnabled() override { return false; }
    std::optional<bool> isProcessTrustedWithOptions(bool) override { return std::nullopt; }
    AXUIElement systemWide() override { return AXUIElement{1}; }
    // Going through uint32_t before widening stops a negative pid from wrapping onto the reserved
    // ids 0 and 1: -1 becomes 4294967295, then 4294967297.
    AXUIElement createApplication(pid_t pid) override { return AXUIElement{uint64_t(uint32_t(pid)) + 2}; }
    // The output value is left untouched, as for any failed read.
    AXError copyAttributeValue(AXUIElement, std::string_view, AXValue*) override { return kAXErrorAPIDisabled; }
    AXError copyElementAtPosition(AXUIElement, double, double, AXUIElement*) override {
        return kAXErrorAPIDisabled;
    }
};

class NoScreens final : public Screens {
public:
    std::vector<Rect> screenFrames() override { return {}; }
};

}  // namespace

std::unique_ptr<Accessibility> makeHostAccessibility() { return std::make_unique<UnavailableAccessibility>(); }
std::unique_ptr<Screens> makeHostScreens() { return std::make_unique<NoScreens>(); }

}  // namespace platform
