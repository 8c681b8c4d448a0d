#pragma once
// The user's login items: the programs the session starts at login, kept as
// XDG autostart entries (one ".desktop" file each in $XDG_CONFIG_HOME/autostart).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct LoginItem {
    std::string displayName;          // Name= of the entry, else the entry file's base name
    std::filesystem::path target;     // what it starts (the bundle for a bundle)
    std::filesystem::path entryFile;  // the entry's own file
};

// The user's login items in their order. Autostart entries have no order of
// their own, so the order is that of the entry files' modification times (then
// their names), and addLoginItem dates a new entry after every existing one.
// Entries
// marked Hidden=true count as removed and are left out. None when the
// autostart folder cannot be created or read.
std::optional<std::vector<LoginItem>> loginItems();

// Adds an entry starting the target after every existing one. A target that is
// a bundle folder starts its executable. Answers whether the entry was written;
// a target that already has an entry keeps it and answers true.
bool addLoginItem(const std::filesystem::path& target);

// Removes the item's entry file; answers whether it is gone.
bool removeLoginItem(const LoginItem& item);

}  // namespace platform
