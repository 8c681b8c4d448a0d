/*
 * Resolves the standard folders for a user and for the local installation, lists directories,
 * moves file contents in and out whole, and keeps Finder info and resource forks in extended
 * attributes. Folder lookups build a path from the environment and touch the disk only when asked
 * to create or to filter. Both file writers fill a new, exclusively created file, which is removed
 * again if a step fails. Forks are built and searched purely in memory; thin wrappers move the
 * bytes to and from the attribute. Failures come back as nullopt or false, and no state is kept
 * between calls.
 */
#include "platform/foundation/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#ifndef QV_INSTALL_PREFIX
// Used by localPrefix() when the environment gives no override; a build can define its own value.
#define QV_INSTALL_PREFIX "/usr/local"
#endif

namespace fs = std::filesystem;

namespace platform {
namespace {

// On Linux, ordinary processes may set attributes only under the "user." prefix, so both names
// carry it.
constexpr const char* kFinderInfoAttribute = "user.com.apple.FinderInfo";
constexpr const char* kResourceForkAttribute = "user.com.apple.ResourceFork";
// finderInfo() rejects a value of any other size. Type sits in bytes 0 to 3, creator in bytes 4 to
// 7.
constexpr size_t kFinderInfoSize = 32;

// An unset variable and an empty one look the same to callers, so they test only for empty.
std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// HOME wins over the password database, and "/" is the last resort, so the result is never empty.
fs::path homeFolder() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// An XDG base variable counts only when it holds an absolute path, as the
// base-directory rules say; otherwise the default below HOME applies.
fs::path xdgFolder(const char* variable, const char* fallbackBelowHome) {
    // With HOME=/home/a and XDG_CONFIG_HOME=conf, the relative value is ignored and ".config"
    // gives /home/a/.config.
    std::string v = environment(variable);
    if (!v.empty() && v.front() == '/') return v;
    return homeFolder() / fallbackBelowHome;
}

// Read afresh on each call, so a changed variable takes effect at once.
fs::path localPrefix() {
    std::string v = environment("QV_LOCAL_DOMAIN");
    if (!v.empty()) return v;
    return QV_INSTALL_PREFIX;
}

// Application support and library share one folder here, so names stored through either kind must
// not clash.
std::optional<fs::path> userFolder(Folder kind) {
    switch (kind) {
        case Folder::ApplicationSupport:
        case Folder::Library: return xdgFolder("XDG_DATA_HOME", ".local/share");
        case Folder::Preferences: return xdgFolder("XDG_CONFIG_HOME", ".config");
        case Folder::PreferencePanes: return xdgFolder("XDG_DATA_HOME", ".local/share") / "PreferencePanes";
        case Folder::Caches: return xdgFolder("XDG_CACHE_HOME", ".cache");
        case Folder::Autostart: return xdgFolder("XDG_CONFIG_HOME", ".config") / "autostart";
        case Folder::Desktop: return homeFolder() / "Desktop";
        case Folder::Documents: return homeFolder() / "Documents";
    }
    return std::nullopt;
}

// Caches, desktop and documents exist only per user, so they have no local folder.
std::optional<fs::path> localFolder(Folder kind) {
    const fs::path prefix = localPrefix();
    switch (kind) {
        case Folder::ApplicationSupport:
        case Folder::Library: return prefix / "share";
        case Folder::PreferencePanes: return prefix / "share/PreferencePanes";
        case Folder::Preferences: return prefix / "etc/xdg";
        case Folder::Autostart: return prefix / "etc/xdg/autostart";
        case Folder::Caches:
        case Folder::Desktop:
        case Folder::Documents: return std::nullopt;
    }
    return std::nullopt;
}

bool isPackageExtension(const std::string& ext) {
    static const std::array<const char*, 10> kPackages = {".app",        ".prefpane", ".bundle", ".framework",
                                                          ".plugin",     ".kext",     ".saver",  ".qlgenerator",
                                                          ".mdimporter", ".xpc"};
    // The extension is compared with its dot and in lower case, so ".App" matches ".app". The
    // lambda takes unsigned char because tolower is undefined for negative values.
    std::string lower = ext;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find_if(kPackages.begin(), kPackages.end(), [&](const char* p) { return lower == p; }) !=
           kPackages.end();
}

std::optional<Data> readAttribute(const fs::path& file, const char* name) {
    if (holdsNul(file.native())) return std::nullopt;
    // The size may change between the two calls; retry a few times rather
    // than read a truncated value.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // A null buffer of size 0 asks only for the current length of the value.
        ssize_t size = ::getxattr(file.c_str(), name, nullptr, 0);
        if (size < 0) return std::nullopt;
        Data bytes(static_cast<size_t>(size));
        ssize_t got = ::getxattr(file.c_str(), name, bytes.data(), bytes.size());
        if (got >= 0) {
            // The value may have shrunk since its size was asked, so the unused tail is cut off.
            bytes.resize(static_cast<size_t>(got));
            return bytes;
        }
        // ERANGE means the value grew past the buffer, which is worth another round; other errors
        // are final.
        if (errno != ERANGE) return std::nullopt;
    }
    return std::nullopt;
}

// Flag 0 creates the attribute or replaces an existing one.
bool writeAttribute(const fs::path& file, const char* name, const Data& bytes) {
    return !holdsNul(file.native()) && ::setxattr(file.c_str(), name, bytes.data(), bytes.size(), 0) == 0;
}

// Fork and Finder fields are big-endian whatever the host is. These helpers do no bounds checks;
// the caller must have checked that the whole field lies inside the data.
uint32_t be32(const Data& d, uint64_t at) {
    return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | uint32_t(d[at + 3]);
}
uint16_t be16(const Data& d, uint64_t at) { return static_cast<uint16_t>((d[at] << 8) | d[at + 1]); }
void put32(Data& d, size_t at, uint32_t v) {
    d[at] = uint8_t(v >> 24);
    d[at + 1] = uint8_t(v >> 16);
    d[at + 2] = uint8_t(v >> 8);
    d[at + 3] = uint8_t(v);
}
void put16(Data& d, size_t at, uint16_t v) {
    d[at] = uint8_t(v >> 8);
    d[at + 1] = uint8_t(v);
}

// Layout of a resource fork, as far as a lookup needs it.
constexpr uint64_t kHeaderSize = 16;
constexpr uint64_t kMapHeaderSize = 28;  // header copy, next map, file ref, attributes, two offsets
// Type code (4 bytes), number of references less one (2), offset of its reference list from the
// type list (2).
constexpr uint64_t kTypeEntrySize = 8;
// Id (2 bytes), name offset (2), attributes and data offset (4), then 4 bytes left zero when
// writing.
constexpr uint64_t kReferenceSize = 12;
constexpr size_t kDataStart = 256;  // data conventionally follows 256 bytes of header space

// A new file in the folder, named prefix and a random suffix, created
// exclusively: never through a link planted at its name, never over a file
// already there. mode goes through the umask as for any new file.
int createExclusive(const fs::path& folder, const std::string& prefix, mode_t mode, fs::path& created) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        // sizeof counts the closing NUL of the literal, hence the minus one: 62 usable characters.
        for (int i = 0; i < 12; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        created = folder / name;
        int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a name already taken is worth another try. On other errors -1 goes back at once,
        // and created then names a file this call did not make.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// write() may take only part of the data, so the loop continues behind what was taken. A result of
// 0 counts as failure, since repeating it could loop forever.
bool writeAll(int fd, const void* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, static_cast<const char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Without create the path is returned whether or not it exists; with create, nullopt also means
// the folder could not be made.
std::optional<fs::path> folder(Folder kind, Domain domain, bool create) {
    std::optional<fs::path> p;
    switch (domain) {
        case Domain::User: p = userFolder(kind); break;
        case Domain::Local: p = localFolder(kind); break;
        case Domain::Network:
        case Domain::System: return std::nullopt;
    }
    if (p && create && !createFolder(*p)) return std::nullopt;
    return p;
}

std::vector<fs::path> folders(Folder kind, DomainMask mask, bool create) {
    std::vector<fs::path> out;
    // The order is fixed, user before local, however the mask was put together. Network and system
    // have no folders and add nothing.
    for (Domain d : {Domain::User, Domain::Local, Domain::Network, Domain::System}) {
        if (!(mask & static_cast<unsigned>(d))) continue;
        auto p = folder(kind, d, create);
        std::error_code ec;
        if (p && fs::is_directory(*p, ec)) out.push_back(*p);
    }
    return out;
}

// The C calls stop at the first NUL, so "a\0b" would reach the file "a". Path functions here
// refuse such names first.
bool holdsNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

bool isReachable(const fs::path& p) {
    if (p.empty() || holdsNul(p.native())) return false;
    std::error_code ec;
    // Follows links, so a link whose target is gone is not reachable.
    return fs::exists(p, ec);
}

bool createFolder(const fs::path& p) {
    if (p.empty() || holdsNul(p.native())) return false;
    std::error_code ec;
    fs::create_directories(p, ec);
    // create_directories returns false for a folder that already exists, so its result says
    // little; what stands there afterwards decides.
    return fs::is_directory(p, ec);
}

std::optional<std::vector<DirectoryEntry>> listDirectory(const fs::path& dir) {
    if (holdsNul(dir.native())) return std::nullopt;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    std::vector<DirectoryEntry> out;
    for (const fs::directory_entry& e : it) {
        DirectoryEntry d;
        d.path = e.path();
        const std::string name = d.path.filename().string();
        d.hidden = !name.empty() && name.front() == '.';
        std::error_code lec;
        // symlink_status looks at the entry itself, while the status call below follows a link to
        // its target. Both views are needed to tell a link from what it points to.
        d.isAlias = fs::is_symlink(fs::symlink_status(d.path, lec));
        std::error_code sec;
        const fs::file_status target = fs::status(d.path, sec);
        const bool targetExists = !sec && fs::exists(target);
        if (d.isAlias) d.aliasReadable = targetExists && ::access(d.path.c_str(), R_OK) == 0;
        // A dangling link skips this block and keeps the default flags, but is still listed.
        if (targetExists) {
            d.isFolder = fs::is_directory(target);
            d.isPackage = d.isFolder && isPackageExtension(d.path.extension().string());
            // Folders normally carry the execute bit too, so only regular files are asked.
            d.isExecutable = fs::is_regular_file(target) && ::access(d.path.c_str(), X_OK) == 0;
        }
        out.push_back(std::move(d));
    }
    // Directory order is arbitrary, so entries are sorted by the bytes of their names: "B" comes
    // before "a".
    std::sort(out.begin(), out.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        return a.path.filename().native() < b.path.filename().native();
    });
    return out;
}

std::optional<FinderInfo> finderInfo(const fs::path& file) {
    auto bytes = readAttribute(file, kFinderInfoAttribute);
    if (!bytes || bytes->size() != kFinderInfoSize) return std::nullopt;
    return FinderInfo{be32(*bytes, 0), be32(*bytes, 4)};
}

bool setFinderInfo(const fs::path& file, FinderInfo info) {
    // Starts from the stored value so that the 24 bytes behind type and creator survive. A missing
    // attribute starts as zeros, and resize corrects a wrong length.
    Data bytes = readAttribute(file, kFinderInfoAttribute).value_or(Data{});
    bytes.resize(kFinderInfoSize, 0);
    put32(bytes, 0, info.type);
    put32(bytes, 4, info.creator);
    return writeAttribute(file, kFinderInfoAttribute, bytes);
}

// Walks header, type list, reference list and data, checking each range before reading it. nullopt
// means either not found or malformed. With duplicate type and id the first one wins.
std::optional<Data> findForkResource(const Data& fork, uint32_t type, int16_t id) {
    // All arithmetic in 64 bits, so no sum of 32-bit fields can wrap.
    const uint64_t size = fork.size();
    if (size < kHeaderSize) return std::nullopt;
    const uint64_t dataOffset = be32(fork, 0);
    const uint64_t mapOffset = be32(fork, 4);
    const uint64_t dataLength = be32(fork, 8);
    const uint64_t mapLength = be32(fork, 12);
    if (dataOffset + dataLength > size || mapOffset + mapLength > size) return std::nullopt;
    // The type list offset is read at byte 24 of the map, so the map header must be complete
    // first.
    if (mapLength < kMapHeaderSize) return std::nullopt;
    const uint64_t mapEnd = mapOffset + mapLength;

    const uint64_t typeList = mapOffset + be16(fork, mapOffset + 24);
    if (typeList + 2 > mapEnd) return std::nullopt;
    // The stored count is one less than the number of types; 0xFFFF is an empty list.
    const uint16_t storedTypes = be16(fork, typeList);
    // A stored 0 means one type, a stored 2 means three.
    const uint64_t typeCount = storedTypes == 0xFFFF ? 0 : uint64_t(storedTypes) + 1;
    if (typeList + 2 + typeCount * kTypeEntrySize > mapEnd) return std::nullopt;

    for (uint64_t t = 0; t < typeCount; ++t) {
        const uint64_t entry = typeList + 2 + t * kTypeEntrySize;
        if (be32(fork, entry) != type) continue;
        const uint64_t refCount = uint64_t(be16(fork, entry + 4)) + 1;
        // Reference lists are addressed from the start of the type list, not from the map.
        const uint64_t refList = typeList + be16(fork, entry + 6);
        if (refList + refCount * kReferenceSize > mapEnd) return std::nullopt;
        for (uint64_t r = 0; r < refCount; ++r) {
            const uint64_t ref = refList + r * kReferenceSize;
            // Ids are signed: stored bytes FF FF are id -1.
            if (static_cast<int16_t>(be16(fork, ref)) != id) continue;
            const uint64_t offset = be32(fork, ref + 4) & 0x00FFFFFF;  // low 3 bytes; high byte = attributes
            // The length prefix must fit before it can be read; the check below then covers the
            // bytes it announces.
            if (offset + 4 > dataLength) return std::nullopt;
            const uint64_t length = be32(fork, dataOffset + offset);
            const uint64_t start = dataOffset + offset + 4;
            if (offset + 4 + length > dataLength) return std::nullopt;
            return Data(fork.begin() + static_cast<std::ptrdiff_t>(start),
                        fork.begin() + static_cast<std::ptrdiff_t>(start + length));
        }
    }
    return std::nullopt;
}

std::optional<Data> resourceForkResource(const fs::path& file, uint32_t type, int16_t id) {
    auto fork = readAttribute(file, kResourceForkAttribute);
    if (!fork) return std::nullopt;
    return findForkResource(*fork, type, id);
}

// Lays out 256 bytes of header space, the data, then the map. One resource of 3 bytes gives 7
// bytes of data and a map of 28 + 10 + 12 = 50, so the map starts at 263 and the fork has 313
// bytes.
Data makeResourceFork(const std::vector<std::tuple<uint32_t, int16_t, Data>>& resources) {
    // Group by type in order of first appearance.
    std::vector<uint32_t> types;
    std::map<uint32_t, std::vector<size_t>> byType;
    for (size_t i = 0; i < resources.size(); ++i) {
        uint32_t t = std::get<0>(resources[i]);
        if (!byType.count(t)) types.push_back(t);
        byType[t].push_back(i);
    }

    Data data;
    std::vector<uint32_t> dataOffsets(resources.size());
    for (uint32_t t : types) {
        for (size_t i : byType[t]) {
            const Data& bytes = std::get<2>(resources[i]);
            // Points at the length prefix, counted from the start of the data section, as
            // findForkResource() expects.
            dataOffsets[i] = static_cast<uint32_t>(data.size());
            size_t at = data.size();
            data.resize(at + 4 + bytes.size());
            put32(data, at, static_cast<uint32_t>(bytes.size()));
            std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at + 4));
        }
    }

