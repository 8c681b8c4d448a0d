/*
 * Turns a tree of values into the flat object table of a keyed archive and back. Writing walks the
 * tree once, appends each object to the table and replaces nesting by UID references into it, then
 * hands the finished table to the plist serializer. Reading parses the plist, checks the header
 * entries, and then goes over the table twice: a measuring pass that bounds size, depth and
 * cycles, and a building pass that relies on those checks. Both directions count values, table
 * entries and depth against the same limits, so a change to one side's counting must be made on
 * the other too.
 */
#include "platform/foundation/keyed_archive.h"

#include <map>
#include <vector>

namespace platform {
namespace {

// The writer stamps this number and the reader demands exactly it, as an integer; there is no
// range of accepted versions.
constexpr int64_t kArchiveVersion = 100000;
constexpr const char* kArchiverName = "NSKeyedArchiver";

// ---- writing ----

class Archiver {
public:
    // Occupies index 0, so the first real object gets index 1. The reader insists on this entry
    // and refuses any reference to it.
    Archiver() { objects_.emplace_back("$null"); }

    // Appends v and everything below it to the table and answers the reference to v; depth is the
    // number of containers around it. For {"a": 1} the dictionary takes index 1, "a" 2, the number
    // 3 and the class entry 4. A failure leaves entries already appended in place, so the archiver
    // is of no use after a nullopt.
    std::optional<Uid> encode(const Value& v, int depth) {
        if (!countValue()) return std::nullopt;
        switch (v.type()) {
            case Value::Type::Null:
            case Value::Type::Uid: return std::nullopt;
            case Value::Type::String: return string(*v.string());
            case Value::Type::Boolean:
            case Value::Type::Integer:
            case Value::Type::Real:
            // Unlike strings, these are not shared: [5, 5] takes two table entries for its
            // numbers.
            case Value::Type::Data: return add(v);
            case Value::Type::Date: {
                auto cls = classRef("NSDate");
                if (!cls) return std::nullopt;
                return add(Dictionary{{"$class", *cls}, {"NS.time", v.date()->seconds}});
            }
            case Value::Type::Array: {
                // The root is at depth 0, so 64 nested containers fit, at depths 0 to 63, and a
                // leaf may still sit at depth 64. The reader's measure applies the same test.
                if (depth >= kMaxArchiveDepth) return std::nullopt;
                // The container takes its index before its members, as the
                // platform's archiver numbers them.
                auto self = add(Value());
                // The Null just added only reserves the slot and is overwritten once the members
                // are known. The slot is kept as an index because encoding the members grows
                // objects_.
                if (!self) return std::nullopt;
                Array members;
                for (const Value& e : *v.array()) {
                    auto ref = encode(e, depth + 1);
                    if (!ref) return std::nullopt;
                    members.emplace_back(*ref);
                }
                auto cls = classRef("NSArray");
                if (!cls) return std::nullopt;
                objects_[self->index] = Dictionary{{"$class", *cls}, {"NS.objects", std::move(members)}};
                return self;
            }
            case Value::Type::Dictionary: {
                if (depth >= kMaxArchiveDepth) return std::nullopt;
                auto self = add(Value());
                if (!self) return std::nullopt;
                Array keys, members;
                for (const auto& [k, e] : *v.dictionary()) {
                    // A key counts as a value of its own, so {"a": 1} counts three: the
                    // dictionary, the key and the number. The reader's measure adds keys up the
                    // same way.
                    auto kref = countValue() ? string(k) : std::nullopt;
                    auto eref = encode(e, depth + 1);
                    if (!kref || !eref) return std::nullopt;
                    keys.emplace_back(*kref);
                    members.emplace_back(*eref);
                }
                auto cls = classRef("NSDictionary");
                if (!cls) return std::nullopt;
                objects_[self->index] = Dictionary{
                    {"$class", *cls}, {"NS.keys", std::move(keys)}, {"NS.objects", std::move(members)}};
                return self;
            }
        }
        return std::nullopt;
    }

    // Moves the table out, so it comes after the last encode; the references handed out earlier
    // are indices into this array.
    Array takeObjects() { return std::move(objects_); }

private:
    // Counts as the reader does, so that what is written stays readable.
    bool countValue() { return ++values_ <= kMaxArchiveValues; }

