#include "sim/accessibility.h"

#include <algorithm>
#include <stdexcept>

#include "platform/platform.h"

using namespace platform;

namespace sim {

namespace {

constexpr uint64_t kSystemWide = 1;
// Handles of applications that do not run lie above every element this world
// makes, so they never denote one.
constexpr uint64_t kNoApplication = uint64_t(1) << 40;
constexpr char kSystemWideRole[] = "AXSystemWide";

Rect titleBarControl(const Rect& w, double dx) { return {{w.origin.x + dx, w.origin.y + 3}, {14, 16}}; }

}  // namespace

Rect Accessibility::closeButtonFrame(const Rect& w) { return titleBarControl(w, 7); }
Rect Accessibility::minimizeButtonFrame(const Rect& w) { return titleBarControl(w, 27); }
Rect Accessibility::zoomButtonFrame(const Rect& w) { return titleBarControl(w, 47); }
Rect Accessibility::fullScreenButtonFrame(const Rect& w) { return titleBarControl(w, w.size.width - 24); }
Rect Accessibility::growAreaFrame(const Rect& w) {
    return {{w.origin.x + w.size.width - 15, w.origin.y + w.size.height - 15}, {15, 15}};
}

Accessibility::Accessibility() : screens_{Rect{{0, 0}, {1440, 900}}} {
    Node system;
    system.kind = Kind::SystemWide;
    system.role = kSystemWideRole;
    nodes_[kSystemWide] = std::move(system);
}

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

bool Accessibility::apiEnabled() {
    std::lock_guard lock(m_);
    return trusted_;
}

std::optional<bool> Accessibility::isProcessTrustedWithOptions(bool prompt) {
    std::lock_guard lock(m_);
    if (!trustCheck_) return std::nullopt;
    if (prompt && !trusted_) ++prompts_;
    return trusted_;
}

std::vector<Rect> Accessibility::screenFrames() {
    std::lock_guard lock(m_);
    return screens_;
}

// --- building the world

uint64_t Accessibility::addNodeLocked(Node node) {
    const uint64_t id = nextId_++;
    if (node.parent) nodes_.at(node.parent).children.push_back(id);
    nodes_[id] = std::move(node);
    return id;
}

Accessibility::Node& Accessibility::nodeLocked(AXUIElement element) {
    auto it = nodes_.find(element.id);
    if (it == nodes_.end() || it->first == kSystemWide)
        throw std::invalid_argument("sim::Accessibility: not an element of this world");
    return it->second;
}

AXUIElement Accessibility::addApplication(pid_t pid, std::string title) {
    std::lock_guard lock(m_);
    if (apps_.count(pid)) throw std::invalid_argument("sim::Accessibility: the process has an application");
    Node app;
    app.kind = Kind::Application;
    app.pid = pid;
    app.role = kAXApplicationRole;
    app.title = std::move(title);
    const uint64_t id = addNodeLocked(std::move(app));
    nodes_[id].app = id;
    apps_[pid] = id;
    return {id};
}

void Accessibility::removeApplication(AXUIElement app) {
    std::lock_guard lock(m_);
    Node& node = nodeLocked(app);
    if (node.kind != Kind::Application) throw std::invalid_argument("sim::Accessibility: not an application");
    apps_.erase(node.pid);
    if (focusedApp_ == app.id) focusedApp_ = 0;
    invalidateLocked(app.id);
}

AXWindow Accessibility::addWindow(AXUIElement app, const AXWindowSpec& spec) {
    std::lock_guard lock(m_);
    Node& owner = nodeLocked(app);
    if (owner.kind != Kind::Application || !owner.valid)
        throw std::invalid_argument("sim::Accessibility: a window needs a running application");
    Node window;
    window.kind = Kind::Window;
    window.role = kAXWindowRole;
    window.subrole = spec.subrole;
    window.title = spec.title;
    window.frame = spec.frame;
    window.parent = app.id;
    window.app = app.id;
    AXWindow w;
    w.window = {addNodeLocked(std::move(window))};
    windows_.push_back(w.window.id);
    if (!spec.controls) return w;

    auto control = [&](const char* role, const char* subrole, Rect frame, const char* attribute) {
        Node c;
        c.role = role;
        c.subrole = subrole;
        c.frame = frame;
        c.parent = w.window.id;
        c.app = app.id;
        AXUIElement e{addNodeLocked(std::move(c))};
        nodes_.at(w.window.id).values[attribute] = e;
        return e;
    };
    const Rect& f = spec.frame;
    w.close = control(kAXButtonRole, kAXCloseButtonSubrole, closeButtonFrame(f), kAXCloseButtonAttribute);
    w.minimize = control(kAXButtonRole, kAXMinimizeButtonSubrole, minimizeButtonFrame(f), kAXMinimizeButtonAttribute);
    w.zoom = control(kAXButtonRole, kAXZoomButtonSubrole, zoomButtonFrame(f), kAXZoomButtonAttribute);
    w.fullScreen = control(kAXButtonRole, kAXFullScreenButtonSubrole, fullScreenButtonFrame(f),
                           kAXFullScreenButtonAttribute);
    w.grow = control(kAXGrowAreaRole, "", growAreaFrame(f), kAXGrowAreaAttribute);
    return w;
}

AXUIElement Accessibility::addElement(AXUIElement parent, std::string role, Rect frame, std::string title,
                                      std::string subrole) {
    std::lock_guard lock(m_);
    Node& owner = nodeLocked(parent);
    if (owner.kind == Kind::Application || !owner.valid)
        throw std::invalid_argument("sim::Accessibility: an element belongs in an open window");
    Node e;
    e.role = std::move(role);
    e.subrole = std::move(subrole);
    e.title = std::move(title);
    e.frame = frame;
    e.parent = parent.id;
    e.app = owner.app;
    return {addNodeLocked(std::move(e))};
}

AXUIElement Accessibility::addButton(AXUIElement parent, std::string title, Rect frame) {
    return addElement(parent, kAXButtonRole, frame, std::move(title));
}

AXUIElement Accessibility::addDock(pid_t pid, Rect frame) {
    AXUIElement dock = addApplication(pid, "Dock");
    std::lock_guard lock(m_);
    Node list;
    list.role = kAXListRole;
    list.frame = frame;
    list.parent = dock.id;
    list.app = dock.id;
    addNodeLocked(std::move(list));
    return dock;
}

void Accessibility::setAttribute(AXUIElement element, const std::string& attribute, AXValue value) {
    std::lock_guard lock(m_);
    Node& node = nodeLocked(element);
    node.errors.erase(attribute);
    node.values[attribute] = std::move(value);
}

void Accessibility::setAttributeError(AXUIElement element, const std::string& attribute, AXError error) {
    std::lock_guard lock(m_);
    nodeLocked(element).errors[attribute] = error;
}

void Accessibility::clearAttribute(AXUIElement element, const std::string& attribute) {
    std::lock_guard lock(m_);
    Node& node = nodeLocked(element);
    node.errors.erase(attribute);
    node.values.erase(attribute);
}

// --- focus and window state

void Accessibility::raiseLocked(uint64_t window) {
    auto it = std::find(windows_.begin(), windows_.end(), window);
    if (it == windows_.end()) return;
    windows_.erase(it);
    windows_.push_back(window);
}

void Accessibility::focus(AXUIElement window) {
    std::lock_guard lock(m_);
    Node& node = nodeLocked(window);
    if (node.kind != Kind::Window || !node.valid) throw std::invalid_argument("sim::Accessibility: not an open window");
    focusedApp_ = node.app;
    nodes_.at(node.app).focusedWindow = window.id;
    raiseLocked(window.id);
}

void Accessibility::clearFocus() {
    std::lock_guard lock(m_);
    focusedApp_ = 0;
}

void Accessibility::raise(AXUIElement window) {
    std::lock_guard lock(m_);
    nodeLocked(window);
    raiseLocked(window.id);
}

void Accessibility::invalidateLocked(uint64_t id) {
    Node& node = nodes_.at(id);
    node.valid = false;
    if (node.kind == Kind::Window) std::erase(windows_, id);
    for (uint64_t child : node.children) invalidateLocked(child);
}

void Accessibility::closeWindow(AXUIElement window) {
    std::lock_guard lock(m_);
    Node& node = nodeLocked(window);
    if (node.kind != Kind::Window) throw std::invalid_argument("sim::Accessibility: not a window");
    invalidateLocked(window.id);
    Node& app = nodes_.at(node.app);
    std::erase(app.children, window.id);
    if (app.focusedWindow == window.id) app.focusedWindow = 0;
}

void Accessibility::setMinimized(AXUIElement window, bool minimized) {
    std::lock_guard lock(m_);
    nodeLocked(window).minimized = minimized;
}

void Accessibility::setHidden(AXUIElement app, bool hidden) {
    std::lock_guard lock(m_);
    nodeLocked(app).hidden = hidden;
}

// --- reading

AXUIElement Accessibility::systemWide() { return {kSystemWide}; }

AXUIElement Accessibility::createApplication(pid_t pid) {
    std::lock_guard lock(m_);
    if (auto it = apps_.find(pid); it != apps_.end()) return {it->second};
    return {kNoApplication + uint32_t(pid)};
}

AXError Accessibility::readLocked(const Node& node, std::string_view attribute, AXValue* value) const {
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
    switch (node.kind) {
        case Kind::SystemWide:
            if (attribute != kAXFocusedApplicationAttribute) break;
            if (!focusedApp_) return kAXErrorNoValue;
            *value = AXUIElement{focusedApp_};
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

AXError Accessibility::copyAttributeValue(AXUIElement element, std::string_view attribute, AXValue* value) {
    if (!value) return kAXErrorIllegalArgument;
    std::lock_guard lock(m_);
    if (!trusted_) return kAXErrorAPIDisabled;
    auto it = nodes_.find(element.id);
    if (it == nodes_.end() || !it->second.valid) return kAXErrorInvalidUIElement;
    AXValue read;
    const AXError status = readLocked(it->second, attribute, &read);
    if (status == kAXErrorSuccess) *value = std::move(read);
    return status;
}

// The deepest element under the point, the later of overlapping siblings
// winning as it lies on top.
uint64_t Accessibility::hitLocked(uint64_t id, const Point& p) const {
    const Node& node = nodes_.at(id);
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
        if (contains(nodes_.at(*it).frame, p)) return hitLocked(*it, p);
    return id;
}

AXError Accessibility::copyElementAtPosition(AXUIElement application, double x, double y, AXUIElement* element) {
    if (!element) return kAXErrorIllegalArgument;
    std::lock_guard lock(m_);
    if (!trusted_) return kAXErrorAPIDisabled;
    auto it = nodes_.find(application.id);
    if (it == nodes_.end() || !it->second.valid ||
        (it->second.kind != Kind::SystemWide && it->second.kind != Kind::Application))
        return kAXErrorIllegalArgument;
    const Point p{x, y};
    for (auto w = windows_.rbegin(); w != windows_.rend(); ++w) {
        const Node& window = nodes_.at(*w);
        if (application.id != kSystemWide && window.app != application.id) continue;
        if (window.minimized || nodes_.at(window.app).hidden || !contains(window.frame, p)) continue;
        *element = {hitLocked(*w, p)};
        return kAXErrorSuccess;
    }
    return kAXErrorNoValue;
}

}  // namespace sim
