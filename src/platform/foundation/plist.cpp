#include "platform/foundation/plist.h"

#include "platform/foundation/files.h"

#include "platform/foundation/text.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

// Nesting deeper than this is refused. libplist's parsers and its free
// recurse once per level, so input is scanned for its nesting (below) before
// libplist sees it: a few megabytes of nested arrays would otherwise exhaust
// the stack inside the library.
constexpr int kMaxDepth = 256;
// Elements around the deepest container of an acceptable XML plist: the
// plist element and a leaf.
constexpr int kXmlSlack = 3;

uint64_t bigEndian(std::string_view s, size_t at, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// libplist builds a fresh copy of an object for every reference to it, so
// a few hundred bytes of arrays that each hold the next one twice would
// expand to billions of objects. A reading may therefore produce no more
// objects than its input has bytes (a file that shares no container never
// comes near: each object but the top takes a reference of at least one
// byte), and no more text and data than kMaxBytes.
constexpr size_t kMaxBytes = size_t{64} << 20;

// Whether a binary plist is safe to hand to libplist: its containers nest at
// most kMaxDepth deep, no string holds a NUL, and its expansion stays within
// the bounds above. Walks the objects reachable from the top once each,
// without recursion; anything malformed (bad offsets, a reference out of
// range, a cycle) answers false.
bool binaryWithinLimits(std::string_view s) {
    constexpr size_t kTrailer = 32;
    if (s.size() < 8 + kTrailer) return false;
    const size_t t = s.size() - kTrailer;
    const size_t offsetSize = static_cast<unsigned char>(s[t + 6]);
    const size_t refSize = static_cast<unsigned char>(s[t + 7]);
    const uint64_t count = bigEndian(s, t + 8, 8);
    const uint64_t top = bigEndian(s, t + 16, 8);
    const uint64_t table = bigEndian(s, t + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
    if (count == 0 || top >= count || table < 8 || table > t || count > (t - table) / offsetSize) return false;
    // Every object takes at least its marker byte ahead of the table.
    if (count > table - 8) return false;

    auto offsetOf = [&](uint64_t i) { return bigEndian(s, table + i * offsetSize, offsetSize); };

    // Where NUL bytes and NUL UTF-16 units (by the parity of their offset)
    // lie, so a string of any length is checked in logarithmic time.
    std::vector<size_t> nulBytes, nulUnits[2];
    for (size_t i = s.find('\0', 8); i < table; i = s.find('\0', i + 1)) {
        nulBytes.push_back(i);
        if (i + 1 < table && s[i + 1] == '\0') nulUnits[i % 2].push_back(i);
    }
    auto holdsNul = [](const std::vector<size_t>& at, size_t begin, size_t end) {
        auto it = std::lower_bound(at.begin(), at.end(), begin);
        return it != at.end() && *it < end;
    };

    // What reading an object builds, its own references included. Both
    // counts saturate just above their bounds, so 32 bits suffice.
    const uint64_t maxObjects = std::min<uint64_t>(s.size(), kMaxBytes);
    struct Object {
        uint32_t objects = 0;
        uint32_t bytes = 0;
        uint16_t height = 0;  // of its children until it is done
        enum : uint8_t { Unvisited, Active, Done } state = Unvisited;
    };
    auto add = [](uint32_t& sum, uint64_t more, uint64_t bound) {
        sum = static_cast<uint32_t>(std::min<uint64_t>(sum + more, bound + 1));
    };
    std::vector<Object> objects(count);

    struct Refs {
        size_t first = 0;
        uint64_t n = 0;
        bool container = false;
    };
    // Fills in a leaf's expansion and answers the references a container
    // holds (keys and values alike). A string holding a NUL fails: libplist
    // aborts on reading one.
    auto visit = [&](uint64_t index, Refs& out) -> bool {
        uint64_t at = offsetOf(index);
        if (at < 8 || at >= table) return false;
        unsigned char marker = static_cast<unsigned char>(s[at]);
        unsigned kind = marker >> 4;
        Object& o = objects[index];
        o.objects = 1;
        out = {};
        if (kind != 0x4 && kind != 0x5 && kind != 0x6 && kind != 0xA && kind != 0xC && kind != 0xD) return true;
        uint64_t n = marker & 0x0F;
        size_t pos = at + 1;
        if (n == 0x0F) {
            if (pos >= table) return false;
            unsigned char intMarker = static_cast<unsigned char>(s[pos]);
            size_t bytes = size_t{1} << (intMarker & 0x0F);
            if ((intMarker >> 4) != 0x1 || bytes > 8 || pos + 1 + bytes > table) return false;
            n = bigEndian(s, pos + 1, bytes);
            pos += 1 + bytes;
        }
        if (kind == 0x4 || kind == 0x5 || kind == 0x6) {
            uint64_t unit = kind == 0x6 ? 2 : 1;
            if (n > (table - pos) / unit) return false;
            size_t end = pos + static_cast<size_t>(n * unit);
            add(o.bytes, n * unit, kMaxBytes);
            return kind == 0x4 || !holdsNul(kind == 0x5 ? nulBytes : nulUnits[pos % 2], pos, end);
        }
        if (kind == 0xD) {
            if (n > UINT64_MAX / 2) return false;
            n *= 2;
        }
        if (n > (table - pos) / refSize) return false;
        out = {pos, n, true};
        return true;
    };

    struct Frame {
        uint64_t index;
        Refs refs;
        uint64_t next;
    };
    std::vector<Frame> stack;
    auto enter = [&](uint64_t index) -> bool {
        Refs r;
        if (!visit(index, r)) return false;
        objects[index].state = Object::Active;
        stack.push_back({index, r, 0});
        return stack.size() <= size_t{kMaxDepth} + 1;
    };
    if (!enter(top)) return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        Object& parent = objects[f.index];
        if (f.next == f.refs.n) {
            parent.state = Object::Done;
            if (f.refs.container) ++parent.height;
            stack.pop_back();
            if (!stack.empty()) {
                Object& up = objects[stack.back().index];
                add(up.objects, parent.objects, maxObjects);
                add(up.bytes, parent.bytes, kMaxBytes);
                up.height = std::max(up.height, parent.height);
                if (up.objects > maxObjects || up.bytes > kMaxBytes) return false;
            }
            continue;
        }
        uint64_t child = bigEndian(s, f.refs.first + f.next * refSize, refSize);
        ++f.next;
        if (child >= count || objects[child].state == Object::Active) return false;
        if (objects[child].state == Object::Unvisited) {
            if (!enter(child)) return false;  // invalidates f and parent
            continue;
        }
        // Read before: each reference builds another copy.
        const Object& done = objects[child];
        add(parent.objects, done.objects, maxObjects);
        add(parent.bytes, done.bytes, kMaxBytes);
        parent.height = std::max(parent.height, done.height);
        if (parent.objects > maxObjects || parent.bytes > kMaxBytes) return false;
    }
    const Object& root = objects[top];
    return root.objects <= maxObjects && root.bytes <= kMaxBytes && root.height <= kMaxDepth + 1;
}

// Whether the elements of an XML text nest at most `limit` deep. Skips the
// XML declaration, processing instructions, comments, CDATA sections and
// the document type; counts every other start tag that is not empty.
bool xmlNestingWithin(std::string_view s, int limit) {
    int depth = 0;
    size_t i = 0;
    auto skipPast = [&](std::string_view end) {
        size_t e = s.find(end, i);
        i = e == std::string_view::npos ? s.size() : e + end.size();
    };
    while ((i = s.find('<', i)) != std::string_view::npos) {
        std::string_view rest = s.substr(i);
        if (rest.substr(0, 4) == "<!--")
            skipPast("-->");
        else if (rest.substr(0, 9) == "<![CDATA[")
            skipPast("]]>");
        else if (rest.substr(0, 2) == "<?")
            skipPast("?>");
        else if (rest.substr(0, 2) == "<!") {
            // <!DOCTYPE ...> with an optional [internal subset].
            size_t bracket = rest.find('['), close = rest.find('>');
            if (bracket != std::string_view::npos && bracket < close) skipPast("]");
            skipPast(">");
        } else if (rest.substr(0, 2) == "</") {
            --depth;
            skipPast(">");
        } else {
            // A start tag; quoted attribute values may hold '>'.
            size_t j = i + 1;
            char quote = 0;
            while (j < s.size() && (quote || s[j] != '>')) {
                if (quote && s[j] == quote)
                    quote = 0;
                else if (!quote && (s[j] == '"' || s[j] == '\''))
                    quote = s[j];
                ++j;
            }
            bool empty = j < s.size() && s[j - 1] == '/';
            if (!empty && ++depth > limit) return false;
            i = j + 1;
        }
    }
    return true;
}

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// XML has no UID element: a UID is written as the dictionary
// { "CF$UID" = <integer> }, and read back as a UID only from XML.
std::optional<Uid> xmlUid(plist_t dict) {
    if (plist_dict_get_size(dict) != 1) return std::nullopt;
    plist_t item = plist_dict_get_item(dict, "CF$UID");
    if (!item || plist_get_node_type(item) != PLIST_UINT) return std::nullopt;
    uint64_t u = 0;
    plist_get_uint_val(item, &u);
    return Uid{u};
}

// libplist takes C strings: an embedded NUL would cut the text short, and
// bytes that are not UTF-8 give a file that no reader accepts.
bool writableString(const std::string& s) { return s.find('\0') == std::string::npos && isValidUtf8(s); }

// Within a second of the reference date the seconds are 0 either way, so
// the sign is lost; the date's own double is read from its binary form
// instead ("bplist00", the marker 0x33, eight bytes big-endian).
double exactDate(plist_t node) {
    char* out = nullptr;
    uint32_t len = 0;
    plist_to_bin(node, &out, &len);
    double d = 0;
    if (out && len >= 17 && static_cast<unsigned char>(out[8]) == 0x33) {
        uint64_t bits = bigEndian(std::string_view(out, len), 9, 8);
        std::memcpy(&d, &bits, sizeof d);
    }
    std::free(out);
    return d;
}

std::optional<Value> fromNode(plist_t node, int depth, bool xml) {
    if (!node || depth > kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // Negative integers travel as their 64-bit two's complement.
            return Value(static_cast<long long>(static_cast<int64_t>(u)));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            uint64_t len = 0;
            const char* s = plist_get_string_ptr(node, &len);
            return Value(s ? std::string(s, len) : std::string());
        }
        case PLIST_DATE: {
            // libplist hands a date out as whole seconds truncated toward
            // zero plus the magnitude of the fraction; a date beyond its
            // 32-bit range comes out as INT32_MIN seconds and is refused.
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            if (sec == INT32_MIN || usec < 0 || usec >= 1000000) return std::nullopt;
            if (sec == 0 && usec != 0) return Value(Date{exactDate(node)});
            return Value(Date{sec < 0 ? sec - usec / 1e6 : sec + usec / 1e6});
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t len = 0;
            plist_get_data_val(node, &bytes, &len);
            Data d(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + (bytes ? len : 0));
            std::free(bytes);
            return Value(std::move(d));
        }
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return Value(Uid{u});
        }
        case PLIST_ARRAY: {
            // libplist finds an item by index from the start of its list, so
            // the array is walked with an iterator instead.
            Array a;
            a.reserve(plist_array_get_size(node));
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            if (!it) return Value(std::move(a));
            for (;;) {
                plist_t item = nullptr;
                plist_array_next_item(node, it, &item);
                if (!item) break;
                auto e = fromNode(item, depth + 1, xml);
                if (!e) {
                    std::free(it);
                    return std::nullopt;
                }
                a.push_back(std::move(*e));
            }
            std::free(it);
            return Value(std::move(a));
        }
        case PLIST_DICT: {
            if (xml) {
                if (auto uid = xmlUid(node)) return Value(*uid);
            }
            Dictionary d;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            if (!it) return Value(std::move(d));
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    std::free(key);
                    break;
                }
                auto e = fromNode(item, depth + 1, xml);
                if (!e || !key) {
                    std::free(key);
                    std::free(it);
                    return std::nullopt;
                }
                d.insert_or_assign(std::string(key), std::move(*e));
                std::free(key);
            }
            std::free(it);
            return Value(std::move(d));
        }
        default: return std::nullopt;
    }
}