    // The limit includes the "$null" entry and the class entries, since the reader compares the
    // size of the whole table with it.
    std::optional<Uid> add(Value v) {
        if (objects_.size() >= kMaxArchiveObjects) return std::nullopt;
        objects_.push_back(std::move(v));
        return Uid{objects_.size() - 1};
    }

    // Equal strings share one object, as the platform's archiver does for
    // keys that repeat throughout a graph.
    std::optional<Uid> string(const std::string& s) {
        // Keys and string values go through the same map, so a value equal to some key refers to
        // that key's entry. Sharing saves table entries only; encode has counted the value before
        // coming here.
        auto it = strings_.find(s);
        if (it != strings_.end()) return it->second;
        auto ref = add(s);
        if (ref) strings_.emplace(s, *ref);
        return ref;
    }

    // One class entry per name, appended when the first object of that class needs it. It takes a
    // table slot but is not counted as a value, because the reader does not measure class entries
    // either.
    std::optional<Uid> classRef(const std::string& name) {
        auto it = classes_.find(name);
        if (it != classes_.end()) return it->second;
        auto ref = add(Dictionary{{"$classname", name}, {"$classes", Array{name, "NSObject"}}});
        if (ref) classes_.emplace(name, *ref);
        return ref;
    }

    Array objects_;
    std::map<std::string, Uid> strings_;
    std::map<std::string, Uid> classes_;
    size_t values_ = 0;
};

// ---- reading ----

enum class Kind { Dictionary, Array, String, Date, Data };

// The complete list of classes the reader accepts; any other name makes the whole archive fail.
// Mutable and immutable variants map to the same kind, so the difference is lost on reading.
std::optional<Kind> kindOfClass(const std::string& name) {
    static const std::map<std::string, Kind, std::less<>> allowed = {
        {"NSDictionary", Kind::Dictionary},
        {"NSMutableDictionary", Kind::Dictionary},
        {"NSArray", Kind::Array},
        {"NSMutableArray", Kind::Array},
        {"NSString", Kind::String},
        {"NSMutableString", Kind::String},
        {"NSDate", Kind::Date},
        {"NSData", Kind::Data},
        {"NSMutableData", Kind::Data},
    };
    auto it = allowed.find(name);
    if (it == allowed.end()) return std::nullopt;
    return it->second;
}

// One entry of "$objects", checked: what it is and, for a container, the
// references it holds.
struct Node {
    // The pointers refer into the object table and are valid only as long as it is.
    enum class Type { Leaf, Array, Dictionary } type = Type::Leaf;
    const Value* leaf = nullptr;     // a leaf as stored (no copy is made to check it)
    std::optional<Date> date;        // or a date
    const Array* keys = nullptr;     // dictionaries
    const Array* members = nullptr;  // arrays and dictionaries
};

// Keeps a reference to the table, which must outlive it.
class Unarchiver {
public:
    explicit Unarchiver(const Array& objects)
        : objects_(objects), state_(objects.size(), State::Unvisited), measures_(objects.size()) {}

    std::optional<Value> unarchive(const Value& rootRef) {
        // Shared references are legal, so a small archive can describe an
        // exponentially large tree. Measuring first, once per object, refuses
        // that (and cycles, and runaway nesting) before anything is built.
        auto m = measure(rootRef, 0);
        if (!m) return std::nullopt;
        return build(rootRef);
    }

private:
    // An object is Active only while its members are being measured, and its entry in measures_
    // counts only once it is Done. A failed measure leaves states Active, which does no harm
    // because the failure ends the whole read.
    enum class State : uint8_t { Unvisited, Active, Done };
    struct Measure {
        size_t values = 0;  // values of the expanded tree
        int height = 0;     // nested containers, this one included
    };

    // Every index used on objects_ comes through here, so the subscripts elsewhere need no check
    // of their own. A value that is not a UID answers nullopt as well.
    std::optional<size_t> indexOf(const Value& ref) const {
        auto uid = ref.uid();
        // Index 0 is "$null": no accepted object holds a nil.
        if (!uid || uid->index == 0 || uid->index >= objects_.size()) return std::nullopt;
        return static_cast<size_t>(uid->index);
    }

