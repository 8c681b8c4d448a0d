/*
 * Models a session's windows as a tree of nodes keyed by id, from applications through windows to
 * controls, plus stack_ for the order of windows. windows() lists the stack for the window server,
 * while read and elementAt answer accessibility queries from the same nodes. Calls that depend on
 * running applications fetch a snapshot from the workspace before taking m_, and syncLocked then
 * ends those that quit. Nodes are marked invalid rather than erased, so old handles stay
 * recognisable. Focus goes through the workspace, which reports back to frontmostChanged.
 */
#include "sim/window_list.h"

#include <algorithm>
#include <stdexcept>

#include "sim/system.h"

using namespace platform;

namespace sim {

namespace {

constexpr uint64_t kSystemWide = 1;
// Handles of applications that do not run lie above every element this model
// makes, so they never denote one.
constexpr uint64_t kNoApplication = uint64_t(1) << 40;
constexpr char kSystemWideRole[] = "AXSystemWide";

// dx is measured from the window's left edge. For a window at (100, 100) and 600 wide, the close
// button starts at (107, 103) and the full-screen one at 100 + 600 - 24 = 676, ending 10 short of
// the right edge.
Rect titleBarControl(const Rect& w, double dx) { return {{w.origin.x + dx, w.origin.y + 3}, {14, 16}}; }

// The pointer leads into apps, so it lasts no longer than that vector; null means no entry has the
// pid.
const RunningApplication* find(const std::vector<RunningApplication>& apps, pid_t pid) {
    auto it = std::find_if(apps.begin(), apps.end(), [&](const RunningApplication& a) { return a.pid == pid; });
    return it == apps.end() ? nullptr : &*it;
}

}  // namespace

Rect WindowList::closeButtonFrame(const Rect& w) { return titleBarControl(w, 7); }
Rect WindowList::minimizeButtonFrame(const Rect& w) { return titleBarControl(w, 27); }
Rect WindowList::zoomButtonFrame(const Rect& w) { return titleBarControl(w, 47); }
Rect WindowList::fullScreenButtonFrame(const Rect& w) { return titleBarControl(w, w.size.width - 24); }
Rect WindowList::growAreaFrame(const Rect& w) {
    // Flush with the bottom right corner: bounds at (100, 100) of 600 by 400 give an origin of
    // (685, 485) and an end at (700, 500).
    return {{w.origin.x + w.size.width - 15, w.origin.y + w.size.height - 15}, {15, 15}};
}

WindowList::WindowList(Workspace& workspace) : workspace_(workspace) {
    Node system;
    system.kind = Kind::SystemWide;
    system.role = kSystemWideRole;
    nodes_[kSystemWide] = std::move(system);
    workspace_.observeFrontmost([this](pid_t pid) { frontmostChanged(pid); });
}

WindowList::~WindowList() { workspace_.observeFrontmost(nullptr); }

WindowList::Running WindowList::running() const { return workspace_.runningApplications(); }

pid_t WindowList::frontmost() const {
    const auto front = workspace_.frontmostApplication();
    return front ? front->pid : 0;
}

// --- applications

void WindowList::syncLocked(const Running& running) {
    for (auto it = apps_.begin(); it != apps_.end();) {
        if (find(running, it->first)) {
            ++it;
            continue;
        }
        // Takes the application's windows out of stack_ and marks its nodes before the pid is
        // forgotten. Once the entry is gone, a later launch with the same pid gets a new node, and
        // old handles do not come back to life.
        invalidateLocked(it->second);
        it = apps_.erase(it);
    }
}

uint64_t WindowList::appLocked(pid_t pid, const Running& running) {
    syncLocked(running);
    if (auto it = apps_.find(pid); it != apps_.end()) return it->second;
    const RunningApplication* app = find(running, pid);
    if (!app) return 0;
    Node node;
    node.kind = Kind::Application;
    node.pid = pid;
    node.role = kAXApplicationRole;
    node.title = app->localizedName;
    const uint64_t id = addNodeLocked(std::move(node));
    // The id is known only after the node is added, so the application's reference to itself is
    // filled in here; windows and elements below carry the same id as their app.
    nodes_[id].app = id;
    apps_[pid] = id;
    return id;
}

AXUIElement WindowList::application(pid_t pid) {
    const Running apps = running();
    std::lock_guard lock(m_);
    const uint64_t id = appLocked(pid, apps);
    if (!id) throw std::invalid_argument("sim::WindowList: no such application runs");
    return {id};
}

AXUIElement WindowList::applicationHandle(pid_t pid) {
    const Running apps = running();
    std::lock_guard lock(m_);
    if (const uint64_t id = appLocked(pid, apps)) return {id};
    // The cast turns a negative pid into a large positive number, so the sum cannot fall below
    // kNoApplication; pid 500 gives 1099511627776 + 500. With no node behind it, read answers
    // kAXErrorInvalidUIElement.
    return {kNoApplication + uint32_t(pid)};
}

AXUIElement WindowList::systemWide() const { return {kSystemWide}; }

// --- building

uint64_t WindowList::addNodeLocked(Node node) {
    const uint64_t id = nextId_++;
    // at() throws for an unknown parent before the node is stored. Appending keeps children in
    // order of creation, which hitLocked walks backwards.
    if (node.parent) nodes_.at(node.parent).children.push_back(id);
    nodes_[id] = std::move(node);
    return id;
}

WindowList::Node& WindowList::nodeLocked(AXUIElement element) {
    auto it = nodes_.find(element.id);
    // Nodes already invalid pass this check, so callers that need a live one test valid
    // themselves. The system-wide node is refused, which keeps the test side from changing it.
    if (it == nodes_.end() || it->first == kSystemWide)
        throw std::invalid_argument("sim::WindowList: not an element of this model");
    return it->second;
}

WindowList::Node& WindowList::openWindowLocked(AXUIElement window) {
    Node& node = nodeLocked(window);
    if (node.kind != Kind::Window || !node.valid) throw std::invalid_argument("sim::WindowList: not an open window");
    return node;
}

AXWindow WindowList::add(pid_t owner, const NewWindow& shape) {
    const Running apps = running();
    std::lock_guard lock(m_);
    const uint64_t app = appLocked(owner, apps);
    if (!app) throw std::invalid_argument("sim::WindowList: a window needs a running application");
    Node window;
    window.kind = Kind::Window;
    window.role = kAXWindowRole;
    window.subrole = shape.subrole;
    window.title = shape.title;
    window.frame = shape.bounds;
    window.parent = app;
    window.app = app;
    window.minimized = !shape.onScreen;
    window.layer = shape.layer;
    window.alpha = shape.alpha;
    window.desktopElement = shape.desktopElement;
    AXWindow w;
    w.window = {addNodeLocked(std::move(window))};
    w.number = uint32_t(w.window.id);
    stack_.push_back(w.window.id);
    if (!shape.controls) return w;

    auto control = [&](const char* role, const char* subrole, Rect frame, const char* attribute) {
        Node c;
        c.role = role;
        c.subrole = subrole;
        c.frame = frame;
        c.parent = w.window.id;
        c.app = app;
        AXUIElement e{addNodeLocked(std::move(c))};
        // The link sits in values, where readLocked finds it ahead of the model's own answers;
        // nothing else ties the attribute to the control.
        nodes_.at(w.window.id).values[attribute] = e;
        return e;
    };
    const Rect& f = shape.bounds;
    w.close = control(kAXButtonRole, kAXCloseButtonSubrole, closeButtonFrame(f), kAXCloseButtonAttribute);
    w.minimize = control(kAXButtonRole, kAXMinimizeButtonSubrole, minimizeButtonFrame(f), kAXMinimizeButtonAttribute);
    w.zoom = control(kAXButtonRole, kAXZoomButtonSubrole, zoomButtonFrame(f), kAXZoomButtonAttribute);
    w.fullScreen = control(kAXButtonRole, kAXFullScreenButtonSubrole, fullScreenButtonFrame(f),
                           kAXFullScreenButtonAttribute);
    w.grow = control(kAXGrowAreaRole, "", growAreaFrame(f), kAXGrowAreaAttribute);
    return w;
}

AXUIElement WindowList::addElement(AXUIElement parent, std::string role, Rect frame, std::string title,
                                   std::string subrole) {
    std::lock_guard lock(m_);
    Node& owner = nodeLocked(parent);
    if (owner.kind == Kind::Application || !owner.valid)
        throw std::invalid_argument("sim::WindowList: an element belongs in an open window");
    Node e;
    e.role = std::move(role);
    e.subrole = std::move(subrole);
    e.title = std::move(title);
    e.frame = frame;
    e.parent = parent.id;
    e.app = owner.app;
    return {addNodeLocked(std::move(e))};
}

AXUIElement WindowList::addButton(AXUIElement parent, std::string title, Rect frame) {
    return addElement(parent, kAXButtonRole, frame, std::move(title));
}

AXUIElement WindowList::addDock(pid_t dock, Rect frame) {
    const Running apps = running();
    std::lock_guard lock(m_);
    const uint64_t app = appLocked(dock, apps);
    if (!app) throw std::invalid_argument("sim::WindowList: the Dock does not run");
    Node list;
    list.role = kAXListRole;
    list.frame = frame;
    list.parent = app;
    list.app = app;
    // The list keeps the default kind Element and is not put in stack_, so it shows up through its
    // application's children and not in windows().
    addNodeLocked(std::move(list));
    return {app};
}

void WindowList::setAttribute(AXUIElement element, const std::string& attribute, AXValue value) {
    std::lock_guard lock(m_);
    Node& node = nodeLocked(element);
    // readLocked looks at errors before values, so a failure set earlier would hide the new value
    // if it stayed.
    node.errors.erase(attribute);
    node.values[attribute] = std::move(value);
}

void WindowList::setAttributeError(AXUIElement element, const std::string& attribute, AXError error) {
    std::lock_guard lock(m_);
    // A value set before stays in values, hidden behind the failure until setAttribute replaces it
    // or clearAttribute removes both.
    nodeLocked(element).errors[attribute] = error;
}

void WindowList::clearAttribute(AXUIElement element, const std::string& attribute) {
    std::lock_guard lock(m_);
    Node& node = nodeLocked(element);
    node.errors.erase(attribute);
    node.values.erase(attribute);
}

// --- focus and window state

void WindowList::raiseLocked(uint64_t window) {
    auto it = std::find(stack_.begin(), stack_.end(), window);
    if (it == stack_.end()) return;
    stack_.erase(it);
    stack_.push_back(window);
}

void WindowList::focus(AXUIElement window) {
    pid_t pid = 0;
    {
        std::lock_guard lock(m_);
        Node& node = openWindowLocked(window);
        Node& app = nodes_.at(node.app);
        app.focusedWindow = window.id;
        // Raised before the workspace is told, so that frontmostChanged, which walks from the top,
        // meets this window first unless it is minimised.
        raiseLocked(window.id);
        pid = app.pid;
    }
    // Outside the lock: the workspace tells frontmostChanged, which takes it.
    workspace_.setFrontmost(pid);
}

void WindowList::frontmostChanged(pid_t pid) {
    const Running apps = running();
    std::lock_guard lock(m_);
    const uint64_t app = appLocked(pid, apps);
    if (!app) return;
    for (auto w = stack_.rbegin(); w != stack_.rend(); ++w) {
        const Node& window = nodes_.at(*w);
        // If the application has no window that is not minimised, the loop ends with focus and
        // order unchanged.
        if (window.app != app || window.minimized) continue;
        nodes_.at(app).focusedWindow = *w;
        // This changes stack_ and so ends the life of the iterator w; returning at once is what
        // keeps the loop valid.
        raiseLocked(*w);
        return;
    }
}

// Works down through the children, so one call on an application also ends its windows and their
// controls. Windows leave stack_ here, which lets windows() and elementAt take its entries as live
// without testing valid.
void WindowList::invalidateLocked(uint64_t id) {
    Node& node = nodes_.at(id);
    node.valid = false;
    if (node.kind == Kind::Window) std::erase(stack_, id);
    for (uint64_t child : node.children) invalidateLocked(child);
}

void WindowList::close(AXUIElement window) {
    std::lock_guard lock(m_);
    Node& node = nodeLocked(window);
    if (node.kind != Kind::Window) throw std::invalid_argument("sim::WindowList: not a window");
    invalidateLocked(window.id);
    // node is still a good reference, as invalidateLocked erases nothing from nodes_. A second
    // close of the same window finds nothing more to remove.
    Node& app = nodes_.at(node.app);
    std::erase(app.children, window.id);
    if (app.focusedWindow == window.id) app.focusedWindow = 0;
}

void WindowList::setMinimized(AXUIElement window, bool minimized) {
    std::lock_guard lock(m_);
    // The place in stack_ is kept, so a restored window comes back where it lay among the others.
    openWindowLocked(window).minimized = minimized;
}

void WindowList::setHidden(pid_t pid, bool hidden) {
    const Running apps = running();
    std::lock_guard lock(m_);
    const uint64_t app = appLocked(pid, apps);
    if (!app) throw std::invalid_argument("sim::WindowList: no such application runs");
    nodes_.at(app).hidden = hidden;
}

void WindowList::setUnavailable(bool unavailable) {
    std::lock_guard lock(m_);
    unavailable_ = unavailable;
}

// --- the window server's view

std::optional<std::vector<WindowInfo>> WindowList::windows(uint32_t options) {
    const Running apps = running();
    std::lock_guard lock(m_);
    if (unavailable_) return std::nullopt;
    syncLocked(apps);
    std::vector<WindowInfo> out;
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        const Node& w = nodes_.at(*it);
        const Node& app = nodes_.at(w.app);
        const bool onScreen = !w.minimized && !app.hidden;
        if ((options & kCGWindowListOptionOnScreenOnly) && !onScreen) continue;
        if ((options & kCGWindowListExcludeDesktopElements) && w.desktopElement) continue;
        WindowInfo info;
        info.number = uint32_t(*it);
        info.layer = w.layer;
        info.bounds = w.frame;
        info.alpha = w.alpha;
        info.ownerPid = app.pid;
        // find cannot give null here: syncLocked has just used the same apps to drop the windows
        // of applications missing from it.
        info.ownerName = find(apps, app.pid)->localizedName;
        if (!w.title.empty()) info.name = w.title;
        info.onScreen = onScreen;
        out.push_back(std::move(info));
    }
    return out;
}

