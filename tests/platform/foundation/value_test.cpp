/*
 * Checks how Value compares and how typed lookups answer, then how property lists are written and
 * read in XML and binary form. Round trips feed the output of serializePlist to parsePlist and
 * compare the result with the original. Helpers in the middle assemble raw files by hand, for
 * shapes such as very deep nesting, arrays shared so often that copying them explodes, and cycles.
 * Refusal shows as an empty result, and the same expanding input is also sent through the file,
 * defaults, bundle and archive readers.
 */
#include "platform/foundation/value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/foundation/bundle.h"
#include "platform/foundation/defaults.h"
#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/plist.h"
#include "support/test_home.h"

namespace fs = std::filesystem;
using namespace platform;

TEST(Value, NumbersOfEveryKindCompareByValue) {
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(true), Value(1.0));
    EXPECT_NE(Value(false), Value(1));
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_NE(Value(), Value(0));
}

TEST(Value, ContainersCompareDeeply) {
    // The two values differ only in kind, 1 against true and 2.0 against 2, so they are equal by
    // the numeric rule applied at depth. The third differs in its innermost number alone, which a
    // shallow comparison would miss.
    Value a = Dictionary{{"k", Array{1, "x", Dictionary{{"n", 2.0}}}}};
    Value b = Dictionary{{"k", Array{true, "x", Dictionary{{"n", 2}}}}};
    EXPECT_EQ(a, b);
    Value c = Dictionary{{"k", Array{1, "x", Dictionary{{"n", 3}}}}};
    EXPECT_NE(a, c);
}

TEST(Value, WrongTypeReadsAsAbsent) {
    Dictionary d{{"s", "text"}, {"n", 7}, {"a", Array{}}};
    // A wrong type and a missing key look the same to the caller: a null pointer from stringAt and
    // dictionaryAt, an empty optional from integerAt.
    EXPECT_EQ(stringAt(d, "n"), nullptr);
    EXPECT_FALSE(integerAt(d, "s").has_value());
    EXPECT_EQ(dictionaryAt(d, "a"), nullptr);
    EXPECT_EQ(*integerAt(d, "n"), 7);
    EXPECT_EQ(*stringAt(d, "s"), "text");
    EXPECT_EQ(stringAt(d, "missing"), nullptr);
}

TEST(Plist, BothFormatsRoundTrip) {
    Value v = Dictionary{{"b", true},
                         {"i", -42},
                         {"r", 0.5},
                         {"s", "héllo"},
                         {"d", Data{0, 1, 255}},
                         {"t", Date{123456}}  // XML keeps whole seconds
                         ,
                         {"a", Array{1, Dictionary{{"x", "y"}}}}};
    for (PlistFormat f : {PlistFormat::Xml, PlistFormat::Binary}) {
        auto bytes = serializePlist(v, f);
        ASSERT_TRUE(bytes.has_value());
        auto back = parsePlist(*bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, v) << describe(*back);
    }
}

TEST(Plist, NullHasNoFormAndGarbageIsRefused) {
    EXPECT_FALSE(serializePlist(Value(), PlistFormat::Xml).has_value());
    // A null inside a container refuses the whole list rather than being dropped, which would
    // shift the array's elements.
    EXPECT_FALSE(serializePlist(Array{1, Value()}, PlistFormat::Binary).has_value());
    EXPECT_FALSE(parsePlist("").has_value());
    EXPECT_FALSE(parsePlist("bplist00 not really").has_value());
    EXPECT_FALSE(parsePlist("<plist><dict><key>a</key>").has_value());
}

