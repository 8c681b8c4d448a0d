/*
 * Keeps login items as desktop-entry files in the user's autostart folder, which are the only
 * state: each call reads the folder afresh. Listing parses the entries and orders them by
 * modification time, so those times carry the order of adding. Adding lists first to find
 * duplicates and the newest time, then writes a new entry and dates it last if needed. Text passes
 * through quoting and escaping on the way out and through their reverses, in opposite order, on
 * the way in.
 */
#include "platform/workspace/login_items.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string_view>
#include <system_error>

#include "platform/foundation/bundle.h"
#include "platform/foundation/files.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// Holds the path that was added. For a bundle, Exec names the executable inside it, from which the
// bundle could not be told when looking for duplicates.
constexpr std::string_view kTargetKey = "X-Quorvel-Target";
constexpr size_t kMaxEntryBytes = 1 << 20;

// The string unescaping of desktop-entry values (\s \n \t \r \\).
std::string unescapeValue(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is kept.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out.push_back(v[i]);
            continue;
        }
        char c = v[++i];
        switch (c) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case '\\': out.push_back('\\'); break;
            // Unknown escapes keep their backslash, so that a quoting escape such as \" is still
            // there for firstExecArgument.
            default:
                out.push_back('\\');
                out.push_back(c);
                break;
        }
    }
    return out;
}

std::string escapeValue(std::string_view v) {
    std::string out;
    for (char c : v) {
        if (c == '\\')
            out += "\\\\";
        else
            out.push_back(c);
    }
    // parseEntry strips spaces before a value, so a leading one survives only as \s: " My App" is
    // written "\sMy App".
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

// The first argument of an Exec value (after string unescaping): quoting with
// double quotes, where backslash escapes " ` $ and \ .
std::string firstExecArgument(std::string_view exec) {
    size_t i = 0;
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
    std::string arg;
    bool quoted = false;
    for (; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size())
                arg.push_back(exec[++i]);
            else if (c == '"')
                quoted = false;
            else
                arg.push_back(c);
        } else if (c == '"') {
            // Quotes may open in the middle of an argument: a"b c"d reads as "ab cd".
            quoted = true;
        } else if (c == ' ' || c == '\t') {
            // The first unquoted blank ends the program; its arguments are ignored.
            break;
        } else {
            arg.push_back(c);
        }
    }
    // Field codes are doubled percent signs in a literal argument.
    std::string out;
    for (size_t k = 0; k < arg.size(); ++k) {
        out.push_back(arg[k]);
        // Skips the second sign of a pair: "100%%" becomes "100%", while a single one, as in "%U",
        // stays.
        if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') ++k;
    }
    return out;
}

// The reverse of firstExecArgument: /opt/50% $x becomes "/opt/50%% \$x", with the quotes as part
// of the result.
std::string quoteExecArgument(std::string_view arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    out.push_back('"');
    return out;
}

// The strings are already unescaped, but exec still has its quoting and doubled percent signs.
struct Entry {
    std::string name, exec, target;
    bool hidden = false;
};

std::optional<Entry> parseEntry(const fs::path& file) {
    auto bytes = readFileBytes(file, kMaxEntryBytes);
    if (!bytes) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    Entry e;
    // Only keys of the main group count; action groups in the same file carry a Name and Exec of
    // their own, which would overwrite the entry's.
    bool inMain = false;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        // Splits at the first '=', so a value may contain further ones.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        // Keys must match exactly, so a translated "Name[de]" is passed over. When a key is
        // repeated, the last one wins.
        if (key == "Name")
            e.name = unescapeValue(value);
        else if (key == "Exec")
            e.exec = unescapeValue(value);
        else if (key == kTargetKey)
            e.target = unescapeValue(value);
        else if (key == "Hidden")
            e.hidden = value == "true";
    }
    return e;
}

std::optional<fs::path> autostartFolder() { return folder(Folder::Autostart, Domain::User, true); }

// Carries the modification time beside the item, for the sort here and for addLoginItem to date a
// new entry.
struct Listed {
    LoginItem item;
    fs::file_time_type mtime;
};

// None means that the folder could not be had or opened, which differs from an empty list:
// addLoginItem stops on none, as it could not see duplicates.
std::optional<std::vector<Listed>> listEntries() {
    auto dir = autostartFolder();
    if (!dir) return std::nullopt;
    std::error_code ec;
    fs::directory_iterator it(*dir, ec);
    if (ec) return std::nullopt;
    std::vector<Listed> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        const fs::path& p = it->path();
        if (p.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
        auto e = parseEntry(p);
        // By the desktop-entry standard a hidden entry counts as deleted, so it is neither listed
        // nor taken for a duplicate.
        if (!e || e->hidden) continue;
        Listed l;
        l.item.displayName = e->name.empty() ? p.stem().string() : e->name;
        // Entries made by other programs lack our key; for them the program named in Exec stands
        // as the target.
        l.item.target = !e->target.empty() ? fs::path(e->target) : fs::path(firstExecArgument(e->exec));
        l.item.entryFile = p;
        l.mtime = fs::last_write_time(p, ec);
        out.push_back(std::move(l));
    }
    // The path breaks ties between equal times, so the order does not depend on how the folder is
    // read.
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
        if (a.mtime != b.mtime) return a.mtime < b.mtime;
        return a.item.entryFile < b.item.entryFile;
    });
    return out;
}

