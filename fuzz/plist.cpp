// Property lists come from outside (device definitions, web answers, setting
// files): the reader must refuse garbage without crashing, and whatever it
// accepts and the writer writes must read back as the same value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/plist.h"

namespace {

using platform::Value;

// Equal, except that dates may differ by the precision the formats keep
// (XML whole seconds, binary microseconds) and a NaN matches a NaN.
bool similar(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Value::Type::Date: return std::fabs(a.date()->seconds - b.date()->seconds) <= 1.0;
        case Value::Type::Real: return (std::isnan(*a.real()) && std::isnan(*b.real())) || *a.real() == *b.real();
        case Value::Type::Array: {
            const auto &x = *a.array(), &y = *b.array();
            if (x.size() != y.size()) return false;
            for (size_t i = 0; i < x.size(); ++i)
                if (!similar(x[i], y[i])) return false;
            return true;
        }
        case Value::Type::Dictionary: {
            const auto &x = *a.dictionary(), &y = *b.dictionary();
            if (x.size() != y.size()) return false;
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
                if (i->first != j->first || !similar(i->second, j->second)) return false;
            return true;
        }
        default: return a == b;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform;
    auto v = parsePlist(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!v) return 0;
    for (PlistFormat format : {PlistFormat::Binary, PlistFormat::Xml}) {
        // The writer may refuse (text that is not UTF-8, say).
        auto bytes = serializePlist(*v, format);
        if (!bytes) continue;
        auto back = parsePlist(*bytes);
        if (!back || !similar(*back, *v)) std::abort();
    }
    return 0;
}
