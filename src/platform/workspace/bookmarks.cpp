/*
 * Packs a file's path and on-disk identity, or a plain address, into bookmark bytes and later
 * turns those bytes back into a place. Creating goes from Url through identityAt to a
 * BookmarkRecord and its encoding. Resolving decodes the record and compares the item at the
 * recorded path; only a mismatch starts the search through the folders around it. Addresses skip
 * the disk both ways. Nothing is kept between calls, so each answer reflects the disk at that
 * moment. The name and bundle helpers at the end work independently of the bookmark format.
 */
#include "platform/workspace/bookmarks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <cstring>
#include <deque>
#include <set>
#include <system_error>

#include "platform/foundation/bundle.h"
#include "platform/foundation/plist.h"
#include "platform/platform.h"
#include "platform/workspace/workspace.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr char kMagic[4] = {'q', 'v', 'b', 'k'};
// decodeBookmark accepts this value alone, so raising it makes every bookmark already stored
// unresolvable unless the decoder learns to read both.
constexpr uint8_t kVersion = 1;

// The search for a moved item visits at most this many folder entries, and
// goes at most this many folders up from the old place. A bookmark resolves
// on the main thread, so the search must stay short even when it fails.
constexpr int kSearchBudget = 5000;
// Counted from the old parent, which is round 0, so up to four folders are searched: for
// /a/b/c/d/f these are /a/b/c/d, /a/b/c, /a/b and /a.
constexpr int kSearchAncestors = 3;
// The search root has depth 0 and folders are listed down to depth 5, so an item can be found at
// most six levels below the root.
constexpr int kSearchDepth = 6;

bool isSchemeChar(char c, bool first) {
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
    return !first && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Fails as a whole on a cut-off or non-hex escape instead of passing it through. An escaped NUL is
// refused too, because it would end the path early once handed to a system call.
std::optional<std::string> percentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must be there: "%4" has size 2 and fails at i = 0, while "%41" has size 3
        // and passes.
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        char c = static_cast<char>(hi * 16 + lo);
        if (c == '\0') return std::nullopt;
        out += c;
        i += 2;
    }
    return out;
}

// Works on bytes, so a UTF-8 "é" becomes "%C3%A9". '%', '?' and '#' are not in the list and get
// escaped; otherwise a file name holding them would read back as an escape, a query or a fragment.
std::string percentEncodePath(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that byte 0xC3 yields the digit indexes 12 and 3; a negative char would index
    // before the table.
    for (unsigned char c : s) {
        if (std::isalnum(c) || std::strchr("/-._~!$&'()*+,;=:@", c))
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

struct Identity {
    int64_t device = 0;
    int64_t inode = 0;
    bool folder = false;
    // Nanoseconds since 1970 of the item's creation, 0 where the file system
    // does not keep it. Inode numbers are reused as soon as an item goes, so
    // without it a search could take an unrelated new file for a moved one.
    int64_t born = 0;
    // Set only when identityAt was told not to follow links; otherwise the link's target is
    // described.
    bool symlink = false;
};

// None for any failure of statx, so an item that cannot be reached looks the same as a missing
// one.
std::optional<Identity> identityAt(const fs::path& p, bool followLinks = true) {
    struct statx st {};
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, p.c_str(), flags, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0) return std::nullopt;
    Identity id;
    id.device = static_cast<int64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
    id.inode = static_cast<int64_t>(st.stx_ino);
    id.folder = S_ISDIR(st.stx_mode);
    // statx can succeed without supplying the creation time even though it was asked for; the
    // returned mask tells whether the field is valid.
    if (st.stx_mask & STATX_BTIME)
        id.born = static_cast<int64_t>(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
    id.symlink = S_ISLNK(st.stx_mode);
    return id;
}

// The creation time decides only when both sides know it: 400 against 500 is a different item, but
// 0 against 500 still matches on device, inode and kind.
bool sameItem(const Identity& id, const BookmarkRecord& r) {
    return id.device == r.device && id.inode == r.inode && id.folder == r.folder &&
           (r.born == 0 || id.born == 0 || id.born == r.born);
}

// Breadth first below root, skipping the subtree already searched, never
// following links and never leaving the volume.
std::optional<fs::path> searchBelow(const fs::path& root, const fs::path& skip, const BookmarkRecord& r, int& budget) {
    std::deque<std::pair<fs::path, int>> queue{{root, 0}};
    while (!queue.empty() && budget > 0) {
        // Copied out of the queue, since pop_front destroys the front element.
        auto [folder, depth] = queue.front();
        queue.pop_front();
        std::error_code ec;
        // An unreadable folder gives an empty listing, and any other error ends this folder only;
        // the queue goes on.
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator() && budget > 0; it.increment(ec)) {
            --budget;
            const fs::path& p = it->path();
            // Looks at the link itself, so a link to a folder is not entered and cannot lead the
            // search in circles.
            auto id = identityAt(p, false);
            // A mount point shows the device of the mounted volume, so this also keeps the search
            // from entering it.
            if (!id || id->device != r.device) continue;
            // createBookmark records the identity behind a link, so a link met here is not the
            // item even if it leads to it.
            if (!id->symlink && sameItem(*id, r)) return p;
            // The comparison above comes first on purpose: the skipped folder has had its contents
            // searched, but may itself be the wanted item.
            if (id->folder && depth + 1 < kSearchDepth && p != skip) queue.emplace_back(p, depth + 1);
        }
    }
    return std::nullopt;
}

std::optional<fs::path> searchMoved(const BookmarkRecord& r) {
    // Both zero means that no identity was recorded, so there is nothing to search for.
    if (r.device == 0 && r.inode == 0) return std::nullopt;
    // One budget covers all rounds. The old parent is searched first and gets the largest share,
    // and the higher folders get what is left.
    int budget = kSearchBudget;
    fs::path skip;
    fs::path folder = r.url.path().parent_path();
    // The root of the file system is never searched as a whole.
    for (int up = 0; up <= kSearchAncestors && !folder.empty() && folder != folder.root_path(); ++up) {
        if (auto found = searchBelow(folder, skip, r, budget)) return found;
        skip = folder;
        folder = folder.parent_path();
    }
    return std::nullopt;
}

}  // namespace

