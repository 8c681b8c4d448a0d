/*
 * Decodes a binary property list from a byte view into a Value tree, or gives up with nullopt.
 * readBinaryBlob checks the header and trailer and fills in a Reader; object() then walks down
 * from the top reference, with offsetOf turning references into positions and count and fits
 * sizing the variable-length payloads. The trailer checks must come first, since the Reader's
 * arithmetic relies on the limits they set. A failure at any level drops the whole result.
 */
#include "platform/store/blob.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace platform::store::detail {

namespace {

// Depth starts at 0 and 32 is still accepted, so 33 nested levels can be read; the limit also
// stops a container that refers to itself.
constexpr int kMaxDepth = 32;

struct Reader {
    std::string_view s;
    std::size_t offsetTable = 0;
    unsigned offsetSize = 0, refSize = 0;
    uint64_t objects = 0;
    // A shared object may be read more than once; this bounds the total so a
    // blob of nested shared references cannot blow up.
    uint64_t budget = 0;

    // Reads n bytes, highest first: 01 2C with n = 2 gives 300. Testing at > s.size() first keeps
    // the subtraction after it from wrapping around.
    bool be(std::size_t at, unsigned n, uint64_t* out) const {
        if (n == 0 || n > 8 || at > s.size() || s.size() - at < n) return false;
        uint64_t v = 0;
        for (unsigned k = 0; k < n; ++k) v = (v << 8) | static_cast<uint8_t>(s[at + k]);
        *out = v;
        return true;
    }

    // An object must start after the 8 header bytes and before the offset table, so the marker at
    // the returned position is inside the view.
    bool offsetOf(uint64_t ref, std::size_t* out) const {
        if (ref >= objects) return false;
        uint64_t off = 0;
        if (!be(offsetTable + ref * offsetSize, offsetSize, &off) || off < 8 || off >= offsetTable) return false;
        *out = static_cast<std::size_t>(off);
        return true;
    }

    // The count of a marker's low nibble, or of the integer object after it.
    bool count(std::size_t& at, uint8_t marker, uint64_t* n) const {
        if ((marker & 0x0F) != 0x0F) {
            *n = marker & 0x0F;
            return true;
        }
        // The length is an integer object of 1, 2, 4 or 8 bytes: after marker 0x5F, the bytes 11
        // 01 2C give a count of 300 and move at on by 3, to the payload.
        if (at >= s.size()) return false;
        const uint8_t m = static_cast<uint8_t>(s[at]);
        if ((m & 0xF0) != 0x10 || (m & 0x0F) > 3) return false;
        const unsigned len = 1u << (m & 0x0F);
        if (!be(at + 1, len, n)) return false;
        at += 1 + len;
        return true;
    }

    // Dividing the space left avoids an overflow in n * unit. With 10 bytes before the offset
    // table and unit 4, n may be 2 but not 3.
    bool fits(std::size_t at, uint64_t n, uint64_t unit = 1) const {
        return at <= offsetTable && unit != 0 && n <= (offsetTable - at) / unit;
    }

