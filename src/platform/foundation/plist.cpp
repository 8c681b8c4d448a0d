#include "platform/foundation/plist.h"

#include <plist/plist.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace platform {
namespace {

// libplist has recursion of its own; deeper nesting than this is refused
// before it can exhaust the stack.
constexpr int kMaxDepth = 256;

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

std::optional<Value> fromNode(plist_t node, int depth) {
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
            char* s = nullptr;
            plist_get_string_val(node, &s);
            if (!s) return Value(std::string());
            Value v{std::string(s)};
            std::free(s);
            return v;
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return Value(Date{sec + usec / 1e6});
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
            Array a;
            uint32_t n = plist_array_get_size(node);
            a.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                auto e = fromNode(plist_array_get_item(node, i), depth + 1);
                if (!e) return std::nullopt;
                a.push_back(std::move(*e));
            }
            return Value(std::move(a));
        }
        case PLIST_DICT: {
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
                auto e = fromNode(item, depth + 1);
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
        case Value::Type::String: return plist_new_string(v.string()->c_str());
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
                if (!n || k.find('\0') != std::string::npos) {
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
    if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
    plist_t root = nullptr;
    if (bytes.size() >= 8 && bytes.substr(0, 6) == "bplist")
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    else
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owner(root);
    return fromNode(root, 0);
}

std::optional<Value> readPlistFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return parsePlist(s.str());
}

std::optional<std::string> serializePlist(const Value& value, PlistFormat format) {
    PlistPtr root(toNode(value, 0));
    if (!root) return std::nullopt;
    char* out = nullptr;
    uint32_t len = 0;
    if (format == PlistFormat::Xml) plist_to_xml(root.get(), &out, &len);
    else plist_to_bin(root.get(), &out, &len);
    if (!out) return std::nullopt;
    std::string s(out, len);
    std::free(out);
    return s;
}

bool writePlistFile(const std::filesystem::path& file, const Value& value, PlistFormat format) {
    auto bytes = serializePlist(value, format);
    if (!bytes) return false;
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::path tmp = file;
    tmp += ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        out.flush();
        if (!out) {
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace platform
