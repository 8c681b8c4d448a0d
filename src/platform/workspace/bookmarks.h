#pragma once
// File bookmarks: data that names a file, a folder or a web address and finds
// a file again after it was moved or renamed on its volume.
//
// Our bookmark is the magic "qvbk", a version byte and a binary property list
// with the path, the item's name and its identity on its volume (device and
// inode). Resolving tries the recorded path first; when that is gone or is
// another item, a bounded search near the old place looks for the item with
// the recorded identity. Data in any other format (bookmarks written by other
// systems travel in setting files) is foreign: it never resolves, and nothing
// here rewrites it, so it survives every round trip byte for byte.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace platform {

// A place a bookmark points at: a file or folder by absolute path, or any
// other address ("https://example.org/a", "mailto:x@example.org") as its text.
class Url {
public:
    Url() = default;
    // Made absolute (against the working folder) and lexically normal.
    static Url fileURL(const std::filesystem::path& path);
    // "file://" URLs (percent escapes decoded; "localhost" host allowed) and
    // "scheme:rest" addresses; none for text without a valid scheme, for a
    // file URL of another host, and for an empty path.
    static std::optional<Url> parse(std::string_view text);

    bool isFileURL() const { return !path_.empty(); }
    bool empty() const { return path_.empty() && address_.empty(); }
    const std::filesystem::path& path() const { return path_; }  // empty for an address
    // "file:///a%20b/c" for a file URL (reserved bytes escaped), the text as
    // given for an address.
    std::string absoluteString() const;
    // The last component of the path, or of the address's path part.
    std::string lastPathComponent() const;

    friend bool operator==(const Url&, const Url&) = default;

private:
    std::filesystem::path path_;
    std::string address_;
};

// The option values of the platform's bookmark calls; the format has one
// form only, so they change nothing but are taken for the callers' sake.
inline constexpr unsigned kBookmarkCreationMinimalBookmark = 512;
inline constexpr unsigned kBookmarkResolutionWithoutUI = 256;
inline constexpr unsigned kBookmarkResolutionWithoutMounting = 512;

// What our format records; decodeBookmark reads it without touching the disk.
struct BookmarkRecord {
    Url url;
    std::string name;    // the item's name when the bookmark was made
    int64_t device = 0;  // identity on its volume; 0 and 0 when unknown
    int64_t inode = 0;
    int64_t born = 0;  // creation time in ns since 1970; 0 when unknown
    bool folder = false;
    friend bool operator==(const BookmarkRecord&, const BookmarkRecord&) = default;
};

// The bookmark of a URL; none for a file URL whose item does not exist.
std::optional<Data> createBookmark(const Url& url, unsigned options = kBookmarkCreationMinimalBookmark);

// Whether the data is in our format (it may still fail to decode).
bool isOwnBookmark(const Data& data);
// None for foreign or damaged data.
std::optional<BookmarkRecord> decodeBookmark(const Data& data);
Data encodeBookmark(const BookmarkRecord& record);

struct ResolvedBookmark {
    Url url;
    // The item was found elsewhere, or another item now stands at the
    // recorded path: a fresh bookmark should replace this one.
    bool stale = false;
};
// None when the data is foreign or damaged, or the item cannot be found.
// An address always resolves, never stale. Never mounts anything and never
// asks the user.
std::optional<ResolvedBookmark> resolveBookmark(const Data& data,
                                                unsigned options = kBookmarkResolutionWithoutUI |
                                                                   kBookmarkResolutionWithoutMounting);
// The name recorded in the bookmark (the address's text for an address);
// none for foreign or damaged data.
std::optional<std::string> bookmarkStoredName(const Data& data);

// How the file manager names an item: its last component, an application
// bundle's ".app" extension hidden.
std::string displayNameAtPath(const std::filesystem::path& path);
// The display names of the path's components joined by "/".
std::string displayPathAtPath(const std::filesystem::path& path);

// The bundle identifier of the bundle at the path, "" when it is none.
std::string bundleIdentifierAtPath(const std::filesystem::path& path);
// Where the application with that bundle identifier is: the bundle of a
// running copy (the earliest launched). The session keeps no catalogue of
// installed applications that are not running, so those are not found.
std::optional<std::filesystem::path> applicationPathForBundleIdentifier(std::string_view bundleIdentifier);

}  // namespace platform