// --- the accessibility view

AXError WindowList::readLocked(const Node& node, std::string_view attribute, AXValue* value,
                               uint64_t focusedApp) const {
    // Looked up in order: a set failure, a set value, then the model. With both stored for one
    // attribute the failure wins, and *value is left alone.
    if (auto it = node.errors.find(attribute); it != node.errors.end()) return it->second;
    if (auto it = node.values.find(attribute); it != node.values.end()) {
        *value = it->second;
        return kAXErrorSuccess;
    }
    auto elements = [](const std::vector<uint64_t>& ids) {
        std::vector<AXUIElement> out;
        for (uint64_t id : ids) out.push_back({id});
        return out;
    };
    if (attribute == kAXRoleAttribute) {
        *value = node.role;
        return kAXErrorSuccess;
    }
    // Breaking out of the switch leads to kAXErrorAttributeUnsupported at the end, whereas a known
    // attribute with nothing to point at, such as no focused window, gives kAXErrorNoValue.
    switch (node.kind) {
        case Kind::SystemWide:
            if (attribute != kAXFocusedApplicationAttribute) break;
            if (!focusedApp) return kAXErrorNoValue;
            *value = AXUIElement{focusedApp};
            return kAXErrorSuccess;
        case Kind::Application:
            if (attribute == kAXTitleAttribute)
                *value = node.title;
            else if (attribute == kAXChildrenAttribute)
                *value = elements(node.children);
            else if (attribute == kAXHiddenAttribute)
                *value = node.hidden;
            else if (attribute == kAXFocusedWindowAttribute) {
                if (!node.focusedWindow) return kAXErrorNoValue;
                *value = AXUIElement{node.focusedWindow};
            } else
                break;
            return kAXErrorSuccess;
        case Kind::Window:
        case Kind::Element:
            if (attribute == kAXSubroleAttribute) {
                if (node.subrole.empty()) return kAXErrorNoValue;
                *value = node.subrole;
            } else if (attribute == kAXTitleAttribute)
                *value = node.title;
            else if (attribute == kAXPositionAttribute)
                *value = node.frame.origin;
            else if (attribute == kAXSizeAttribute)
                *value = node.frame.size;
            else if (attribute == kAXParentAttribute)
                *value = AXUIElement{node.parent};
            else if (attribute == kAXChildrenAttribute)
                *value = elements(node.children);
            else if (attribute == kAXMinimizedAttribute && node.kind == Kind::Window)
                *value = node.minimized;
            else if (attribute == kAXEnabledAttribute && node.kind == Kind::Element)
                *value = true;
            else
                break;
            return kAXErrorSuccess;
    }
    return kAXErrorAttributeUnsupported;
}