    const size_t typeListSize = 2 + types.size() * kTypeEntrySize;
    const size_t mapLength = kMapHeaderSize + typeListSize + resources.size() * kReferenceSize;
    Data map(mapLength, 0);
    put16(map, 24, static_cast<uint16_t>(kMapHeaderSize));
    put16(map, 26, static_cast<uint16_t>(mapLength));                     // empty name list at the end
    put16(map, kMapHeaderSize, static_cast<uint16_t>(types.size() - 1));  // 0xFFFF when empty
    // The first reference list follows the last type entry: with two types, at 2 + 2 * 8 = 18.
    size_t refAt = typeListSize;                                          // relative to the type list
    for (size_t t = 0; t < types.size(); ++t) {
        const size_t entry = kMapHeaderSize + 2 + t * kTypeEntrySize;
        const auto& members = byType[types[t]];
        put32(map, entry, types[t]);
        // Each type here has at least one member, so the count less one cannot wrap.
        put16(map, entry + 4, static_cast<uint16_t>(members.size() - 1));
        put16(map, entry + 6, static_cast<uint16_t>(refAt));
        for (size_t i : members) {
            const size_t ref = kMapHeaderSize + refAt;
            put16(map, ref, static_cast<uint16_t>(std::get<1>(resources[i])));
            put16(map, ref + 2, 0xFFFF);  // no name
            put32(map, ref + 4, dataOffsets[i] & 0x00FFFFFF);
            refAt += kReferenceSize;
        }
    }

