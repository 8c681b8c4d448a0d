/*
 * Opens a bundle folder, reads its Info.plist and finds its executable, resources and translated
 * strings. Bundle::open settles the layout once, and the later lookups build on the contents and
 * resources folders it chose. Names are checked with staysInside before they are joined to a path.
 * Language lookups walk languageOrder, which is built from the environment through
 * preferredLanguages. The file also packs version texts into comparable numbers and publishes the
 * process's main bundle.
 */
#include "platform/foundation/bundle.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>

#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"

namespace fs = std::filesystem;

namespace platform {

// Parsed string tables, by "<language>/<table>"; a table that is missing or
// damaged is remembered as absent so it is not read again.
struct Bundle::Cache {
    // Guards tables. It sits behind the bundle's pointer, so the const localizedString can lock it
    // and fill the map.
    std::mutex lock;
    std::map<std::string, std::optional<Dictionary>, std::less<>> tables;
};

namespace {

std::string stringOf(const Dictionary& d, std::string_view key) {
    const std::string* s = stringAt(d, key);
    return s ? *s : std::string();
}

// A name from a caller may hold a subfolder, but it must stay inside the
// bundle: no absolute paths, no "..", and no NUL, which would cut the path
// short where it reaches the system ("..\0x" is no ".." here, but is there).
bool staysInside(std::string_view relative) {
    // A leading slash must be refused because joining an absolute path to a folder discards the
    // folder.
    if (holdsNul(relative) || (!relative.empty() && relative.front() == '/')) return false;
    // Whole path parts are compared, so "a..b" passes and "x/../y" does not.
    for (const auto& part : fs::path(relative))
        if (part == "..") return false;
    return true;
}

std::string resourceFileName(std::string_view name, std::string_view type) {
    std::string file(name);
    // The type may come with or without its dot: "icon" with "png" or ".png" gives "icon.png".
    if (!type.empty() && type.front() == '.') type.remove_prefix(1);
    if (!type.empty()) file += "." + std::string(type);
    return file;
}

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" -> "en".
std::string cleanLocale(std::string_view s) {
    const size_t cut = s.find_first_of(".@");
    if (cut != std::string_view::npos) s = s.substr(0, cut);
    // Compared after the cut, so "C.UTF-8" becomes "en" too.
    if (s == "C" || s == "POSIX") return "en";
    return std::string(s);
}

std::string baseLanguage(const std::string& lang) {
    const size_t cut = lang.find_first_of("_-");
    return cut == std::string::npos ? lang : lang.substr(0, cut);
}

// Keeps the first occurrence, so a list's order remains its order of preference.
void addOnce(std::vector<std::string>& list, std::string s) {
    if (!s.empty() && std::find(list.begin(), list.end(), s) == list.end()) list.push_back(std::move(s));
}

}  // namespace

std::optional<Bundle> Bundle::open(const fs::path& root) {
    if (holdsNul(root.native())) return std::nullopt;
    Bundle b;
    b.root_ = root;
    // With an error code, a failed file check counts as "not there" and does not throw.
    std::error_code ec;
    // The Contents layout is tried first and wins when a folder has both; otherwise the root
    // itself serves as contents.
    if (fs::is_regular_file(root / "Contents/Info.plist", ec)) {
        b.contents_ = root / "Contents";
    } else if (fs::is_regular_file(root / "Info.plist", ec)) {
        b.contents_ = root;
    } else {
        return std::nullopt;
    }
    auto info = readPlistFile(b.contents_ / "Info.plist");
    // A property list that cannot be read, or whose top level is no dictionary, means no bundle at
    // all.
    if (!info || !info->dictionary()) return std::nullopt;
    b.info_ = std::move(*info->dictionary());
    b.resources_ = b.contents_ / "Resources";
    b.cache_ = std::make_shared<Cache>();
    return b;
}

std::string Bundle::identifier() const { return stringOf(info_, "CFBundleIdentifier"); }
std::string Bundle::executableName() const { return stringOf(info_, "CFBundleExecutable"); }
std::string Bundle::version() const { return stringOf(info_, "CFBundleVersion"); }
std::string Bundle::shortVersion() const { return stringOf(info_, "CFBundleShortVersionString"); }
uint32_t Bundle::versionNumber() const { return packVersionString(version()); }

std::optional<fs::path> Bundle::executablePath() const {
    const std::string name = executableName();
    // The name comes from Info.plist and is checked like a caller's. An empty one would otherwise
    // name the MacOS folder itself.
    if (name.empty() || !staysInside(name)) return std::nullopt;
    fs::path p = contents_ / "MacOS" / name;
    if (isReachable(p)) return p;
    // Only a bundle without a Contents folder may keep its executable directly in the root.
    if (contents_ == root_ && isReachable(root_ / name)) return root_ / name;
    return std::nullopt;
}

// Puts each language's base form right after it: preferences de_AT and fr give de_AT, de, fr, en,
// English, Base.
std::vector<std::string> Bundle::languageOrder() const {
    std::vector<std::string> order;
    for (const std::string& lang : preferredLanguages()) {
        addOnce(order, lang);
        addOnce(order, baseLanguage(lang));
    }
    for (const char* fallback : {"en", "English", "Base"}) addOnce(order, fallback);
    return order;
}

std::optional<fs::path> Bundle::resource(std::string_view name, std::string_view type,
                                         std::string_view subfolder) const {
    const std::string file = resourceFileName(name, type);
    // The joined file name is checked, so a slash or ".." in the type is caught as well.
    if (name.empty() || !staysInside(file) || !staysInside(subfolder)) return std::nullopt;
    const fs::path relative = fs::path(subfolder) / file;
    std::error_code ec;
    // A language's copy wins over the one directly in Resources, and the subfolder is looked for
    // inside the .lproj folder.
    for (const std::string& lang : languageOrder()) {
        fs::path p = resources_ / (lang + ".lproj") / relative;
        if (fs::exists(p, ec)) return p;
    }
    fs::path p = resources_ / relative;
    if (fs::exists(p, ec)) return p;
    return std::nullopt;
}

std::vector<fs::path> Bundle::resources(std::string_view type, std::string_view subfolder) const {
    std::vector<fs::path> out;
    if (!staysInside(subfolder)) return out;
    if (!type.empty() && type.front() == '.') type.remove_prefix(1);
    auto entries = listDirectory(resources_ / subfolder);
    if (!entries) return out;
    for (const DirectoryEntry& e : *entries) {
        if (e.hidden) continue;
        const std::string ext = e.path.extension().string();
        // The comparison is case-sensitive and sees only the last extension, so "tar.gz" matches
        // nothing. The size test keeps out names that end in a bare dot. An empty type takes every
        // entry that is not hidden.
        if (type.empty() || (ext.size() > 1 && std::string_view(ext).substr(1) == type)) out.push_back(e.path);
    }
    return out;
}

std::string Bundle::localizedString(std::string_view key, std::string_view table) const {
    const std::string tableName = table.empty() ? std::string("Localizable") : std::string(table);
    if (!cache_ || !staysInside(tableName)) return std::string(key);
    for (const std::string& lang : languageOrder()) {
        const std::string cacheKey = lang + "/" + tableName;
        // Held while the table is read and parsed, so two threads never load the same one twice,
        // and until the found string has been copied out.
        std::lock_guard<std::mutex> guard(cache_->lock);
        auto it = cache_->tables.find(cacheKey);
        if (it == cache_->tables.end()) {
            std::optional<Dictionary> parsed;
            if (auto v = readPlistFile(resources_ / (lang + ".lproj") / (tableName + ".strings")))
                if (const Dictionary* d = v->dictionary()) parsed = std::move(*d);
            // Stored even when nothing was parsed; that empty entry is what prevents another read.
            it = cache_->tables.emplace(cacheKey, std::move(parsed)).first;
        }
        if (!it->second) continue;
        // A key missing from this table falls through to the next language, and to the key itself
        // after the last.
        if (const std::string* s = stringAt(*it->second, key)) return *s;
    }
    return std::string(key);
}

std::vector<std::string> Bundle::localizations() const {
    std::vector<std::string> out;
    auto entries = listDirectory(resources_);
    if (!entries) return out;
    for (const DirectoryEntry& e : *entries)
        if (e.isFolder && !e.hidden && e.path.extension() == ".lproj") out.push_back(e.path.stem().string());
    return out;
}

// Packs a version so that later versions compare greater: from the top, four bits each for tens,
// units, minor and maintenance, then a byte each for stage and release. "10.4.2" gives 0x10428000
// and "1.2b3" gives 0x01206003. Accepted text always has a non-zero stage, so 0 can only mean
// malformed.
uint32_t packVersionString(std::string_view text) {
    // Ten characters is the longest form accepted, as in "12.3.4b255". Refusing empty text also
    // makes the first read of text[i] valid.
    if (text.empty() || text.size() > 10) return 0;
    size_t i = 0;
    auto digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    auto atEnd = [&] { return i == text.size(); };
    auto stageOf = [](char c) -> uint32_t {
        switch (c) {
            case 'd': return 0x20;
            case 'a': return 0x40;
            case 'b': return 0x60;
            case 'f': return 0x80;
            default: return 0;
        }
    };

    // The stage starts as that of 'f', so "1.2" and "1.2f" pack alike.
    uint32_t tens = 0, units = 0, minor = 0, maintenance = 0, stage = 0x80, release = 0;
    // Major: one or two digits, or none when the text starts with ".".
    if (digit(i) && digit(i + 1)) {
        tens = uint32_t(text[i] - '0');
        units = uint32_t(text[i + 1] - '0');
        i += 2;
    } else if (digit(i)) {
        units = uint32_t(text[i] - '0');
        i += 1;
    } else if (text[i] != '.') {
        return 0;
    }

    // Then up to two ".digit" elements, each allowed to be the last.
    uint32_t* const dotted[2] = {&minor, &maintenance};
    for (uint32_t* field : dotted) {
        if (atEnd()) return (tens << 28) | (units << 24) | (minor << 20) | (maintenance << 16) | (stage << 8);
        if (text[i] != '.') break;
        // Each element holds a single digit. In "1.12" the second digit is then taken for a stage
        // letter and the text is refused.
        if (!digit(i + 1)) return 0;
        *field = uint32_t(text[i + 1] - '0');
        i += 2;
    }

    if (!atEnd()) {
        // Digits stopped at something other than the end: it must be a stage letter.
        stage = stageOf(text[i]);
        if (stage == 0) return 0;
        ++i;
        size_t digits = 0;
        while (digit(i) && digits < 3) {
            release = release * 10 + uint32_t(text[i] - '0');
            ++i;
            ++digits;
        }
        // A release above 255 would spill into the stage byte, so "1.0b256" is refused.
        if (!atEnd() || release > 255) return 0;
    }
    return (tens << 28) | (units << 24) | (minor << 20) | (maintenance << 16) | (stage << 8) | release;
}

namespace {
// Every bundle ever set stays alive, so a pointer handed out earlier (perhaps
// to another thread) never dangles when a later main or test replaces it.
std::mutex gMainLock;
// A list, because adding to it never moves the bundles already there.
std::list<Bundle> gMainBundles;
std::atomic<const Bundle*> gMain{nullptr};
}  // namespace

// Pairs with the release store in setMainBundle, so a reader on another thread sees a fully built
// bundle.
const Bundle* mainBundle() { return gMain.load(std::memory_order_acquire); }

void setMainBundle(std::optional<Bundle> b) {
    // Clearing only resets the pointer; earlier bundles stay in the list.
    if (!b) {
        gMain.store(nullptr, std::memory_order_release);
        return;
    }
    // Held until the pointer is stored, so concurrent calls cannot publish a bundle other than the
    // one each has just added.
    std::lock_guard<std::mutex> guard(gMainLock);
    gMainBundles.push_back(std::move(*b));
    gMain.store(&gMainBundles.back(), std::memory_order_release);
}

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> out;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            // Empty pieces, as in "de::fr", are dropped by addOnce. Regions are kept here, unlike
            // below.
            addOnce(out, cleanLocale(rest.substr(0, colon)));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    // Consulted only when LANGUAGE yields nothing. The first variable that is not empty decides
    // alone, reduced to its base: "de_DE.UTF-8" gives "de".
    if (out.empty()) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* v = std::getenv(name);
            if (!v || !*v) continue;
            addOnce(out, baseLanguage(cleanLocale(v)));
            break;
        }
    }
    // Callers thus always get at least one language.
    if (out.empty()) out.push_back("en");
    return out;
}

}  // namespace platform