AXError WindowList::read(AXUIElement element, std::string_view attribute, AXValue* value) {
    const Running apps = running();
    const pid_t front = element.id == kSystemWide ? frontmost() : 0;
    std::lock_guard lock(m_);
    syncLocked(apps);
    // May add a node for an application not asked about before, so the handle given out can be
    // read in turn; a frontmost pid missing from apps gives 0.
    const uint64_t focusedApp = front ? appLocked(front, apps) : 0;
    auto it = nodes_.find(element.id);
    if (it == nodes_.end() || !it->second.valid) return kAXErrorInvalidUIElement;
    AXValue got;
    const AXError status = readLocked(it->second, attribute, &got, focusedApp);
    if (status == kAXErrorSuccess) *value = std::move(got);
    return status;
}

// The deepest element under the point, the later of overlapping siblings
// winning as it lies on top.
uint64_t WindowList::hitLocked(uint64_t id, const Point& p) const {
    const Node& node = nodes_.at(id);
    // The search commits to the first child hit and never goes back to a sibling, and a child is
    // tried only where its parent holds the point. In the header's example, (500, 310) lies in the
    // dialog's Save button at (480, 300) of 80 by 24, while (500, 340) is below it and gives the
    // dialog itself.
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
        if (contains(nodes_.at(*it).frame, p)) return hitLocked(*it, p);
    return id;
}

AXError WindowList::elementAt(AXUIElement application, const Point& p, AXUIElement* element) {
    const Running apps = running();
    std::lock_guard lock(m_);
    syncLocked(apps);
    auto it = nodes_.find(application.id);
    // A handle from applicationHandle for a process that does not run has no node and ends here,
    // as does that of a window or control.
    if (it == nodes_.end() || !it->second.valid ||
        (it->second.kind != Kind::SystemWide && it->second.kind != Kind::Application))
        return kAXErrorIllegalArgument;
    for (auto w = stack_.rbegin(); w != stack_.rend(); ++w) {
        const Node& window = nodes_.at(*w);
        // An application's own search passes over the windows of others lying above, so it can hit
        // one that is covered on screen; the system-wide search takes the topmost.
        if (application.id != kSystemWide && window.app != application.id) continue;
        if (window.minimized || nodes_.at(window.app).hidden || !contains(window.frame, p)) continue;
        *element = {hitLocked(*w, p)};
        return kAXErrorSuccess;
    }
    return kAXErrorNoValue;
}

}  // namespace sim