    Data fork(kDataStart + data.size() + map.size(), 0);
    const uint32_t mapOffset = static_cast<uint32_t>(kDataStart + data.size());
    put32(fork, 0, static_cast<uint32_t>(kDataStart));
    put32(fork, 4, mapOffset);
    put32(fork, 8, static_cast<uint32_t>(data.size()));
    put32(fork, 12, static_cast<uint32_t>(map.size()));
    // The four header fields must be set before this copy, and the map must receive it before it
    // is copied into the fork.
    std::copy(fork.begin(), fork.begin() + kHeaderSize, map.begin());  // the map starts with a header copy
    std::copy(data.begin(), data.end(), fork.begin() + kDataStart);
    std::copy(map.begin(), map.end(), fork.begin() + mapOffset);
    return fork;
}

bool setResourceFork(const fs::path& file, const Data& fork) {
    return writeAttribute(file, kResourceForkAttribute, fork);
}

// maxBytes is inclusive. A larger file gives nullopt, never a shortened result.
std::optional<Data> readFileBytes(const fs::path& file, size_t maxBytes) {
    if (holdsNul(file.native())) return std::nullopt;
    // Opened without blocking, so that a FIFO or a device named like the
    // file cannot stop the reader; only a regular file is then read.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Checks the open descriptor, not the path, so the file tested is the one read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    Data out;
    std::array<uint8_t, 64 * 1024> buf{};
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // Counts bytes as they arrive rather than using st_size, so a file that grows during
        // reading still meets the limit.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            return std::nullopt;
        }
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    ::close(fd);
    return out;
}