    // Checks one object by itself: its class and the shape of its fields. The references in a
    // container are passed on unchecked, for measure to follow.
    std::optional<Node> node(size_t index) const {
        const Value& object = objects_[index];
        switch (object.type()) {
            case Value::Type::String:
            case Value::Type::Boolean:
            case Value::Type::Integer:
            case Value::Type::Real:
            case Value::Type::Data: return Node{Node::Type::Leaf, &object, std::nullopt, nullptr, nullptr};
            case Value::Type::Dictionary: break;
            // Also refuses a date stored directly in the table; dates are accepted only as NSDate
            // objects.
            default: return std::nullopt;
        }
        auto kind = classKind(object);
        if (!kind) return std::nullopt;
        const Dictionary& d = *object.dictionary();
        switch (*kind) {
            case Kind::String:
                if (stringAt(d, "NS.string"))
                    return Node{Node::Type::Leaf, object.find("NS.string"), std::nullopt, nullptr, nullptr};
                return std::nullopt;
            case Kind::Data:
                if (dataAt(d, "NS.data"))
                    return Node{Node::Type::Leaf, object.find("NS.data"), std::nullopt, nullptr, nullptr};
                return std::nullopt;
            case Kind::Date: {
                const Value* t = object.find("NS.time");
                if (!t || !t->isNumber()) return std::nullopt;
                return Node{Node::Type::Leaf, nullptr, Date{*t->real()}, nullptr, nullptr};
            }
            case Kind::Array: {
                const Array* members = arrayAt(d, "NS.objects");
                if (!members) return std::nullopt;
                return Node{Node::Type::Array, nullptr, std::nullopt, nullptr, members};
            }
            case Kind::Dictionary: {
                const Array* keys = arrayAt(d, "NS.keys");
                const Array* members = arrayAt(d, "NS.objects");
                // Equal lengths let measure and build walk both lists with one index.
                if (!keys || !members || keys->size() != members->size()) return std::nullopt;
                return Node{Node::Type::Dictionary, nullptr, std::nullopt, keys, members};
            }
        }
        return std::nullopt;
    }

    // Follows "$class" to its entry and reads "$classname" alone; the "$classes" list is ignored.
    std::optional<Kind> classKind(const Value& object) const {
        auto cls = object.find("$class");
        auto index = cls ? indexOf(*cls) : std::nullopt;
        if (!index) return std::nullopt;
        const Value& entry = objects_[*index];
        const std::string* name = entry.dictionary() ? stringAt(*entry.dictionary(), "$classname") : nullptr;
        if (!name) return std::nullopt;
        return kindOfClass(*name);
    }

    std::optional<Measure> measure(const Value& ref, int depth) {
        auto index = indexOf(ref);
        if (!index) return std::nullopt;
        if (state_[*index] == State::Done) {
            const Measure& m = measures_[*index];
            // The stored height has to be tested again at each new place: an object of height 10
            // fits at depth 3, but at depth 55 it would reach 65 and is refused.
            if (depth + m.height > kMaxArchiveDepth) return std::nullopt;
            return m;
        }
        // Met again while still inside it: a cycle.
        if (state_[*index] == State::Active) return std::nullopt;
        auto n = node(*index);
        if (!n) return std::nullopt;
        Measure m{1, 0};
        if (n->type != Node::Type::Leaf) {
            if (depth >= kMaxArchiveDepth) return std::nullopt;
            state_[*index] = State::Active;
            // Stopping at the first excess also keeps the sum from overflowing, since both terms
            // are at most kMaxArchiveValues before each addition. An array that refers twice to an
            // array of two numbers measures 1 + 3 + 3 = 7 values and height 2.
            auto add = [&](const Value& child) {
                auto c = measure(child, depth + 1);
                if (!c) return false;
                m.values += c->values;
                if (c->height + 1 > m.height) m.height = c->height + 1;
                return m.values <= kMaxArchiveValues;
            };
            // An empty container is still one level of nesting, though no child raises its height.
            m.height = 1;
            for (size_t i = 0; i < n->members->size(); ++i) {
                if (n->keys) {
                    // Dictionary keys must be strings.
                    auto k = indexOf((*n->keys)[i]);
                    if (!k || !add((*n->keys)[i])) return std::nullopt;
                    auto kn = node(*k);
                    // A date has no leaf pointer, so that is tested before the string. A key
                    // stored as an NSString object passes, because its leaf is the string inside.
                    if (!kn || !kn->leaf || !kn->leaf->string()) return std::nullopt;
                }
                if (!add((*n->members)[i])) return std::nullopt;
            }
        }
        if (m.values > kMaxArchiveValues) return std::nullopt;
        state_[*index] = State::Done;
        measures_[*index] = m;
        return m;
    }

