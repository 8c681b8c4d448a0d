#include "platform/foundation/defaults.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"

namespace fs = std::filesystem;

namespace platform::defaults {
namespace {

// What a file looked like when it was read; a different stamp means another
// process (or a tool) wrote it since.
struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

struct Loaded {
    Stamp stamp;
    bool damaged = false;
    Dictionary values;
};

// Keyed by the file's full path, so a change of HOME (as tests make) never
// reads another home's cached values.
std::mutex gLock;
std::map<std::string, Loaded, std::less<>> gCache;

std::optional<fs::path> domainFile(std::string_view domain) {
    // A domain is a file name in the Preferences folder, never a path.
    if (domain.empty() || domain == "." || domain == ".." || domain.find('/') != std::string_view::npos ||
        domain.find('\0') != std::string_view::npos)
        return std::nullopt;
    auto prefs = folder(Folder::Preferences, Domain::User);
    if (!prefs) return std::nullopt;
    return *prefs / (std::string(domain) + ".plist");
}

Stamp stampOf(const fs::path& file) {
    struct stat st {};
    Stamp s;
    if (::stat(file.c_str(), &st) != 0) return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// The current content of a domain file, reread only when its stamp changed.
// Caller holds gLock.
Loaded& load(const fs::path& file) {
    const Stamp now = stampOf(file);
    auto it = gCache.find(file.native());
    if (it != gCache.end() && it->second.stamp == now) return it->second;
    Loaded fresh;
    fresh.stamp = now;
    if (now.exists) {
        auto v = readPlistFile(file);
        if (v && v->dictionary())
            fresh.values = std::move(*v->dictionary());
        else
            fresh.damaged = true;
    }
    auto [slot, inserted] = gCache.insert_or_assign(file.native(), std::move(fresh));
    (void)inserted;
    return slot->second;
}

bool store(const fs::path& file, Loaded& entry, Dictionary values) {
    auto bytes = serializePlist(Value(values), PlistFormat::Binary);
    if (!bytes || !writeFileAtomically(file, *bytes)) return false;
    entry.values = std::move(values);
    entry.damaged = false;
    entry.stamp = stampOf(file);
    return true;
}

}  // namespace

std::optional<Value> get(std::string_view key, std::string_view domainName) {
    auto file = domainFile(domainName);
    if (!file) return std::nullopt;
    std::lock_guard<std::mutex> guard(gLock);
    const Loaded& entry = load(*file);
    auto it = entry.values.find(key);
    if (it == entry.values.end()) return std::nullopt;
    return it->second;
}

bool set(std::string_view key, const Value& value, std::string_view domainName) {
    if (value.isNull()) return remove(key, domainName);
    auto file = domainFile(domainName);
    if (!file) return false;
    std::lock_guard<std::mutex> guard(gLock);
    Loaded& entry = load(*file);
    // A damaged file holds nothing we could keep; it is replaced.
    Dictionary values = entry.damaged ? Dictionary{} : entry.values;
    auto it = values.find(key);
    if (!entry.damaged && it != values.end() && it->second == value && it->second.type() == value.type()) return true;
    values.insert_or_assign(std::string(key), value);
    return store(*file, entry, std::move(values));
}

bool remove(std::string_view key, std::string_view domainName) {
    auto file = domainFile(domainName);
    if (!file) return false;
    std::lock_guard<std::mutex> guard(gLock);
    Loaded& entry = load(*file);
    auto it = entry.values.find(key);
    if (it == entry.values.end()) return true;  // nothing to do; a damaged file is left alone
    Dictionary values = entry.values;
    values.erase(std::string(key));
    return store(*file, entry, std::move(values));
}

Dictionary domain(std::string_view domainName) {
    auto file = domainFile(domainName);
    if (!file) return {};
    std::lock_guard<std::mutex> guard(gLock);
    return load(*file).values;
}

bool removeDomain(std::string_view domainName) {
    auto file = domainFile(domainName);
    if (!file) return false;
    std::lock_guard<std::mutex> guard(gLock);
    gCache.erase(file->native());
    std::error_code ec;
    fs::remove(*file, ec);
    return !fs::exists(fs::symlink_status(*file, ec));
}

bool synchronize(std::string_view domainName) {
    auto file = domainFile(domainName);
    if (!file) return false;
    std::lock_guard<std::mutex> guard(gLock);
    gCache.erase(file->native());
    return !load(*file).damaged;
}

}  // namespace platform::defaults