bool writeFileAtomically(const fs::path& file, std::string_view bytes) {
    if (file.empty() || !file.has_filename() || holdsNul(file.native())) return false;
    // A bare file name has no parent path and belongs to the current folder.
    const fs::path parent = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!createFolder(parent)) return false;
    // A unique temporary name, so two writers (threads or processes) never
    // share one; the rename then replaces the file in one step. The file
    // keeps the mode it has; a new one gets the umask's.
    struct stat existing {};
    const bool keepMode = ::stat(file.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    fs::path tmp;
    // The temporary file sits beside its target because rename cannot cross file systems. For
    // "a.plist" it is ".a.plist." and 12 random characters.
    int fd = createExclusive(parent, "." + file.filename().string() + ".", 0666, tmp);
    if (fd < 0) return false;
    // fchmod ignores the umask, so the old permission bits are restored exactly.
    bool ok = !keepMode || ::fchmod(fd, existing.st_mode & 0777) == 0;
    if (ok) ok = writeAll(fd, bytes.data(), bytes.size());
    // The bytes must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (ok) ok = ::fsync(fd) == 0;
    // close can report a delayed write error, so it counts as well, and it runs even after an
    // earlier failure.
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(tmp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// Copies content and permission bits, the latter limited by the umask. The folder must already
// exist, and the finished file is left to the caller.
std::optional<fs::path> copyToNewFile(const fs::path& source, const fs::path& folder, const std::string& prefix) {
    if (holdsNul(source.native()) || holdsNul(folder.native()) || holdsNul(prefix)) return std::nullopt;
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (in < 0) return std::nullopt;
    struct stat st {};
    fs::path copy;
    int out = -1;
    if (::fstat(in, &st) == 0 && S_ISREG(st.st_mode)) out = createExclusive(folder, prefix, st.st_mode & 0777, copy);
    bool ok = out >= 0;
    std::array<uint8_t, 64 * 1024> buf{};
    while (ok) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Zero is the end of the source and a success; a negative result is a read error.
            ok = n == 0;
            break;
        }
        ok = writeAll(out, buf.data(), static_cast<size_t>(n));
    }
    ::close(in);
    // Nothing was created, so this must return before the unlink below: copy may hold the name of
    // a file that was already there.
    if (out < 0) return std::nullopt;
    if (ok) ok = ::fsync(out) == 0;
    if (::close(out) != 0) ok = false;
    if (!ok) {
        ::unlink(copy.c_str());
        return std::nullopt;
    }
    return copy;
}

}  // namespace platform