plist_t toNode(const Value& v, int depth) {
    if (depth > kMaxDepth) return nullptr;
    switch (v.type()) {
        case Value::Type::Null: return nullptr;
        case Value::Type::Boolean: return plist_new_bool(*v.boolean() ? 1 : 0);
        case Value::Type::Integer: return plist_new_uint(static_cast<uint64_t>(*v.integer()));
        case Value::Type::Real: return plist_new_real(*v.real());
        case Value::Type::String:
            if (!writableString(*v.string())) return nullptr;
            return plist_new_string(v.string()->c_str());
        case Value::Type::Date: {
            double s = v.date()->seconds;
            double whole = std::floor(s);
            if (!(whole >= INT32_MIN && whole <= INT32_MAX)) return nullptr;
            return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>(std::lround((s - whole) * 1e6)));
        }
        case Value::Type::Data: {
            const Data& d = *v.data();
            return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
        }
        case Value::Type::Uid: return plist_new_uid(v.uid()->index);
        case Value::Type::Array: {
            plist_t a = plist_new_array();
            for (const Value& e : *v.array()) {
                plist_t n = toNode(e, depth + 1);
                if (!n) {
                    plist_free(a);
                    return nullptr;
                }
                plist_array_append_item(a, n);
            }
            return a;
        }
        case Value::Type::Dictionary: {
            plist_t d = plist_new_dict();
            for (const auto& [k, e] : *v.dictionary()) {
                plist_t n = toNode(e, depth + 1);
                if (!n || !writableString(k)) {
                    plist_free(n);
                    plist_free(d);
                    return nullptr;
                }
                plist_dict_set_item(d, k.c_str(), n);
            }
            return d;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<Value> parsePlist(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxBytes) return std::nullopt;
    plist_t root = nullptr;
    bool binary = bytes.size() >= 8 && bytes.substr(0, 6) == "bplist";
    // XML has no references, so what it builds grows with its length; it may
    // not hold a NUL character at all.
    if (binary ? !binaryWithinLimits(bytes)
               : bytes.find('\0') != std::string_view::npos || !xmlNestingWithin(bytes, kMaxDepth + kXmlSlack))
        return std::nullopt;
    if (binary)
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    else
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owner(root);
    return fromNode(root, 0, !binary);
}

std::optional<Value> readPlistFile(const std::filesystem::path& file) {
    auto bytes = readFileBytes(file, kMaxBytes);
    if (!bytes) return std::nullopt;
    return parsePlist(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::optional<std::string> serializePlist(const Value& value, PlistFormat format) {
    PlistPtr root(toNode(value, 0));
    if (!root) return std::nullopt;
    char* out = nullptr;
    uint32_t len = 0;
    if (format == PlistFormat::Xml)
        plist_to_xml(root.get(), &out, &len);
    else
        plist_to_bin(root.get(), &out, &len);
    if (!out) return std::nullopt;
    std::string s(out, len);
    std::free(out);
    return s;
}

bool writePlistFile(const std::filesystem::path& file, const Value& value, PlistFormat format) {
    auto bytes = serializePlist(value, format);
    return bytes && writeFileAtomically(file, *bytes);
}

}  // namespace platform
