#pragma once
// The images the pane draws for its records: an application's icon, the
// image of an action's kind, the Application Switcher's target and the items
// of an Open list. The settings name what is drawn; the images come from the
// action bundle where it has them, else from the desktop's icon theme and
// file icons.

#include <QIcon>

#include <filesystem>
#include <string_view>

#include "platform/foundation/value.h"

class VT803AppClass;
class VT804ActionClass;

// Points of the icons in the main window's popups and of the switcher's well.
inline constexpr int kPanePopupIconSize = 18;
inline constexpr int kPaneSwitcherIconSize = 64;

// The desktop's icon for a file, a folder or an application bundle.
QIcon paneFileIcon(const std::filesystem::path& path);
// The image of that name: the action bundle's "<name>.png", else the icon
// theme's stand-in for the kind, else a badge drawn for it; none for a name
// that is no kind's.
QIcon paneImageNamed(std::string_view name);
// The system's caution image.
QIcon paneCautionIcon();

// The icon of the application's resolved location; none when its bookmark
// does not resolve (and for the default application, which has none).
QIcon VT803icon(VT803AppClass& application);
// The image of the kind of the action's actual action; none without a name.
QIcon QV704iconImage(const VT804ActionClass& action);
// The target application's icon at 64 points, the caution image when it
// cannot be located.
QIcon QV760switcherIcon(const VT804ActionClass& action);
// A file's icon, an internet location's for an address, the caution image
// for a bookmark that does not resolve.
QIcon QV769bookmarkIcon(const platform::Data& bookmark);
