/*
 * These tests check the keyed archive reader and writer against each other and against archives
 * assembled by hand. An archive is a plist with a flat list of objects that refer to one another
 * by UID, and the reader follows those references from the root to rebuild nested values. Archive
 * builds such lists, so the reader is also tested on input that its own writer did not produce.
 * The refusal table starts from a small valid archive and changes one thing in each case, and the
 * last test holds the writer to the same depth limit as the reader.
 */
#include "platform/foundation/keyed_archive.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/plist.h"

using namespace platform;

namespace {

// Builds archives by hand, in the layout the platform's archiver produces.
struct Archive {
    // Index 0 is taken by the "$null" marker, so the first object added gets UID 1.
    Array objects{"$null"};
    std::map<std::string, Uid> classes;

    // The UID is the object's position, so entries may be replaced in place but not removed or
    // reordered. Adding may reallocate the list and invalidate references into it.
    Uid add(Value v) {
        objects.push_back(std::move(v));
        return Uid{objects.size() - 1};
    }
    // Writes each class once and returns the same UID afterwards. The hierarchy given on the first
    // call for a name stays; one passed later is ignored.
    Uid cls(const std::string& name, Array hierarchy = {}) {
        if (auto it = classes.find(name); it != classes.end()) return it->second;
        if (hierarchy.empty()) hierarchy = {name, "NSObject"};
        return classes[name] = add(Dictionary{{"$classname", name}, {"$classes", hierarchy}});
    }
    Uid dict(const std::vector<std::pair<Uid, Uid>>& entries, const std::string& name = "NSMutableDictionary") {
        Array keys, members;
        // Keys and members go into two parallel lists, in which a key belongs to the member at the
        // same position.
        for (auto& [k, v] : entries) keys.emplace_back(k), members.emplace_back(v);
        return add(Dictionary{
            {"$class", cls(name, {name, "NSDictionary", "NSObject"})}, {"NS.keys", keys}, {"NS.objects", members}});
    }
    Uid array(const std::vector<Uid>& members, const std::string& name = "NSMutableArray") {
        Array refs(members.begin(), members.end());
        return add(Dictionary{{"$class", cls(name)}, {"NS.objects", refs}});
    }
    Value plist(Value root) const {
        return Dictionary{{"$archiver", "NSKeyedArchiver"},
                          {"$version", 100000},
                          {"$top", Dictionary{{"root", std::move(root)}}},
                          {"$objects", objects}};
    }
    std::string bytes(Value root, PlistFormat f = PlistFormat::Binary) const {
        auto b = serializePlist(plist(std::move(root)), f);
        // Without this check, a failure to serialize would give an empty string, which the reader
        // refuses as well, and a refusal case could pass for the wrong reason.
        EXPECT_TRUE(b.has_value());
        return b.value_or("");
    }
};

// Chosen for its edges: three-byte and four-byte UTF-8 characters, empty text, data and
// containers, both 64-bit integer limits, very large and very small reals, and equal strings that
// may share one object.
Value sample() {
    return Dictionary{
        {"Version", 1.1},
        {"Type", "Device"},
        {"Creator", "Quorvel \xe2\x80\x94 \xf0\x9f\x96\xb1"},
        {"Creation Date", Date{765432109.25}},
        {"Empty", ""},
        {"Flags", Array{true, false}},
        {"Counts", Array{0, -1, int64_t{1} << 40, INT64_MIN, INT64_MAX}},
        {"Reals", Array{0.5, -2.25e-300, 1e300}},
        {"Blob", Data{0, 1, 2, 255}},
        {"NoBytes", Data{}},
        {"Content", Array{Dictionary{{"name", "Default"}, {"actions", Array{}}},
                          Dictionary{{"name", "Default"}, {"nested", Dictionary{{"name", Array{Dictionary{}}}}}}}},
    };
}

}  // namespace

TEST(KeyedArchive, WritesAndReadsEveryKindOfValue) {
    Value v = sample();
    for (PlistFormat f : {PlistFormat::Binary, PlistFormat::Xml}) {
        auto bytes = archiveRoot(v, f);
        ASSERT_TRUE(bytes.has_value());
        auto back = unarchiveRoot(*bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, v) << describe(*back);
        // Equality lets YES, 1 and 1.0 meet, so check that each kept its kind.
        const Dictionary& d = *back->dictionary();
        EXPECT_EQ(d.at("Version").type(), Value::Type::Real);
        EXPECT_EQ(arrayAt(d, "Flags")->at(0).type(), Value::Type::Boolean);
        EXPECT_EQ(arrayAt(d, "Counts")->at(0).type(), Value::Type::Integer);
        // The quarter second has to survive in XML too. A plist's own XML date has whole seconds,
        // so the time must travel as a number.
        EXPECT_EQ(dateAt(d, "Creation Date")->seconds, 765432109.25);
    }
}