// --- Url

Url Url::fileURL(const fs::path& path) {
    Url u;
    std::error_code ec;
    fs::path abs = path.is_absolute() ? path : fs::absolute(path, ec);
    // Purely textual: "/a/b/../c" becomes "/a/c" even where b is a link to somewhere else.
    u.path_ = abs.lexically_normal();
    // "/a/b/" and "/a/b" name one item.
    std::string s = u.path_.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    // The path must not end up empty, because isFileURL recognises a file URL by that alone.
    u.path_ = s.empty() ? fs::path("/") : fs::path(s);
    return u;
}

std::optional<Url> Url::parse(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (size_t i = 0; i < colon; ++i)
        if (!isSchemeChar(text[i], i == 0)) return std::nullopt;
    std::string scheme(text.substr(0, colon));
    // Lower case serves only the comparison with "file"; an address keeps its spelling as given.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view rest = text.substr(colon + 1);
    if (scheme == "file") {
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            size_t slash = rest.find('/');
            std::string_view host = rest.substr(0, slash);
            if (!host.empty() && host != "localhost") return std::nullopt;
            if (slash == std::string_view::npos) return std::nullopt;
            rest.remove_prefix(slash);
        }
        // "file:/a" is accepted without the double slash, "file:a" is not, as it would depend on
        // the working folder.
        if (rest.empty() || rest[0] != '/') return std::nullopt;
        auto decoded = percentDecode(rest);
        if (!decoded) return std::nullopt;
        return fileURL(*decoded);
    }
    if (rest.empty()) return std::nullopt;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    Url u;
    u.address_ = std::string(text);
    return u;
}

std::string Url::absoluteString() const {
    if (isFileURL()) return "file://" + percentEncodePath(path_.string());
    return address_;
}

std::string Url::lastPathComponent() const {
    if (isFileURL()) {
        std::string name = path_.filename().string();
        // The root has no file name, so "/" stands for itself.
        return name.empty() ? path_.string() : name;
    }
    // The path part of "scheme://host/path?query#fragment".
    std::string_view s = address_;
    s = s.substr(0, s.find_first_of("?#"));
    size_t colon = s.find(':');
    // An empty Url has no colon; npos + 1 wraps to 0 and nothing is removed.
    s.remove_prefix(colon + 1);
    if (s.substr(0, 2) == "//") {
        s.remove_prefix(2);
        size_t slash = s.find('/');
        if (slash == std::string_view::npos) return std::string();
        s.remove_prefix(slash);
    }
    while (s.size() > 1 && s.back() == '/') s.remove_suffix(1);
    size_t last = s.rfind('/');
    return std::string(last == std::string_view::npos ? s : s.substr(last + 1));
}

// --- the format

bool isOwnBookmark(const Data& data) {
    // Strictly longer than the magic, which guarantees that the version byte can be read.
    return data.size() > sizeof kMagic && std::memcmp(data.data(), kMagic, sizeof kMagic) == 0;
}

Data encodeBookmark(const BookmarkRecord& r) {
    Dictionary d;
    if (r.url.isFileURL()) {
        d["path"] = r.url.path().string();
        d["device"] = r.device;
        d["inode"] = r.inode;
        // Unknown creation times and plain files are left out; decodeBookmark fills in the same 0
        // and false.
        if (r.born) d["born"] = r.born;
        if (r.folder) d["folder"] = true;
    } else {
        d["address"] = r.url.absoluteString();
    }
    d["name"] = r.name;
    Data out(kMagic, kMagic + sizeof kMagic);
    out.push_back(kVersion);
    if (auto bytes = serializePlist(Value(std::move(d)), PlistFormat::Binary))
        out.insert(out.end(), bytes->begin(), bytes->end());
    return out;
}

