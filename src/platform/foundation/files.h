#pragma once
// Files and folders: the platform's domain folders mapped onto the XDG base
// directories, folder listing with the flags the finder-style code needs,
// and the two classic per-file attributes (finder info and resource fork)
// kept in extended attributes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/foundation/value.h"

namespace platform {

enum class Domain : unsigned { User = 1, Local = 2, Network = 4, System = 8 };
using DomainMask = unsigned;  // bits of Domain
constexpr DomainMask kAllDomains = 0xF;

enum class Folder { ApplicationSupport, Preferences, PreferencePanes, Library, Caches, Desktop, Documents, Autostart };

// The folder of a kind in one domain, or nullopt where the domain has none.
// User: ApplicationSupport = $XDG_DATA_HOME (default ~/.local/share),
// Preferences = $XDG_CONFIG_HOME (~/.config), PreferencePanes =
// $XDG_DATA_HOME/PreferencePanes, Library = $XDG_DATA_HOME, Caches =
// $XDG_CACHE_HOME (~/.cache), Autostart = $XDG_CONFIG_HOME/autostart,
// Desktop and Documents under HOME.
// Local: the install prefix (QV_INSTALL_PREFIX, default /usr/local) + share/...;
// the environment variable QV_LOCAL_DOMAIN, when set, replaces the prefix.
// Network and System have no folders here.
// With create, a missing folder is made; nullopt when that fails.
std::optional<std::filesystem::path> folder(Folder kind, Domain domain, bool create = false);
// Every existing folder of the kind in the mask, user first.
std::vector<std::filesystem::path> folders(Folder kind, DomainMask mask, bool create = false);

// Whether a name holds a NUL byte, which would cut it short where it reaches
// the system. Every function here refuses such a path, and a name from
// outside that holds one is refused before it becomes a path.
bool holdsNul(std::string_view name);

// Exists; a dangling symbolic link is not reachable.
bool isReachable(const std::filesystem::path& p);
// Creates the folder with its parents; true if it exists afterwards.
bool createFolder(const std::filesystem::path& p);

struct DirectoryEntry {
    std::filesystem::path path;
    bool hidden = false;         // name starts with "."
    bool isFolder = false;       // a folder, or a link to one
    bool isPackage = false;      // a folder with a bundle extension ("app", "prefPane", "bundle"...)
    bool isAlias = false;        // a symbolic link
    bool aliasReadable = false;  // the link's target can be reached
    bool isExecutable = false;   // a regular file the user may execute
};
// Entries of a folder in name order (byte order); nullopt when unreadable.
std::optional<std::vector<DirectoryEntry>> listDirectory(const std::filesystem::path& folder);

// Four-char codes, numbered big-endian as on disk: fourCharCode("pref") == 0x70726566.
constexpr uint32_t fourCharCode(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

struct FinderInfo {
    uint32_t type = 0;
    uint32_t creator = 0;
};
// From the extended attribute "user.com.apple.FinderInfo" (32 bytes; type at
// 0, creator at 4, big-endian); nullopt without one.
std::optional<FinderInfo> finderInfo(const std::filesystem::path& file);
// Writes type and creator, keeping the other bytes of an existing attribute.
bool setFinderInfo(const std::filesystem::path& file, FinderInfo info);

// One resource of the classic resource-fork layout stored in the extended
// attribute "user.com.apple.ResourceFork". Every offset and length is checked
// against the attribute; a damaged fork answers nullopt.
std::optional<Data> resourceForkResource(const std::filesystem::path& file, uint32_t type, int16_t id);
// The same lookup on fork bytes already in memory.
std::optional<Data> findForkResource(const Data& fork, uint32_t type, int16_t id);
// Builds a fork of (type, id, bytes) resources, for tests and tools.
Data makeResourceFork(const std::vector<std::tuple<uint32_t, int16_t, Data>>& resources);
bool setResourceFork(const std::filesystem::path& file, const Data& fork);

// The whole file, nullopt when it cannot be read, is not a regular file (a
// FIFO or device is refused without waiting on it) or is larger than maxBytes.
std::optional<Data> readFileBytes(const std::filesystem::path& file, size_t maxBytes = 64 << 20);
// Through a temporary name in the same folder and a rename; creates missing
// parent folders. An existing file keeps its mode; a new one gets 0666 less
// the umask.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);
// A copy of the regular file source, in a new file of the folder named
// prefix and a random suffix, created exclusively (never through a link
// planted there, never over another file) with the source's mode less the
// umask. Its path; none, with nothing left behind, on failure.
std::optional<std::filesystem::path> copyToNewFile(const std::filesystem::path& source,
                                                   const std::filesystem::path& folder, const std::string& prefix);

}  // namespace platform