TEST(KeyedArchive, WritesThePlatformsLayout) {
    auto bytes = archiveRoot(Dictionary{{"a", "x"}, {"b", "x"}});
    ASSERT_TRUE(bytes.has_value());
    auto plist = parsePlist(*bytes);
    ASSERT_TRUE(plist.has_value());
    const Dictionary& top = *plist->dictionary();
    EXPECT_EQ(*stringAt(top, "$archiver"), "NSKeyedArchiver");
    EXPECT_EQ(*integerAt(top, "$version"), 100000);
    // UID 1 is the first place after "$null", so the writer puts the root ahead of everything it
    // refers to.
    EXPECT_EQ(dictionaryAt(top, "$top")->at("root"), Value(Uid{1}));
    const Array& objects = *arrayAt(top, "$objects");
    EXPECT_EQ(objects.at(0), Value("$null"));
    const Dictionary& root = *objects.at(1).dictionary();
    const Array& members = *arrayAt(root, "NS.objects");
    EXPECT_EQ(members.at(0), members.at(1));  // the equal strings share one object
    auto cls = root.at("$class").uid();
    ASSERT_TRUE(cls.has_value());
    // The class name is reached through the UID in $class, because class entries are objects in
    // the same list.
    EXPECT_EQ(*stringAt(*objects.at(cls->index).dictionary(), "$classname"), "NSDictionary");
}

TEST(KeyedArchive, ReadsThePlatformsOwnArchives) {
    // Mutable classes, strings both plain and wrapped, data both plain and
    // wrapped, shared references, class entries after their users.
    Archive a;
    // Reserves index 1 for the root with a null value. It is filled in further down, once the UIDs
    // of its members are known.
    Uid root = a.add(Value());
    Uid kName = a.add("name"), kDate = a.add("Creation Date"), kList = a.add("list"), kAgain = a.add("again"),
        kBlob = a.add("blob"), kWrapped = a.add("wrapped"), kNum = a.add("num"), kFlag = a.add("flag");
    // A wrapped string is a dictionary with the text under NS.string, unlike the keys above, which
    // are plain strings in the list.
    Uid name = a.add(Dictionary{{"NS.string", "Wheel"}, {"$class", a.cls("NSMutableString")}});
    Uid date = a.add(Dictionary{{"NS.time", 12.5}, {"$class", a.cls("NSDate")}});
    Uid blob = a.add(Data{9, 8});
    Uid wrapped = a.add(Dictionary{{"NS.data", Data{7}}, {"$class", a.cls("NSMutableData")}});
    // This one UID is used under both "list" and "again", and the reader must return a full value
    // in each place.
    Uid list = a.array({a.add(3), a.add("plain"), a.dict({}, "NSDictionary")}, "NSArray");
    Uid num = a.add(2.5), flag = a.add(true);
    // The right side is evaluated first, so the class entry is appended before the slot is looked
    // up; a reference taken earlier could be left dangling. It also puts the root's class after
    // the root.
    a.objects[root.index] = Dictionary{
        {"$class", a.cls("NSMutableDictionary", {"NSMutableDictionary", "NSDictionary", "NSObject"})},
        {"NS.keys", Array{kName, kDate, kList, kAgain, kBlob, kWrapped, kNum, kFlag}},
        {"NS.objects", Array{name, date, list, list, blob, wrapped, num, flag}}};
    Value want = Dictionary{
        {"name", "Wheel"},
        {"Creation Date", Date{12.5}},
        {"list", Array{3, "plain", Dictionary{}}},
        {"again", Array{3, "plain", Dictionary{}}},
        {"blob", Data{9, 8}},
        {"wrapped", Data{7}},
        {"num", 2.5},
        {"flag", true},
    };
    for (PlistFormat f : {PlistFormat::Binary, PlistFormat::Xml}) {
        auto back = unarchiveRoot(a.bytes(root, f));
        ASSERT_TRUE(back.has_value()) << (f == PlistFormat::Xml ? "xml" : "binary");
        EXPECT_EQ(*back, want) << describe(*back);
    }
}

