#pragma once
// The simulated session's accessibility world: applications with windows,
// the controls inside them and the Dock, each an element with a role, a
// frame in global coordinates and attributes, plus the screens and the
// process's trust. A test builds the world and says which window is focused:
//
//   auto app = ax.addApplication(pid, "TextEdit");
//   auto doc = ax.addWindow(app, {"Untitled", {{100, 100}, {600, 400}}});
//   auto dlg = ax.addWindow(app, {"Save", {{200, 150}, {400, 200}}, platform::kAXDialogSubrole, false});
//   auto save = ax.addButton(dlg.window, "Save", {{480, 300}, {80, 24}});
//   ax.setAttribute(dlg.window, platform::kAXDefaultButtonAttribute, save);
//   ax.focus(dlg.window);
//
// Windows lie one above the other in the order they were added (the last on
// top) until one is focused or raised. Every element answers its role,
// title, position, size, parent and children; buttons answer "AXEnabled"
// (YES until set otherwise), windows "AXMinimized", applications "AXHidden"
// and their focused window, the system-wide element the focused
// application. An element whose window was closed, or whose application was
// removed, answers kAXErrorInvalidUIElement. Any attribute can be set to a
// value or to a failure, which takes the place of what the world would
// answer.
//
// A new session has one screen of 1440 × 900 points and a trusted process.

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ax/accessibility.h"
#include "platform/ax/screens.h"

namespace platform {
struct Platform;
}

namespace sim {

struct AXWindowSpec {
    std::string title;
    platform::Rect frame;
    std::string subrole = platform::kAXStandardWindowSubrole;
    // Close, minimise, zoom and full-screen buttons on the title bar and the
    // grow area at the bottom right, published under the window's
    // attributes for them.
    bool controls = true;
};

// A window and its controls (empty handles when it has none).
struct AXWindow {
    platform::AXUIElement window;
    platform::AXUIElement close;
    platform::AXUIElement minimize;
    platform::AXUIElement zoom;
    platform::AXUIElement fullScreen;
    platform::AXUIElement grow;
};

class Accessibility final : public platform::Accessibility, public platform::Screens {
public:
    // Where the controls sit in a window's frame.
    static platform::Rect closeButtonFrame(const platform::Rect& window);
    static platform::Rect minimizeButtonFrame(const platform::Rect& window);
    static platform::Rect zoomButtonFrame(const platform::Rect& window);
    static platform::Rect fullScreenButtonFrame(const platform::Rect& window);
    static platform::Rect growAreaFrame(const platform::Rect& window);

    Accessibility();
    void fill(platform::Platform& p);

    // --- trust
    void setTrusted(bool trusted);
    // Without the check, isProcessTrustedWithOptions answers none.
    void setTrustCheckAvailable(bool available);
    // How often the system asked the user to grant access.
    int prompts() const;

    // --- screens (frames with their origin at the main screen's bottom left)
    void setScreens(std::vector<platform::Rect> frames);

    // --- the world
    platform::AXUIElement addApplication(pid_t pid, std::string title);
    // Ends the application: it and everything in it become invalid.
    void removeApplication(platform::AXUIElement app);
    // A new window on top of every other, not focused.
    AXWindow addWindow(platform::AXUIElement app, const AXWindowSpec& spec);
    // A child of a window or another element, after its siblings; its frame
    // is in global coordinates.
    platform::AXUIElement addElement(platform::AXUIElement parent, std::string role, platform::Rect frame,
                                     std::string title = {}, std::string subrole = {});
    platform::AXUIElement addButton(platform::AXUIElement parent, std::string title, platform::Rect frame);
    // The Dock's application, with one list of the frame as its only child.
    platform::AXUIElement addDock(pid_t pid, platform::Rect frame);

    // Publishes the attribute with that value, or makes reading it fail.
    void setAttribute(platform::AXUIElement element, const std::string& attribute, platform::AXValue value);
    void setAttributeError(platform::AXUIElement element, const std::string& attribute, platform::AXError error);
    // Back to what the world answers.
    void clearAttribute(platform::AXUIElement element, const std::string& attribute);

    // The window's application becomes the focused one, the window its
    // focused window, on top of every other.
    void focus(platform::AXUIElement window);
    // No application is focused.
    void clearFocus();
    void raise(platform::AXUIElement window);
    // The window and everything in it become invalid; its application has
    // no focused window when it was that one.
    void closeWindow(platform::AXUIElement window);
    void setMinimized(platform::AXUIElement window, bool minimized);
    void setHidden(platform::AXUIElement app, bool hidden);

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
    enum class Kind { SystemWide, Application, Window, Element };
    struct Node {
        Kind kind = Kind::Element;
        bool valid = true;
        pid_t pid = 0;
        std::string role, subrole, title;
        platform::Rect frame;
        uint64_t parent = 0;  // the application of a window
        uint64_t app = 0;
        std::vector<uint64_t> children;
        uint64_t focusedWindow = 0;  // of an application
        bool minimized = false;      // of a window
        bool hidden = false;         // of an application
        std::map<std::string, platform::AXValue, std::less<>> values;
        std::map<std::string, platform::AXError, std::less<>> errors;
    };

    uint64_t addNodeLocked(Node node);
    Node& nodeLocked(platform::AXUIElement element);  // a node this world made, or it throws
    void invalidateLocked(uint64_t id);
    void raiseLocked(uint64_t window);
    platform::AXError readLocked(const Node& node, std::string_view attribute, platform::AXValue* value) const;
    uint64_t hitLocked(uint64_t id, const platform::Point& p) const;

    mutable std::mutex m_;
    std::map<uint64_t, Node> nodes_;
    std::map<pid_t, uint64_t> apps_;
    std::vector<uint64_t> windows_;  // bottom to top
    uint64_t focusedApp_ = 0;
    uint64_t nextId_ = 2;
    std::vector<platform::Rect> screens_;
    bool trusted_ = true;
    bool trustCheck_ = true;
    int prompts_ = 0;
};

}  // namespace sim
