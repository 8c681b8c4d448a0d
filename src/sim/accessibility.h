#pragma once
// The simulated session's accessibility: the elements of the session's
// windows (sim::WindowList holds them, with the applications' controls and
// the Dock), read by attribute, plus the screens and the process's trust.
// A test builds windows through session.windowServer().windows() and sets
// trust and screens here.
//
// A new session has one screen of 1440 × 900 points and a trusted process.

#include <sys/types.h>

#include <mutex>
#include <vector>

#include "platform/ax/accessibility.h"
#include "platform/ax/screens.h"

namespace platform {
struct Platform;
}

namespace sim {

class WindowList;

class Accessibility final : public platform::Accessibility, public platform::Screens {
public:
    explicit Accessibility(WindowList& windows);
    void fill(platform::Platform& p);

    // --- trust
    void setTrusted(bool trusted);
    // Without the check, isProcessTrustedWithOptions answers none.
    void setTrustCheckAvailable(bool available);
    // How often the system asked the user to grant access.
    int prompts() const;

    // --- screens (frames with their origin at the main screen's bottom left)
    void setScreens(std::vector<platform::Rect> frames);

    // platform::Accessibility
    bool apiEnabled() override;
    std::optional<bool> isProcessTrustedWithOptions(bool prompt) override;
    platform::AXUIElement systemWide() override;
    platform::AXUIElement createApplication(pid_t pid) override;
    platform::AXError copyAttributeValue(platform::AXUIElement element, std::string_view attribute,
                                         platform::AXValue* value) override;
    platform::AXError copyElementAtPosition(platform::AXUIElement application, double x, double y,
                                            platform::AXUIElement* element) override;

    // platform::Screens
    std::vector<platform::Rect> screenFrames() override;

private:
    bool trusted() const;

    WindowList& windows_;
    mutable std::mutex m_;
    std::vector<platform::Rect> screens_;
    bool trusted_ = true;
    bool trustCheck_ = true;
    int prompts_ = 0;
};

}  // namespace sim