TEST(KeyedArchive, RefusesMalformedArchives) {
    using Make = std::function<std::string()>;
    // A valid archive of { "k": "v" }: objects $null, the root, its class,
    // "k", "v"; `objects` changes its objects, `top` the outer dictionary.
    auto base = [] {
        // The UIDs are fixed by the order of these calls: root 1, class 2, "k" 3, "v" 4. Cases
        // below use the bare numbers, so a change here means going through the table.
        Archive a;
        Uid root = a.add(Value());
        a.objects[root.index] = Dictionary{
            {"$class", a.cls("NSDictionary")}, {"NS.keys", Array{a.add("k")}}, {"NS.objects", Array{a.add("v")}}};
        return a;
    };
    // Wraps a change to the object list into a maker of bytes. It captures by value, since the
    // makers run after these arguments are gone.
    auto objects = [base](std::function<void(Archive&)> change) -> Make {
        return [base, change] {
            Archive a = base();
            change(a);
            return a.bytes(Uid{1});
        };
    };
    // Changes the finished outer dictionary instead, for faults in the header, in $top or in
    // $objects as a whole.
    auto top = [base](std::function<void(Dictionary&)> change) -> Make {
        return [base, change] {
            Value p = base().plist(Uid{1});
            change(*p.dictionary());
            return serializePlist(p, PlistFormat::Binary).value_or("");
        };
    };
    // The reference is good until the next object is added. In the assignments below the right
    // side, with its add calls, is evaluated before this is called.
    auto root = [](Archive& a) -> Dictionary& { return *a.objects[1].dictionary(); };
    // The root's only value becomes the given object.
    auto member = [root](Value object) {
        return [root, object](Archive& a) { root(a)["NS.objects"] = Array{a.add(object)}; };
    };
    // Gives that many arrays inside each other plus the dictionary around them, so the nesting is
    // levels + 1 containers deep.
    auto nestedArrays = [](int levels) {
        return [levels] {
            Archive a;
            Uid inner = a.array({});
            for (int i = 1; i < levels; ++i) inner = a.array({inner});
            return a.bytes(a.dict({{a.add("deep"), inner}}));
        };
    };

    // Holds a function instead of finished bytes, so each archive is built when its turn comes.
    struct Case {
        const char* what;
        Make make;
    } cases[] = {
        {"not a plist", [] { return std::string("garbage"); }},
        {"empty", [] { return std::string(); }},
        {"too large", [] { return std::string(kMaxArchiveBytes + 1, ' '); }},
        {"plist but not a dictionary", [] { return *serializePlist(Array{1}, PlistFormat::Binary); }},
        {"wrong $archiver", top([](Dictionary& t) { t["$archiver"] = "NSArchiver"; })},
        {"missing $archiver", top([](Dictionary& t) { t.erase("$archiver"); })},
        {"wrong $version", top([](Dictionary& t) { t["$version"] = 99999; })},
        {"missing $top", top([](Dictionary& t) { t.erase("$top"); })},
        {"missing root", top([](Dictionary& t) {
             t["$top"] = Dictionary{{"x", Uid{1}}};
         })},
        {"root not a UID", top([](Dictionary& t) {
             t["$top"] = Dictionary{{"root", 1}};
         })},
        {"root UID out of range", top([](Dictionary& t) {
             // The base has five objects, numbered 0 to 4, so 5 is the first index past the end.
             t["$top"] = Dictionary{{"root", Uid{5}}};
         })},
        {"root is $null", top([](Dictionary& t) {
             t["$top"] = Dictionary{{"root", Uid{0}}};
         })},
        {"root a string", top([](Dictionary& t) {
             // UID 3 is the string "k": a valid object, but the root has to be a dictionary.
             t["$top"] = Dictionary{{"root", Uid{3}}};
         })},
        {"root an array", objects([](Archive& a) { a.objects[1] = *a.objects[a.array({}).index].dictionary(); })},
        {"$objects[0] not $null", objects([](Archive& a) { a.objects[0] = "x"; })},
        {"$objects not an array", top([](Dictionary& t) { t["$objects"] = Dictionary{}; })},
        {"member UID out of range", objects([root](Archive& a) { root(a)["NS.objects"] = Array{Uid{1000}}; })},
        {"member is $null", objects([root](Archive& a) { root(a)["NS.objects"] = Array{Uid{0}}; })},
        {"member not a UID", objects([root](Archive& a) { root(a)["NS.objects"] = Array{"v"}; })},
        {"unequal keys and objects", objects([root](Archive& a) { root(a)["NS.objects"] = Array{}; })},
        {"NS.keys missing", objects([root](Archive& a) { root(a).erase("NS.keys"); })},
        {"non-string key", objects([root](Archive& a) { root(a)["NS.keys"] = Array{a.add(5)}; })},
        {"duplicate key", objects([root](Archive& a) {
             // The two keys have different UIDs but equal text, so duplicates must be found by
             // comparing the strings.
             root(a)["NS.keys"] = Array{Uid{3}, a.add("k")};
             root(a)["NS.objects"] = Array{Uid{4}, Uid{4}};
         })},
        {"object without $class", objects([root](Archive& a) { root(a).erase("$class"); })},
        {"$class not a UID", objects([root](Archive& a) { root(a)["$class"] = "NSDictionary"; })},
        {"$class out of range", objects([root](Archive& a) { root(a)["$class"] = Uid{77}; })},
        {"$class not a class entry", objects([root](Archive& a) { root(a)["$class"] = Uid{1}; })},
        {"class not allowed", objects([](Archive& a) { (*a.objects[2].dictionary())["$classname"] = "NSURL"; })},
        {"value of a class not allowed", objects([member](Archive& a) {
             // The reference to UID 4 is valid, which leaves the class name as the reason for
             // refusal.
             member(Dictionary{{"$class", a.cls("NSURL")}, {"NS.relative", Uid{4}}})(a);
         })},
        {"NSNumber object", objects([member](Archive& a) {
             // Numbers are read as plain entries in the object list, as the hand-built archive
             // above stores them, and not in a wrapper object.
             member(Dictionary{{"$class", a.cls("NSNumber")}, {"NS.intval", 3}})(a);
         })},
        {"NSString without NS.string", objects([member](Archive& a) {
             member(Dictionary{{"$class", a.cls("NSString")}, {"NS.bytes", Data{65}}})(a);
         })},
        {"NSData with a text", objects([member](Archive& a) {
             member(Dictionary{{"$class", a.cls("NSData")}, {"NS.data", "A"}})(a);
         })},
        {"NSDate with a text time", objects([member](Archive& a) {
             member(Dictionary{{"$class", a.cls("NSDate")}, {"NS.time", "1"}})(a);
         })},
        {"plain array as an object", objects([member](Archive& a) { member(Array{"v"})(a); })},
        {"plain date as an object", objects([member](Archive& a) { member(Date{1})(a); })},
        {"UID as an object", objects([member](Archive& a) { member(Uid{4})(a); })},
        {"dictionary containing itself", objects([root](Archive& a) { root(a)["NS.objects"] = Array{Uid{1}}; })},
        {"cycle through an array", objects([root](Archive& a) {
             // The path runs from the root through two arrays and back to the root. The string
             // beside the back reference is valid, so the cycle has to be found on the way down.
             root(a)["NS.objects"] = Array{a.array({a.array({Uid{4}, Uid{1}})})};
         })},
        {"too deep", nestedArrays(kMaxArchiveDepth)},
        {"shared references expanding without bound",
         [] {
             Archive a;
             Uid level = a.add("leaf");
             // Each level refers twice to the one below, so some 40 small objects would expand to
             // 2 to the power 40 leaves, about a trillion. There is no cycle, so the reader must
             // bound the total it expands.
             for (int i = 0; i < 40; ++i) level = a.array({level, level});
             return a.bytes(a.dict({{a.add("bomb"), level}}));
         }},
    };
    for (const Case& c : cases) EXPECT_FALSE(unarchiveRoot(c.make()).has_value()) << c.what;

    // The base of the table is valid, and so is the deepest nesting allowed.
    EXPECT_EQ(unarchiveRoot(objects([](Archive&) {})()), Value(Dictionary{{"k", "v"}}));
    // One array fewer than in the "too deep" case: with the outer dictionary this makes exactly
    // kMaxArchiveDepth containers.
    EXPECT_TRUE(unarchiveRoot(nestedArrays(kMaxArchiveDepth - 1)()).has_value());
}