// A file name for the entry: the target's name with everything but letters,
// digits, '.', '_' and '-' replaced, so the entry's desktop id stays plain.
std::string entryStem(const fs::path& target) {
    std::string s = target.stem().string();
    for (char& c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are replaced whatever the locale says of them: "Mein Büro" becomes
        // "Mein-B--ro", as ü takes two bytes in UTF-8.
        if (!(std::isalnum(u) || c == '.' || c == '_' || c == '-') || u >= 0x80) c = '-';
    }
    // A leading dot would make the entry a hidden file, so ".foo" becomes "item.foo".
    if (s.empty() || s.front() == '.') s.insert(0, "item");
    return s;
}

}  // namespace

std::optional<std::vector<LoginItem>> loginItems() {
    auto listed = listEntries();
    if (!listed) return std::nullopt;
    std::vector<LoginItem> out;
    out.reserve(listed->size());
    for (auto& l : *listed) out.push_back(std::move(l.item));
    return out;
}

bool addLoginItem(const fs::path& targetIn) {
    if (targetIn.empty()) return false;
    fs::path target = targetIn.lexically_normal();
    // "/opt/Foo.app/" has an empty last component; dropping it gives the same target as without
    // the slash. The root stays without a name and is refused next.
    if (!target.has_filename()) target = target.parent_path();
    if (!target.is_absolute() || !target.has_filename()) return false;
    std::string targetText = target.string();
    // A line break or other control character would end the entry's value and
    // let the rest of the name be read as keys of its own.
    for (unsigned char c : targetText)
        if (c < 0x20 || c == 0x7f) return false;

    auto existing = listEntries();
    if (!existing) return false;
    fs::file_time_type newest{};
    for (const auto& l : *existing) {
        // Adding a target twice succeeds and leaves the existing entry, with its place in the
        // order, as it is.
        if (l.item.target == target) return true;
        newest = std::max(newest, l.mtime);
    }

    std::string exec = targetText;
    std::error_code ec;
    // A folder cannot be executed, so it must be a bundle with an executable. Any other target is
    // put into Exec itself.
    if (fs::is_directory(target, ec)) {
        auto bundle = Bundle::open(target);
        auto executable = bundle ? bundle->executablePath() : std::nullopt;
        if (!executable) return false;
        exec = executable->string();
    }

    auto dir = autostartFolder();
    if (!dir) return false;
    std::string stem = entryStem(target);
    fs::path file = *dir / (stem + ".desktop");
    // exists follows links and is false for a dangling one, so links are tested separately to keep
    // their names taken. Tries Foo.desktop, then Foo-2.desktop up to Foo-999.desktop.
    for (int n = 2; fs::exists(file, ec) || fs::is_symlink(file, ec); ++n) {
        if (n > 999) return false;
        file = *dir / (stem + "-" + std::to_string(n) + ".desktop");
    }

    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + escapeValue(target.stem().string()) + "\n";
    // Quoted first, then escaped, so a '$' in the path stands as \\$ in the file. parseEntry
    // undoes the escaping, listEntries then the quoting.
    text += "Exec=" + escapeValue(quoteExecArgument(exec)) + "\n";
    text += std::string(kTargetKey) + "=" + escapeValue(targetText) + "\n";
    if (!writeFileAtomically(file, text)) return false;

    // Date the new entry after every existing one, so it lists last even when
    // the file system's clock has not moved since the previous write.
    auto written = fs::last_write_time(file, ec);
    // If the newest entry and this one both read 12.000 s, this one is set to 12.001 s. Failing to
    // set it affects only the order, so the item still counts as added.
    if (!ec && existing->size() && written <= newest)
        fs::last_write_time(file, newest + std::chrono::milliseconds(1), ec);
    return true;
}

bool removeLoginItem(const LoginItem& item) {
    auto dir = autostartFolder();
    if (!dir) return false;
    // Only an entry of the user's autostart folder is ever deleted, whatever
    // path the caller hands in.
    if (item.entryFile.extension() != ".desktop" ||
        item.entryFile.parent_path().lexically_normal() != dir->lexically_normal())
        return false;
    std::error_code ec;
    fs::remove(item.entryFile, ec);
    // Success means that nothing is left at the path, so an entry already gone counts too.
    // symlink_status sees a remaining link even when its target is missing.
    return !fs::exists(fs::symlink_status(item.entryFile, ec));
}

}  // namespace platform