namespace {

// Writes the lowest bytes of v, most significant first: 258 in four bytes becomes 00 00 01 02.
// Higher bits that do not fit are dropped.
void appendBigEndian(std::string& s, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The width of four must match the reference size that binaryPlist writes into the trailer.
std::string ref(uint64_t object) {
    std::string s;
    appendBigEndian(s, object, 4);
    return s;
}

// A binary plist of encoded objects, the first the top, with four-byte
// offsets and references; written by hand so that neither nesting nor
// sharing is limited by our own writer.
std::string binaryPlist(const std::vector<std::string>& objects) {
    // The layout is an eight-byte header, the objects, the offset table and a 32-byte trailer.
    // Offsets count from the start of the file, so the first object is at 8.
    std::string s = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string& o : objects) {
        offsets.push_back(s.size());
        s += o;
    }
    uint64_t table = s.size();
    for (uint64_t o : offsets) appendBigEndian(s, o, 4);
    s.append(6, '\0');
    s.push_back(4);  // offset size
    s.push_back(4);  // reference size
    appendBigEndian(s, objects.size(), 8);
    // The index of the top object, which is why callers put it first.
    appendBigEndian(s, 0, 8);
    appendBigEndian(s, table, 8);
    return s;
}

// Objects first.. of `levels` arrays, each holding the next `width` times;
// the last holds `leaf` (the object after them) when there is one.
void appendArrayChain(std::vector<std::string>& objects, uint32_t levels, uint32_t width,
                      const std::string& leaf = "") {
    // References are absolute object numbers, so the chain starts from whatever the caller has
    // already added. Pass at least one level, and a width below 15: the count shares a byte with
    // the array marker, and 15 there means that a longer count follows.
    const uint64_t first = objects.size();
    for (uint32_t i = 0; i + 1 < levels; ++i) {
        std::string a(1, static_cast<char>(0xA0 | width));
        for (uint32_t k = 0; k < width; ++k) a += ref(first + i + 1);
        objects.push_back(a);
    }
    // The arrays take numbers first to first + levels - 1, so the leaf comes right after them at
    // first + levels.
    objects.push_back(leaf.empty() ? std::string(1, '\xA0') : "\xA1" + ref(first + levels));
    if (!leaf.empty()) objects.push_back(leaf);
}

std::string nestedBinaryArrays(uint32_t levels) {
    std::vector<std::string> objects;
    appendArrayChain(objects, levels, 1);
    return binaryPlist(objects);
}

// { "s" = "text"; "k" = <levels arrays, each holding the next twice> }: a
// reading that copies every shared array builds 2^levels of them.
std::string doublingDictionary(uint32_t levels, const std::string& leaf = "") {
    // A dictionary lists its key references before its value references: 1 and 2 are the keys, 3
    // is "text" and 4 is the first array, which is the next object appended.
    std::vector<std::string> objects{"\xD2" + ref(1) + ref(2) + ref(3) + ref(4), "\x51s", "\x51k", "\x54text"};
    appendArrayChain(objects, levels, 2, leaf);
    return binaryPlist(objects);
}

// What a reading of doublingDictionary(levels) answers, its arrays copied.
Value doubledValue(uint32_t levels) {
    // Builds from the innermost array outwards and really makes the copies, 31 arrays for 5
    // levels, so it suits small levels only.
    Value v = Array{};
    for (uint32_t i = 1; i < levels; ++i) v = Array{v, v};
    return Dictionary{{"s", "text"}, {"k", v}};
}

std::string nestedXmlArrays(size_t levels) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (size_t i = 0; i < levels; ++i) s += "<array>";
    for (size_t i = 0; i < levels; ++i) s += "</array>";
    return s + "</plist>";
}

}  // namespace

TEST(Plist, NumbersKeepTheirRangeAndKind) {
    Array numbers{0,
                  -1,
                  -42,
                  INT32_MAX,
                  int64_t{INT32_MAX} + 1,
                  INT32_MIN,
                  int64_t{INT32_MIN} - 1,
                  int64_t{1} << 40,
                  -(int64_t{1} << 40),
                  INT64_MAX,
                  INT64_MIN,
                  0.5,
                  -0.0,
                  1e300,
                  -2.5e-300,
                  true,
                  false};
    for (PlistFormat f : {PlistFormat::Xml, PlistFormat::Binary}) {
        // A failed write becomes empty input, which parsePlist refuses, so it is reported by the
        // assertion below.
        auto back = parsePlist(serializePlist(numbers, f).value_or(""));
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(back->array()->size(), numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i) {
            const Value& got = back->array()->at(i);
            EXPECT_EQ(got, numbers[i]) << i << ": " << describe(got);
            // Equality ignores the kind of number, so true read back as 1 would pass the line
            // above; the type needs its own check.
            EXPECT_EQ(got.type(), numbers[i].type()) << i << ": " << describe(got);
        }
    }
}

TEST(Plist, NestedDataUidsAndDatesRoundTrip) {
    Value v = Dictionary{
        {"blobs", Array{Data{}, Data(1000, 0xAB), Dictionary{{"inner", Data{0, 0, 0}}}}},
        {"refs", Array{Uid{0}, Uid{1}, Uid{70000}}},
        {"when", Array{Date{-1.0}, Date{0}, Date{7e8}}},
        {"empty", Dictionary{}},
        {"text", Array{"", "\xf0\x9f\x98\x80 \xc3\xa9", std::string(3000, 'x')}},
    };
    for (PlistFormat f : {PlistFormat::Xml, PlistFormat::Binary}) {
        auto back = parsePlist(serializePlist(v, f).value_or(""));
        ASSERT_TRUE(back.has_value()) << (f == PlistFormat::Xml ? "xml" : "binary");
        EXPECT_EQ(*back, v) << describe(*back);
    }
    // Binary keeps fractions of seconds, before 2001 too.
    Value fractions = Array{Date{12.25}, Date{-0.5}, Date{-1.75}, Date{-1e9 - 0.5}};
    auto back = parsePlist(serializePlist(fractions, PlistFormat::Binary).value_or(""));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, fractions) << describe(*back);
}