TEST(KeyedArchive, WriterRefusesWhatCannotBeRead) {
    // Counts the outer dictionary and the innermost array as two, and the loop adds the others: 3
    // gives a dictionary holding an array that holds an empty array. Values below 2 still give two
    // containers.
    auto nested = [](int containers) {
        Value v = Array{};
        for (int i = 2; i < containers; ++i) v = Array{v};
        return Value(Dictionary{{"deep", v}});
    };
    // The root has to be a dictionary for the writer as well, which is why neither an array nor a
    // text is accepted.
    EXPECT_FALSE(archiveRoot(Array{1}).has_value());
    EXPECT_FALSE(archiveRoot("text").has_value());
    EXPECT_FALSE(archiveRoot(Dictionary{{"n", Value()}}).has_value());
    // UIDs are the archive's own references between objects, so one found among the values is
    // refused, even inside an array.
    EXPECT_FALSE(archiveRoot(Dictionary{{"u", Array{Uid{1}}}}).has_value());
    EXPECT_FALSE(archiveRoot(nested(kMaxArchiveDepth + 1)).has_value());
    auto deepest = archiveRoot(nested(kMaxArchiveDepth));
    ASSERT_TRUE(deepest.has_value());
    // The deepest value the writer accepts must come back unchanged, which ties its limit to the
    // reader's.
    EXPECT_EQ(unarchiveRoot(*deepest), nested(kMaxArchiveDepth));
}