    std::optional<Value> object(uint64_t ref, int depth) {
        if (depth > kMaxDepth || budget-- == 0) return std::nullopt;
        std::size_t at = 0;
        if (!offsetOf(ref, &at)) return std::nullopt;
        const uint8_t marker = static_cast<uint8_t>(s[at++]);
        switch (marker >> 4) {
            case 0x0:
                if (marker == 0x08) return Value(false);
                if (marker == 0x09) return Value(true);
                return std::nullopt;
            case 0x1: {
                const unsigned len = 1u << (marker & 0x0F);
                uint64_t v = 0;
                if (len > 8 || !be(at, len, &v)) return std::nullopt;
                // 1, 2 and 4 bytes are unsigned, 8 bytes two's complement.
                return Value(static_cast<int64_t>(v));
            }
            case 0x2: {
                uint64_t v = 0;
                if (marker == 0x22 && be(at, 4, &v))
                    return Value(static_cast<double>(std::bit_cast<float>(uint32_t(v))));
                if (marker == 0x23 && be(at, 8, &v)) return Value(std::bit_cast<double>(v));
                return std::nullopt;
            }
            case 0x3: {
                uint64_t v = 0;
                if (marker != 0x33 || !be(at, 8, &v)) return std::nullopt;
                return Value(Date{std::bit_cast<double>(v)});
            }
            case 0x4: {
                uint64_t n = 0;
                if (!count(at, marker, &n) || !fits(at, n)) return std::nullopt;
                const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
                return Value(Data(p, p + n));
            }
            case 0x5: {
                uint64_t n = 0;
                if (!count(at, marker, &n) || !fits(at, n)) return std::nullopt;
                std::string_view text = s.substr(at, n);
                for (char c : text)
                    if (c == '\0' || static_cast<uint8_t>(c) >= 0x80) return std::nullopt;
                return Value(std::string(text));
            }
            case 0xA: {
                uint64_t n = 0;
                // Checking the reference list against the space left also keeps reserve to a size
                // the blob can really hold.
                if (!count(at, marker, &n) || !fits(at, n, refSize)) return std::nullopt;
                Array out;
                out.reserve(n);
                for (uint64_t k = 0; k < n; ++k) {
                    uint64_t r = 0;
                    if (!be(at + k * refSize, refSize, &r)) return std::nullopt;
                    auto v = object(r, depth + 1);
                    if (!v) return std::nullopt;
                    out.push_back(std::move(*v));
                }
                return Value(std::move(out));
            }
            case 0xD: {
                uint64_t n = 0;
                // All n key references come first, then the n value references: with n = 3 and
                // refSize = 1, a value's reference lies 3 bytes after its key's. The first bound
                // keeps 2 * n from overflowing.
                if (!count(at, marker, &n) || n > UINT64_MAX / 2 || !fits(at, 2 * n, refSize)) return std::nullopt;
                Dictionary out;
                for (uint64_t k = 0; k < n; ++k) {
                    uint64_t kr = 0, vr = 0;
                    if (!be(at + k * refSize, refSize, &kr) || !be(at + (n + k) * refSize, refSize, &vr))
                        return std::nullopt;
                    auto key = object(kr, depth + 1);
                    if (!key || !key->string()) return std::nullopt;
                    auto v = object(vr, depth + 1);
                    if (!v) return std::nullopt;
                    // A key given twice is left to the general reader.
                    std::string name = *key->string();
                    if (!out.emplace(std::move(name), std::move(*v)).second) return std::nullopt;
                }
                return Value(std::move(out));
            }
            default: return std::nullopt;
        }
    }
};

}  // namespace

std::optional<Value> readBinaryBlob(std::string_view s) {
    constexpr std::size_t kTrailer = 32;
    if (s.size() < 8 + kTrailer || s.substr(0, 8) != "bplist00") return std::nullopt;
    Reader r{s};
    const std::size_t t = s.size() - kTrailer;
    r.offsetSize = static_cast<uint8_t>(s[t + 6]);
    r.refSize = static_cast<uint8_t>(s[t + 7]);
    uint64_t top = 0, table = 0;
    if (!r.be(t + 8, 8, &r.objects) || !r.be(t + 16, 8, &top) || !r.be(t + 24, 8, &table)) return std::nullopt;
    if (r.offsetSize < 1 || r.offsetSize > 8 || r.refSize < 1 || r.refSize > 8) return std::nullopt;
    // With t = 100, table = 80 and one-byte offsets, at most 20 objects are accepted, which keeps
    // the table's entries before the trailer. top needs no test here because offsetOf refuses a
    // reference that is too large.
    if (table < 8 || table > t || r.objects == 0 || r.objects > (t - table) / r.offsetSize) return std::nullopt;
    r.offsetTable = static_cast<std::size_t>(table);
    // Ten objects allow 1104 visits in all, repeated ones included.
    r.budget = r.objects * 8 + 1024;
    return r.object(top, 0);
}

}  // namespace platform::store::detail