TEST(Plist, TextThatWouldBeWrittenWrongIsRefused) {
    // A NUL would cut the text short; bytes that are not UTF-8 give a file
    // that cannot be read back.
    std::string withNul("a\0b", 3);
    for (PlistFormat f : {PlistFormat::Xml, PlistFormat::Binary}) {
        EXPECT_FALSE(serializePlist(Value(withNul), f).has_value());
        EXPECT_FALSE(serializePlist(Array{"\xff"}, f).has_value());
        EXPECT_FALSE(serializePlist(Dictionary{{"\xc3", 1}}, f).has_value());
        EXPECT_FALSE(serializePlist(Dictionary{{withNul, 1}}, f).has_value());
    }
}

TEST(Plist, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // 200 levels must be read and 300 refused, so the limit may lie anywhere between. The million
    // levels show that the refusal comes before recursion could use up the stack.
    EXPECT_TRUE(parsePlist(nestedBinaryArrays(200)).has_value());
    EXPECT_TRUE(parsePlist(nestedXmlArrays(200)).has_value());
    for (uint32_t levels : {300u, 1000000u}) {
        EXPECT_FALSE(parsePlist(nestedBinaryArrays(levels)).has_value()) << levels;
        EXPECT_FALSE(parsePlist(nestedXmlArrays(levels)).has_value()) << levels;
    }
    Value deep = Array{};
    for (int i = 0; i < 300; ++i) deep = Array{deep};
    EXPECT_FALSE(serializePlist(deep, PlistFormat::Binary).has_value());
}

TEST(Plist, SharedObjectsReadAsCopiesWhileTheirExpansionStaysSmall) {
    // Comparing the optional with a Value also fails when it is empty, so no separate check for
    // success is needed.
    EXPECT_EQ(parsePlist(doublingDictionary(5)), doubledValue(5));
    // Our writer shares equal texts; a long array of one text is a good file.
    Array same(20000, Value("the same text"));
    EXPECT_EQ(parsePlist(serializePlist(same, PlistFormat::Binary).value()), Value(same));
    // These numbers are all distinct, so the file is large in itself and not through sharing; a
    // limit on expansion must still let it pass.
    Array numbers;
    for (int i = 0; i < 100000; ++i) numbers.push_back(i * 7919);
    EXPECT_EQ(parsePlist(serializePlist(numbers, PlistFormat::Binary).value()), Value(numbers));
}

TEST(Plist, ExpandingListsAreRefusedBeforeTheyAreBuilt) {
    // Billions of arrays from a few hundred bytes.
    const std::string arrays = doublingDictionary(40);
    EXPECT_LT(arrays.size(), 600u);
    EXPECT_FALSE(parsePlist(arrays).has_value());
    // A megabyte of text copied 256 times.
    std::string text = "\x5F\x12";
    appendBigEndian(text, 1 << 20, 4);
    text.append(1 << 20, 'x');
    // Nine levels end in 2^8 = 256 copies of the text, about 256 MB. Three levels end in four
    // copies, which are accepted: what counts is the expanded size, not the sharing.
    EXPECT_FALSE(parsePlist(doublingDictionary(9, text)).has_value());
    EXPECT_TRUE(parsePlist(doublingDictionary(3, text)).has_value());
}