std::optional<BookmarkRecord> decodeBookmark(const Data& data) {
    if (!isOwnBookmark(data) || data.size() < sizeof kMagic + 1 || data[sizeof kMagic] != kVersion) return std::nullopt;
    std::string_view body(reinterpret_cast<const char*>(data.data()) + sizeof kMagic + 1,
                          data.size() - sizeof kMagic - 1);
    auto v = parsePlist(body);
    const Dictionary* d = v ? v->dictionary() : nullptr;
    if (!d) return std::nullopt;
    BookmarkRecord r;
    const std::string* name = stringAt(*d, "name");
    r.name = name ? *name : std::string();
    if (const std::string* path = stringAt(*d, "path")) {
        // A relative path would be resolved against whatever the working folder is now, and a NUL
        // would cut the path short in system calls.
        if (path->empty() || (*path)[0] != '/' || path->find('\0') != std::string::npos) return std::nullopt;
        r.url = Url::fileURL(*path);
        // Missing numbers do not spoil the record; with device and inode both 0 it is merely never
        // searched for.
        r.device = integerAt(*d, "device").value_or(0);
        r.inode = integerAt(*d, "inode").value_or(0);
        r.born = integerAt(*d, "born").value_or(0);
        r.folder = booleanAt(*d, "folder").value_or(false);
        return r;
    }
    if (const std::string* address = stringAt(*d, "address")) {
        auto url = Url::parse(*address);
        // A file may come in only under "path", where its identity is read along with it.
        if (!url || url->isFileURL()) return std::nullopt;
        r.url = *url;
        return r;
    }
    return std::nullopt;
}

std::optional<Data> createBookmark(const Url& url, unsigned options) {
    (void)options;
    if (url.empty()) return std::nullopt;
    BookmarkRecord r;
    r.url = url;
    if (url.isFileURL()) {
        // Follows links: the record keeps the link's path but the identity of what it leads to,
        // which resolveBookmark compares in the same way.
        auto id = identityAt(url.path());
        if (!id) return std::nullopt;
        r.device = id->device;
        r.inode = id->inode;
        r.born = id->born;
        r.folder = id->folder;
        r.name = url.lastPathComponent();
    } else {
        r.name = url.absoluteString();
    }
    return encodeBookmark(r);
}

std::optional<ResolvedBookmark> resolveBookmark(const Data& data, unsigned options) {
    (void)options;
    auto r = decodeBookmark(data);
    if (!r) return std::nullopt;
    if (!r->url.isFileURL()) return ResolvedBookmark{r->url, false};
    auto here = identityAt(r->url.path());
    if (here && sameItem(*here, *r)) return ResolvedBookmark{r->url, false};
    // The search goes before the fallback below. If a.txt was renamed to b.txt and a new a.txt was
    // written, the bookmark leads to b.txt.
    if (auto moved = searchMoved(*r)) return ResolvedBookmark{Url::fileURL(*moved), true};
    // Another item at the old place (an application replaced by its update):
    // that is what the user meant.
    if (here) return ResolvedBookmark{r->url, true};
    return std::nullopt;
}

// Reads only the data, so a name can still be shown for an item that is gone.
std::optional<std::string> bookmarkStoredName(const Data& data) {
    auto r = decodeBookmark(data);
    if (!r) return std::nullopt;
    return r->name;
}

// --- names

std::string displayNameAtPath(const fs::path& path) {
    fs::path p = path;
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    p = s;
    std::string name = p.filename().string();
    if (name.empty()) return s;
    // The length test leaves an item called just ".app" its name instead of an empty one.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) name.resize(name.size() - 4);
    return name;
}

std::string displayPathAtPath(const fs::path& path) {
    std::string out;
    fs::path sofar;
    for (const fs::path& part : path) {
        // Grows with each component, so that displayNameAtPath gets the full path up to it:
        // "/Apps/Foo.app/x" comes out as "/Apps/Foo/x".
        sofar /= part;
        std::string s = part.string();
        if (s == "/" || s.empty()) continue;
        if (!out.empty() || path.is_absolute()) out += '/';
        out += displayNameAtPath(sofar);
    }
    // The root alone adds no component, so its own text is returned.
    return out.empty() ? path.string() : out;
}

std::string bundleIdentifierAtPath(const fs::path& path) {
    auto b = Bundle::open(path);
    return b ? b->identifier() : std::string();
}

std::optional<fs::path> applicationPathForBundleIdentifier(std::string_view bundleIdentifier) {
    if (bundleIdentifier.empty()) return std::nullopt;
    // Takes the first match in the workspace's order, passing over programs whose executable sits
    // in no bundle.
    for (const auto& app : workspace().runningApplicationsWithBundleIdentifier(bundleIdentifier))
        if (!app.bundlePath.empty()) return app.bundlePath;
    return std::nullopt;
}

}  // namespace platform
