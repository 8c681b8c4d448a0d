#pragma once
// The menu commands of the device and application list sheets, and what
// validating one answers: whether it is enabled and shown, and its title when
// validation renames it.

#include <optional>
#include <string>

enum class QV220MenuCommand { Export, Import, ImportTo, Rename, Copy, Paste, PasteTo, SelectAll, Other };

struct QV220MenuItemState {
    bool enabled = false;
    bool visible = true;
    std::optional<std::string> title;  // none: the item keeps its own
    friend bool operator==(const QV220MenuItemState&, const QV220MenuItemState&) = default;
};