TEST(Plist, EveryReaderRefusesAnExpandingList) {
    qvtest::TempHome home;
    const fs::path bundle = home.path() / "Reader.bundle";
    // The bundle's own Info.plist stays valid, so in the string table case only the table can
    // cause a failure.
    qvtest::writeFile(bundle / "Contents/Info.plist",
                      serializePlist(Dictionary{{"s", "text"}}, PlistFormat::Xml).value());
    int domains = 0;
    // Each reader answers whether it read the text under "s".
    const struct {
        const char* path;
        std::function<bool(const std::string& bytes)> reads;
        // The default suits readers that look for "s" in a plain list; the keyed archive replaces
        // it because unarchiveRoot expects an archive.
        std::string good = doublingDictionary(4);
    } readers[] = {
        {"bytes", [](const std::string& b) { return parsePlist(b).has_value(); }},
        {"file",
         [&](const std::string& b) {
             qvtest::writeFile(home.path() / "file.plist", b);
             return readPlistFile(home.path() / "file.plist").has_value();
         }},
        {"defaults",
         [&](const std::string& b) {
             // A fresh domain for each call keeps anything held for an earlier one from answering
             // for the new bytes.
             const std::string domain = "reader.domain" + std::to_string(++domains);
             qvtest::writeFile(home.configHome() / (domain + ".plist"), b);
             return defaults::get("s", domain) == Value("text");
         }},
        {"Info.plist",
         [&](const std::string& b) {
             qvtest::writeFile(home.path() / "Info.bundle/Contents/Info.plist", b);
             auto opened = Bundle::open(home.path() / "Info.bundle");
             // Opening the bundle may succeed without its info, so the key itself is looked up.
             return opened && opened->info().count("s") == 1;
         }},
        {"string table",
         [&](const std::string& b) {
             qvtest::writeFile(bundle / "Contents/Resources/en.lproj/Table.strings", b);
             return Bundle::open(bundle)->localizedString("s", "Table") == "text";
         }},
        {"keyed archive", [](const std::string& b) { return unarchiveRoot(b).has_value(); },
         archiveRoot(Dictionary{{"s", "text"}}).value()},
    };
    const std::string expanding = doublingDictionary(40);
    for (const auto& r : readers) {
        // The good input goes first to prove that the reader really reaches these bytes; otherwise
        // a wrong path would pass as a refusal.
        EXPECT_TRUE(r.reads(r.good)) << r.path;
        EXPECT_FALSE(r.reads(expanding)) << r.path;
    }
}

TEST(Plist, DamagedBinaryIsRefused) {
    std::string good = serializePlist(Dictionary{{"a", Array{1, "x"}}}, PlistFormat::Binary).value();
    ASSERT_TRUE(parsePlist(good).has_value());
    // A cycle: the top array (marker at byte 8, its reference in bytes 9-12)
    // holds itself.
    std::string cycle = nestedBinaryArrays(2);
    cycle.replace(9, 4, std::string(4, '\0'));
    EXPECT_FALSE(parsePlist(cycle).has_value());
    // libplist aborts the process on a string holding a NUL; such input is
    // refused before it gets there.
    auto withNul = [](Value v, PlistFormat f) {
        // The writer refuses a NUL, so a tilde is written and then overwritten in the finished
        // bytes, which leaves lengths and offsets intact. Without a tilde the bytes stay valid and
        // the expected refusal fails the test. In UTF-16 the tilde is 00 7E, so clearing its
        // second byte makes a NUL character.
        std::string bytes = serializePlist(v, f).value();
        size_t at = bytes.find('~');
        if (at != std::string::npos) bytes[at] = '\0';
        return bytes;
    };
    for (PlistFormat f : {PlistFormat::Binary, PlistFormat::Xml}) {
        EXPECT_FALSE(parsePlist(withNul(Array{"a~b"}, f)).has_value());
        EXPECT_FALSE(parsePlist(withNul(Dictionary{{"k~y", 1}}, f)).has_value());
        EXPECT_FALSE(parsePlist(withNul(Array{"\xc3\xa9~"}, f)).has_value());  // stored as UTF-16
    }
    // A date beyond the 32-bit seconds libplist can hand out would come back
    // as a wrong date; it is refused instead.
    std::string farDate = serializePlist(Array{Date{12.25}}, PlistFormat::Binary).value();
    // A binary date is this marker byte followed by a big-endian double of eight bytes. Replacing
    // just those eight keeps all offsets valid, so the date is the one thing wrong.
    size_t marker = farDate.find('\x33');
    ASSERT_NE(marker, std::string::npos);
    // 1e10 seconds is well past the signed 32-bit limit of about 2.1e9.
    double far = 1e10;
    uint64_t bits;
    std::memcpy(&bits, &far, sizeof bits);
    std::string encoded;
    appendBigEndian(encoded, bits, 8);
    farDate.replace(marker + 1, 8, encoded);
    EXPECT_FALSE(parsePlist(farDate).has_value());
    // The trailer is found by counting back from the end, so losing one byte shifts all its
    // fields.
    std::string truncated = good.substr(0, good.size() - 1);
    EXPECT_FALSE(parsePlist(truncated).has_value());
    std::string badTable = good;
    // The trailer ends with the table offset, whose low byte becomes 255 here, while the whole
    // file is only a few dozen bytes long.
    badTable[badTable.size() - 1] = static_cast<char>(0xFF);  // offset table beyond the end
    EXPECT_FALSE(parsePlist(badTable).has_value());
}
