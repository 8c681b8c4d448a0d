// The store's own reader of dictionary blobs agrees with the general
// property-list reader, and hands it whatever it does not take itself.

#include "platform/store/blob.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/plist.h"

using platform::Value;
using platform::store::detail::readBinaryBlob;

namespace {

// A failed serialization is recorded and yields an empty string, so the caller carries on instead
// of reading an absent value.
std::string binary(const Value& v) {
    auto s = platform::serializePlist(v, platform::PlistFormat::Binary);
    EXPECT_TRUE(s);
    return s.value_or("");
}

TEST(StoreBlob, ReadsWhatTheGeneralReaderReads) {
    platform::Dictionary inner{{"a", platform::Array{Value(1), Value("x"), Value(platform::Array{})}},
                               {"empty", platform::Dictionary{}}};
    // The values cover the different encodings: integers of one, four and eight bytes, a negative
    // one, a text of 300 characters whose length needs its own integer, and equal strings that a
    // writer can store once and refer to twice.
    const Value values[] = {
        Value(platform::Dictionary{{"Selector", "Click"}, {"Click Count", 3}}),
        Value(platform::Dictionary{{"yes", true},
                                   {"no", false},
                                   {"small", 200},
                                   {"wide", 70000},
                                   {"big", int64_t{1} << 40},
                                   {"negative", -5},
                                   {"real", 0.6875},
                                   {"date", platform::Date{123456.5}},
                                   {"data", platform::Data{0, 1, 2, 255}},
                                   {"long text", std::string(300, 'q')},
                                   {"same", "Click"},
                                   {"again", "Click"},
                                   {"inner", inner}}),
    };
    for (const Value& v : values) {
        const std::string bytes = binary(v);
        auto fast = readBinaryBlob(bytes);
        // This has to be an ASSERT, since the lines after it dereference the result.
        ASSERT_TRUE(fast) << bytes.size();
        EXPECT_EQ(*fast, *platform::parsePlist(bytes));
        EXPECT_EQ(*fast, v);
    }
}

TEST(StoreBlob, LeavesOtherFormsAndDamageToTheGeneralReader) {
    // The last two bytes are one accented letter in UTF-8, which a binary property list stores as
    // UTF-16 instead of ASCII. The fast reader declines it and the general one takes it.
    const std::string text = binary(Value(platform::Dictionary{{"name", "Caf\xC3\xA9"}}));
    EXPECT_FALSE(readBinaryBlob(text)) << "text beyond ASCII";
    EXPECT_TRUE(platform::parsePlist(text));
    EXPECT_FALSE(
        readBinaryBlob(*platform::serializePlist(Value(platform::Dictionary{{"a", 1}}), platform::PlistFormat::Xml)));

    // Every cut and every flipped byte of a real blob is read or refused, never
    // past its end (the sanitizers watch).
    const std::string good = binary(Value(platform::Dictionary{{"k", platform::Array{Value("v"), Value(2.5)}}}));
    // A binary property list ends with a trailer that locates everything else, so each shorter
    // prefix, the empty one included, must be refused.
    for (std::size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(readBinaryBlob(good.substr(0, n))) << n;
    for (std::size_t i = 0; i < good.size(); ++i)
        for (int bit : {0x01, 0x10, 0x80}) {
            // The result is ignored because a flipped bit can leave a valid blob: the text "v"
            // with its lowest bit flipped is simply "w".
            std::string bad = good;
            bad[i] = static_cast<char>(bad[i] ^ bit);
            (void)readBinaryBlob(bad);
        }
}

}  // namespace
