#pragma once
// The simulated session's windows: the one place that holds every running
// application's windows, with their layer, bounds, title, on-screen state and
// the controls inside them, stacked front to back. The window server's list
// (platform::WindowList, here) and the accessibility elements
// (sim::Accessibility) are two views of it, so a test builds a window once:
//
//   auto& ws = session.system().workspace();
//   auto& windows = session.windowServer().windows();
//   const pid_t editor = ws.launch("com.example.TextEdit", "TextEdit");
//   auto doc = windows.add(editor, {"Untitled", {{100, 100}, {600, 400}}});
//   auto dlg = windows.add(editor, {"Save", {{200, 150}, {400, 200}}, platform::kAXDialogSubrole, false});
//   auto save = windows.addButton(dlg.window, "Save", {{480, 300}, {80, 24}});
//   windows.setAttribute(dlg.window, platform::kAXDefaultButtonAttribute, save);
//   windows.focus(dlg.window);
//
// Applications are the workspace's running ones: an application's element
// carries its localised name, and when it quits it and everything in it
// become invalid (reads answer kAXErrorInvalidUIElement) and its windows
// leave the list. The workspace's frontmost application is the focused one:
// focusing or raising a window makes its application frontmost, and a change
// of the frontmost application focuses and raises that application's front
// window.
//
// A new window lies on top of every other. Every element answers its role,
// title, position, size, parent and children; buttons answer "AXEnabled"
// (YES until set otherwise), windows "AXMinimized", applications "AXHidden"
// and their focused window, the system-wide element the focused
// application. Any attribute can be set to a value or to a failure, which
// takes the place of what the model would answer. A minimised window, or one
// of a hidden application, is off screen.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ax/accessibility.h"
#include "platform/events/window_list.h"
#include "platform/workspace/workspace.h"

namespace sim {

class Workspace;

struct NewWindow {
    std::string title{};  // the list gives no name for an empty one
    platform::Rect bounds{};
    std::string subrole = platform::kAXStandardWindowSubrole;
    // Close, minimise, zoom and full-screen buttons on the title bar and the
    // grow area at the bottom right, published under the window's
    // attributes for them.
    bool controls = true;
    int32_t layer = 0;
    double alpha = 1.0;
    bool onScreen = true;         // false: minimised
    bool desktopElement = false;  // the desktop picture, its icons
};

// A window and its controls (empty handles when it has none).
struct AXWindow {
    platform::AXUIElement window;
    platform::AXUIElement close;
    platform::AXUIElement minimize;
    platform::AXUIElement zoom;
    platform::AXUIElement fullScreen;
    platform::AXUIElement grow;
    uint32_t number = 0;  // in the window server's list
};

class WindowList final : public platform::WindowList {
public:
    // Where the controls sit in a window's bounds.
    static platform::Rect closeButtonFrame(const platform::Rect& window);
    static platform::Rect minimizeButtonFrame(const platform::Rect& window);
    static platform::Rect zoomButtonFrame(const platform::Rect& window);
    static platform::Rect fullScreenButtonFrame(const platform::Rect& window);
    static platform::Rect growAreaFrame(const platform::Rect& window);

    explicit WindowList(Workspace& workspace);
    ~WindowList() override;
    WindowList(const WindowList&) = delete;
    WindowList& operator=(const WindowList&) = delete;

    // platform::WindowList
    std::optional<std::vector<platform::WindowInfo>> windows(uint32_t options) override;

    // --- test side. Each throws std::invalid_argument for an element that
    // is not of this model or not of the kind it needs.
    // The element of a running application.
    platform::AXUIElement application(pid_t pid);
    // A new window of the running application, on top of every other.
    AXWindow add(pid_t owner, const NewWindow& shape);
    // A child of a window or another element, after its siblings; its frame
    // is in global coordinates.
    platform::AXUIElement addElement(platform::AXUIElement parent, std::string role, platform::Rect frame,
                                     std::string title = {}, std::string subrole = {});
    platform::AXUIElement addButton(platform::AXUIElement parent, std::string title, platform::Rect frame);
    // Gives the running Dock one list of the frame as its application's
    // only child; answers the application's element.
    platform::AXUIElement addDock(pid_t dock, platform::Rect frame);

    // Publishes the attribute with that value, or makes reading it fail.
    void setAttribute(platform::AXUIElement element, const std::string& attribute, platform::AXValue value);
    void setAttributeError(platform::AXUIElement element, const std::string& attribute, platform::AXError error);
    // Back to what the model answers.
    void clearAttribute(platform::AXUIElement element, const std::string& attribute);

    // The window goes on top of every other, becomes its application's
    // focused window, and its application becomes frontmost.
    void focus(platform::AXUIElement window);
    // The window and everything in it become invalid; its application has
    // no focused window when it was that one.
    void close(platform::AXUIElement window);
    void setMinimized(platform::AXUIElement window, bool minimized);
    void setHidden(pid_t pid, bool hidden);
    // The window server gives no list while set.
    void setUnavailable(bool unavailable);

    // --- for the accessibility view, under its trust checks
    platform::AXUIElement systemWide() const;
    // A handle even for a process that runs no application.
    platform::AXUIElement applicationHandle(pid_t pid);
    platform::AXError read(platform::AXUIElement element, std::string_view attribute, platform::AXValue* value);
    platform::AXError elementAt(platform::AXUIElement application, const platform::Point& p,
                                platform::AXUIElement* element);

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
        uint64_t focusedWindow = 0;   // of an application
        bool minimized = false;       // of a window
        bool hidden = false;          // of an application
        int32_t layer = 0;            // of a window
        double alpha = 1.0;           // of a window
        bool desktopElement = false;  // of a window
        std::map<std::string, platform::AXValue, std::less<>> values;
        std::map<std::string, platform::AXError, std::less<>> errors;
    };
    using Running = std::vector<platform::RunningApplication>;

    // What the workspace says, asked before the lock: it has its own.
    Running running() const;
    pid_t frontmost() const;
    // Ends the applications that no longer run; answers the element of the
    // running one with that pid (0 when it does not run), made at first ask.
    void syncLocked(const Running& running);
    uint64_t appLocked(pid_t pid, const Running& running);
    uint64_t addNodeLocked(Node node);
    Node& nodeLocked(platform::AXUIElement element);  // a node this model made, or it throws
    Node& openWindowLocked(platform::AXUIElement window);
    void invalidateLocked(uint64_t id);
    void raiseLocked(uint64_t window);
    void frontmostChanged(pid_t pid);
    platform::AXError readLocked(const Node& node, std::string_view attribute, platform::AXValue* value,
                                 uint64_t focusedApp) const;
    uint64_t hitLocked(uint64_t id, const platform::Point& p) const;

    Workspace& workspace_;
    mutable std::mutex m_;
    std::map<uint64_t, Node> nodes_;
    std::map<pid_t, uint64_t> apps_;
    std::vector<uint64_t> stack_;  // windows, bottom to top
    uint64_t nextId_ = 2;
    bool unavailable_ = false;
};

}  // namespace sim
