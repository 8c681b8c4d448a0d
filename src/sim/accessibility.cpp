/*
 * Answers accessibility and screen queries for a simulated session. Trust, the prompt count and
 * the screen frames are held here under one mutex, while elements and attributes are looked up in
 * the WindowList. fill puts this object into the Platform as a plain pointer for both interfaces,
 * so it must outlive their use.
 */
#include "sim/accessibility.h"

#include "platform/platform.h"
#include "sim/window_list.h"

using namespace platform;

namespace sim {

Accessibility::Accessibility(WindowList& windows) : windows_(windows), screens_{Rect{{0, 0}, {1440, 900}}} {}

void Accessibility::fill(Platform& p) {
    p.accessibility = this;
    p.screens = this;
}

// --- trust and screens

void Accessibility::setTrusted(bool trusted) {
    std::lock_guard lock(m_);
    trusted_ = trusted;
}

void Accessibility::setTrustCheckAvailable(bool available) {
    std::lock_guard lock(m_);
    trustCheck_ = available;
}

int Accessibility::prompts() const {
    std::lock_guard lock(m_);
    return prompts_;
}

void Accessibility::setScreens(std::vector<Rect> frames) {
    std::lock_guard lock(m_);
    screens_ = std::move(frames);
}

bool Accessibility::trusted() const {
    std::lock_guard lock(m_);
    return trusted_;
}

bool Accessibility::apiEnabled() { return trusted(); }

std::optional<bool> Accessibility::isProcessTrustedWithOptions(bool prompt) {
    std::lock_guard lock(m_);
    if (!trustCheck_) return std::nullopt;
    // Counts the prompt but leaves trust as it is; a test grants access with setTrusted. Nothing
    // is counted when the check is unavailable.
    if (prompt && !trusted_) ++prompts_;
    return trusted_;
}

std::vector<Rect> Accessibility::screenFrames() {
    std::lock_guard lock(m_);
    return screens_;
}

// --- reading the session's windows

AXUIElement Accessibility::systemWide() { return windows_.systemWide(); }

AXUIElement Accessibility::createApplication(pid_t pid) { return windows_.applicationHandle(pid); }

AXError Accessibility::copyAttributeValue(AXUIElement element, std::string_view attribute, AXValue* value) {
    if (!value) return kAXErrorIllegalArgument;
    // trusted() releases the mutex before the window list is called. The null test comes first, so
    // an untrusted caller with no output gets kAXErrorIllegalArgument.
    if (!trusted()) return kAXErrorAPIDisabled;
    return windows_.read(element, attribute, value);
}

AXError Accessibility::copyElementAtPosition(AXUIElement application, double x, double y, AXUIElement* element) {
    if (!element) return kAXErrorIllegalArgument;
    if (!trusted()) return kAXErrorAPIDisabled;
    return windows_.elementAt(application, {x, y}, element);
}

}  // namespace sim
