#pragma once
// Cursor-snapping settings: Application records that belong to no device
// and name the control that automatic snapping moves the cursor onto in a
// new front window. The record without a matching key is the default for
// every application; any other record names its own target or defers to the
// default ("Same as Default"). The stored value is the English target name;
// the agent acts on its index in the fixed target list.
//
// These are operations of the application class; the ones on a record take
// it as their first argument. Main thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/application.h"

namespace platform::store {
class Context;
}

namespace VT803snapping {

// Targets by fixed index; "Grow Contorl" is the stored spelling and stays
// byte for byte.
inline constexpr char kSameAsDefault[] = "Same as Default";       // 0
inline constexpr char kNone[] = "None";                           // 1
inline constexpr char kDefaultButton[] = "Default Button";        // 2
inline constexpr char kCancelButton[] = "Cancel Button";          // 3
inline constexpr char kCloseButton[] = "Close Button";            // 4
inline constexpr char kMinimizeButton[] = "Minimize Button";      // 5
inline constexpr char kZoomButton[] = "Zoom Button";              // 6
inline constexpr char kFullscreenButton[] = "Fullscreen Button";  // 7
inline constexpr char kGrowControl[] = "Grow Contorl";            // 8
inline constexpr char kDock[] = "Dock";                           // 9
inline constexpr char kSeparator[] = "-";
inline constexpr char kStringTable[] = "qvdr";
inline constexpr int kNoContextError = 8030425;

// VT803snappingList: the ten targets in index order.
const std::vector<std::string>& snappingList();
// The target localised in the "qvdr" table of the application class's
// bundle (the target itself without a bundle).
std::string localizedSnapping(std::string_view target);
// Its index in the target list; none for a text that is no target.
std::optional<std::size_t> snappingIX(std::string_view target);
// The index of the record's own target; none when it has none.
std::optional<std::size_t> snappingIX(const VT803AppClass& app);

// The stored target, none for a standard record (what the filter tests).
std::optional<std::string> tmpSnapping(const VT803AppClass& app);
bool isSnappingApp(const VT803AppClass& app);
bool isStandardApp(const VT803AppClass& app);
// The filter that picks snapping records out of fetched applications.
bool snappingAppFilterPredicate(const VT803AppClass& app);

// "None" for the default record, "Same as Default" for any other.
std::string initialSnapping(const VT803AppClass& app);
// For the default record its own target; for any other the target of its
// context's default snapping record, "None" when there is none.
std::string snappingForDefault(const VT803AppClass& app);
// The target that applies: the record's own, except that "Same as Default"
// on a non-default record gives snappingForDefault.
std::string actualSnapping(const VT803AppClass& app);

// initWithObject, then the initial target when none was set; none when the
// record could not be made from the object.
VT803AppClass* initSnappingAppWithObject(VT803AppClass& app, const VT803AppObject& object);
// A new record in the context made by initSnappingAppWithObject (with no
// object: the default snapping record, target "None"). None without a
// context, and when the record cannot be made (the half-made record is
// deleted again).
VT803AppClass* insertSnappingAppWithObject(const VT803AppObject& object, platform::store::Context* moc);

// Every snapping record of the context in fetch order (unsaved inserts
// included); none and 8030425 pushed without a context.
std::optional<std::vector<VT803AppClass*>> fetchAllSnappingApps(const platform::store::Context* moc);
// The first snapping record without a matching key, or none.
VT803AppClass* fetchDefSnappingApp(const platform::store::Context* moc);

// The targets the pane offers for the record on the running toolkit
// version, "-" standing for a separator; the default record lacks the
// first two entries, and "Dock" is never offered.
std::vector<std::string> snappingItems(const VT803AppClass& app);
// snappingItems, each entry localised (the separator too).
std::vector<std::string> snappingMenu(const VT803AppClass& app);
// The position of the record's target among snappingItems; a Zoom or
// Fullscreen target not offered is shown as the other one; a target not
// offered at all gives the position of the initial target.
std::size_t snappingMenuIX(const VT803AppClass& app);
// The target at that position becomes the record's. Separators and
// positions outside the menu change nothing and answer false.
bool setSnappingMenuIX(VT803AppClass& app, std::size_t position);

// The target is neither "Same as Default" nor "None" (jump and bounce apply).
bool snappingOptionEnabled(const VT803AppClass& app);
// The target that applies is "None".
bool snappingWarningButtonHidden(const VT803AppClass& app);

// The derived keys of this view that change with a key of the same record
// (for its key observation). snappingForDefault also changes with the
// default record's "snapping", which observers of a non-default record
// follow through the context's change notifications.
std::vector<std::string> keysAffecting(std::string_view derivedKey);

}  // namespace VT803snapping