    // Only called on a measured graph: every reference is valid, there are
    // no cycles, and the nesting and size are within bounds.
    std::optional<Value> build(const Value& ref) {
        auto index = indexOf(ref);
        auto n = index ? node(*index) : std::nullopt;
        if (!n) return std::nullopt;
        // Each reference receives its own copy, so sharing does not survive in the result; this is
        // why measure counts a shared object once per reference.
        if (n->type == Node::Type::Leaf) return n->date ? Value(*n->date) : *n->leaf;
        if (n->type == Node::Type::Array) {
            Array out;
            out.reserve(n->members->size());
            for (const Value& r : *n->members) {
                auto e = build(r);
                if (!e) return std::nullopt;
                out.push_back(std::move(*e));
            }
            return Value(std::move(out));
        }
        Dictionary out;
        for (size_t i = 0; i < n->keys->size(); ++i) {
            auto k = build((*n->keys)[i]);
            auto e = build((*n->members)[i]);
            if (!k || !k->string() || !e) return std::nullopt;
            // A dictionary cannot hold a key twice; an archive that says so
            // is damaged or forged.
            if (!out.emplace(*k->string(), std::move(*e)).second) return std::nullopt;
        }
        return Value(std::move(out));
    }

    const Array& objects_;
    std::vector<State> state_;
    std::vector<Measure> measures_;
};

}  // namespace

std::optional<std::string> archiveRoot(const Value& root, PlistFormat format) {
    if (!root.dictionary()) return std::nullopt;
    Archiver archiver;
    auto ref = archiver.encode(root, 0);
    if (!ref) return std::nullopt;
    Value archive = Dictionary{
        {"$archiver", kArchiverName},
        {"$version", kArchiveVersion},
        {"$top", Dictionary{{"root", *ref}}},
        {"$objects", archiver.takeObjects()},
    };
    auto bytes = serializePlist(archive, format);
    // The size is known only after serializing. Without this test the function could write an
    // archive that unarchiveRoot refuses.
    if (!bytes || bytes->size() > kMaxArchiveBytes) return std::nullopt;
    return bytes;
}

std::optional<Value> unarchiveRoot(std::string_view bytes) {
    if (bytes.size() > kMaxArchiveBytes) return std::nullopt;
    // In XML the parser has already turned the "CF$UID" dictionaries into UIDs, so both formats
    // look the same from here on.
    auto plist = parsePlist(bytes);
    if (!plist || !plist->dictionary()) return std::nullopt;
    const Dictionary& top = *plist->dictionary();
    const std::string* archiver = stringAt(top, "$archiver");
    const Value* version = plist->find("$version");
    if (!archiver || *archiver != kArchiverName) return std::nullopt;
    if (!version || version->type() != Value::Type::Integer || *version->integer() != kArchiveVersion)
        return std::nullopt;
    const Dictionary* roots = dictionaryAt(top, "$top");
    const Array* objects = arrayAt(top, "$objects");
    // The table size is checked before the Unarchiver allocates a state and a measure for each
    // entry.
    if (!roots || !objects || objects->empty() || objects->size() > kMaxArchiveObjects) return std::nullopt;
    const std::string* null = (*objects)[0].string();
    if (!null || *null != "$null") return std::nullopt;
    auto rootRef = roots->find("root");
    if (rootRef == roots->end()) return std::nullopt;
    // The Unarchiver reads from plist, which stays alive until the function returns. A root entry
    // that is not a UID fails in indexOf.
    auto root = Unarchiver(*objects).unarchive(rootRef->second);
    if (!root || !root->dictionary()) return std::nullopt;
    return root;
}

}  // namespace platform
