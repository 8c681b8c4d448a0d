#pragma once
// Accessibility: the elements of other applications' interfaces (windows,
// their controls, the Dock), read by attribute, and whether this process is
// trusted to read them. Failures keep the system's AXError values, since the
// callers act on them (a window that answers "invalid element" has gone).
//
// Safe from any thread: the automatic snapping loop reads elements on a
// worker while the main thread may read them too.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ax/geometry.h"

namespace platform {

using AXError = int32_t;

inline constexpr AXError kAXErrorSuccess = 0;
inline constexpr AXError kAXErrorFailure = -25200;
inline constexpr AXError kAXErrorIllegalArgument = -25201;
inline constexpr AXError kAXErrorInvalidUIElement = -25202;
inline constexpr AXError kAXErrorCannotComplete = -25204;
inline constexpr AXError kAXErrorAttributeUnsupported = -25205;
inline constexpr AXError kAXErrorAPIDisabled = -25211;
inline constexpr AXError kAXErrorNoValue = -25212;

// Attributes, roles and subroles by their system names.
inline constexpr char kAXRoleAttribute[] = "AXRole";
inline constexpr char kAXSubroleAttribute[] = "AXSubrole";
inline constexpr char kAXTitleAttribute[] = "AXTitle";
inline constexpr char kAXPositionAttribute[] = "AXPosition";
inline constexpr char kAXSizeAttribute[] = "AXSize";
inline constexpr char kAXEnabledAttribute[] = "AXEnabled";
inline constexpr char kAXParentAttribute[] = "AXParent";
inline constexpr char kAXChildrenAttribute[] = "AXChildren";
inline constexpr char kAXFocusedApplicationAttribute[] = "AXFocusedApplication";
inline constexpr char kAXFocusedWindowAttribute[] = "AXFocusedWindow";
inline constexpr char kAXMinimizedAttribute[] = "AXMinimized";
inline constexpr char kAXHiddenAttribute[] = "AXHidden";
inline constexpr char kAXDefaultButtonAttribute[] = "AXDefaultButton";
inline constexpr char kAXCancelButtonAttribute[] = "AXCancelButton";
inline constexpr char kAXCloseButtonAttribute[] = "AXCloseButton";
inline constexpr char kAXMinimizeButtonAttribute[] = "AXMinimizeButton";
inline constexpr char kAXZoomButtonAttribute[] = "AXZoomButton";
inline constexpr char kAXFullScreenButtonAttribute[] = "AXFullScreenButton";
inline constexpr char kAXGrowAreaAttribute[] = "AXGrowArea";

inline constexpr char kAXApplicationRole[] = "AXApplication";
inline constexpr char kAXWindowRole[] = "AXWindow";
inline constexpr char kAXButtonRole[] = "AXButton";
inline constexpr char kAXToolbarRole[] = "AXToolbar";
inline constexpr char kAXGrowAreaRole[] = "AXGrowArea";
inline constexpr char kAXListRole[] = "AXList";
inline constexpr char kAXStandardWindowSubrole[] = "AXStandardWindow";
inline constexpr char kAXDialogSubrole[] = "AXDialog";
inline constexpr char kAXCloseButtonSubrole[] = "AXCloseButton";
inline constexpr char kAXMinimizeButtonSubrole[] = "AXMinimizeButton";
inline constexpr char kAXZoomButtonSubrole[] = "AXZoomButton";
inline constexpr char kAXFullScreenButtonSubrole[] = "AXFullScreenButton";

// A handle on one object of an interface. Handles of the same object compare
// equal; an empty handle denotes nothing. A handle stays a valid value after
// its object has gone: reading it then answers kAXErrorInvalidUIElement.
struct AXUIElement {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(const AXUIElement&, const AXUIElement&) = default;
};

// What an attribute holds. Empty only where a read failed.
using AXValue = std::variant<std::monostate, bool, std::string, Point, Size, AXUIElement, std::vector<AXUIElement>>;

class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may use the API (the old global switch, which
    // also reports a trusted process).
    virtual bool apiEnabled() = 0;
    // Whether the process is trusted; with prompt, the system asks the user
    // to grant access when it is not (the answer is still the state before
    // the user decides). None when the system lacks the check.
    virtual std::optional<bool> isProcessTrustedWithOptions(bool prompt) = 0;

    // The element that answers for the whole session (focused application,
    // element at a point). Always a handle.
    virtual AXUIElement systemWide() = 0;
    // The element of the application with that process, a handle even when
    // no such application runs (its reads then fail).
    virtual AXUIElement createApplication(pid_t pid) = 0;

    // Reads one attribute; value is set only on success.
    [[nodiscard]] virtual AXError copyAttributeValue(AXUIElement element, std::string_view attribute,
                                                     AXValue* value) = 0;
    // The frontmost element at the point (global coordinates), among the
    // application's windows or, for the system-wide element, all windows.
    [[nodiscard]] virtual AXError copyElementAtPosition(AXUIElement application, double x, double y,
                                                        AXUIElement* element) = 0;
};

}  // namespace platform
