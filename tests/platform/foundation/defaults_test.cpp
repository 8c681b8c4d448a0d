/*
 * Each test works in a throwaway home directory and checks the defaults calls twice over: by the
 * values they return and by the plist file left on disk. A set in one domain goes to that domain's
 * own file, and a later get has to match the file as it stands, even when something else has
 * replaced or deleted it. The cases then cover damaged files, refused domain names and values, and
 * a change of home in mid-process. A TempHome must exist before the first defaults call, because
 * the home decides which files are used.
 */
#include "platform/foundation/defaults.h"

#include <gtest/gtest.h>

#include "platform/foundation/plist.h"
#include "support/test_home.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

constexpr std::string_view kPane = "vantorel.prefpane.Quorvel";

// Works out the path independently of the defaults code, so a wrong file name there shows up as a
// difference. It does not serve kAnyApplication, whose file is .GlobalPreferences.plist.
fs::path domainFile(const qvtest::TempHome& home, std::string_view domain) {
    return home.configHome() / (std::string(domain) + ".plist");
}

}  // namespace

TEST(Defaults, SetGetRemoveKeepOneBinaryFilePerDomain) {
    qvtest::TempHome home;
    EXPECT_EQ(defaults::get("missing", kPane), std::nullopt);
    EXPECT_TRUE(defaults::domain(kPane).empty());

    // Integer, date, nested container and boolean are stored in turn, the last under
    // kAnyApplication to show that domains do not mix.
    ASSERT_TRUE(defaults::set("vantorelQuorvelPrefpane_update_version", 0x02006003, kPane));
    ASSERT_TRUE(defaults::set("vantorelQuorvelPrefpane_update_date", Date{7.5e8}, kPane));
    ASSERT_TRUE(defaults::set("list", Array{"a", Dictionary{{"b", true}}}, kPane));
    ASSERT_TRUE(defaults::set("CGDisableCursorLocationMagnification", true, kAnyApplication));

    EXPECT_EQ(defaults::get("vantorelQuorvelPrefpane_update_version", kPane), Value(0x02006003));
    EXPECT_EQ(defaults::get("vantorelQuorvelPrefpane_update_date", kPane)->date(), Date{7.5e8});
    EXPECT_EQ(defaults::get("list", kPane), Value(Array{"a", Dictionary{{"b", true}}}));
    EXPECT_EQ(defaults::get("list", kAnyApplication), std::nullopt);
    EXPECT_EQ(defaults::get("CGDisableCursorLocationMagnification", kAnyApplication), Value(true));

    // What another process reads: binary plists named by domain.
    const fs::path file = domainFile(home, kPane);
    EXPECT_EQ(qvtest::readFile(file).substr(0, 8), "bplist00");
    EXPECT_TRUE(fs::exists(home.configHome() / ".GlobalPreferences.plist"));
    auto onDisk = readPlistFile(file);
    ASSERT_TRUE(onDisk && onDisk->dictionary());
    // Four values were set, but one went to the global file, so three remain here.
    EXPECT_EQ(onDisk->dictionary()->size(), 3u);

    // Null removes, as remove does; removing what is absent succeeds.
    ASSERT_TRUE(defaults::set("list", Value(), kPane));
    ASSERT_TRUE(defaults::remove("vantorelQuorvelPrefpane_update_date", kPane));
    ASSERT_TRUE(defaults::remove("never there", kPane));
    EXPECT_EQ(defaults::domain(kPane), (Dictionary{{"vantorelQuorvelPrefpane_update_version", 0x02006003}}));
    // The file and the value returned by domain must agree after removals too, not just after
    // additions.
    EXPECT_EQ(readPlistFile(file), Value(defaults::domain(kPane)));

    ASSERT_TRUE(defaults::removeDomain(kPane));
    // Removing a domain deletes its file; an empty dictionary left on disk would fail here.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(defaults::get("vantorelQuorvelPrefpane_update_version", kPane), std::nullopt);
    EXPECT_TRUE(defaults::removeDomain(kPane));  // already gone
}

TEST(Defaults, SeesWritesOfAnotherProcess) {
    qvtest::TempHome home;
    const fs::path file = domainFile(home, "com.apple.universalaccess");
    ASSERT_TRUE(defaults::set("closeViewScrollWheelToggle", false, "com.apple.universalaccess"));
    EXPECT_EQ(defaults::get("closeViewScrollWheelToggle", "com.apple.universalaccess"), Value(false));

    // Another process replaces the file behind our cached copy.
    ASSERT_TRUE(writePlistFile(
        file, Value(Dictionary{{"closeViewScrollWheelToggle", true}, {"closeViewScrollWheelModifiersInt", 262144}}),
        PlistFormat::Binary));
    // No synchronize comes between the replacement and this get, so get itself has to notice that
    // the file changed.
    EXPECT_EQ(defaults::get("closeViewScrollWheelToggle", "com.apple.universalaccess"), Value(true));
    EXPECT_TRUE(defaults::synchronize("com.apple.universalaccess"));
    EXPECT_EQ(defaults::get("closeViewScrollWheelModifiersInt", "com.apple.universalaccess"), Value(262144));

    // Our next write keeps what the other process wrote.
    ASSERT_TRUE(defaults::set("closeViewHotkeysEnabled", true, "com.apple.universalaccess"));
    auto onDisk = readPlistFile(file);
    ASSERT_TRUE(onDisk.has_value());
    // Two entries come from the other process and one from us. Writing back a stale copy would
    // lose the modifiers entry or turn the toggle back to false.
    EXPECT_EQ(*onDisk, Value(Dictionary{{"closeViewScrollWheelToggle", true},
                                        {"closeViewScrollWheelModifiersInt", 262144},
                                        {"closeViewHotkeysEnabled", true}}));

    // The other process deletes the file.
    fs::remove(file);
    // A deleted file counts as an empty domain; the value we set ourselves must not be served from
    // memory.
    EXPECT_EQ(defaults::get("closeViewHotkeysEnabled", "com.apple.universalaccess"), std::nullopt);
}

TEST(Defaults, DamagedFileReadsEmptyUntilASetReplacesIt) {
    qvtest::TempHome home;
    const fs::path file = domainFile(home, kPane);
    // The text begins with the signature of a binary plist, so a check of the first eight bytes
    // alone would accept it and the parser has to reject the rest.
    const std::string garbage = "bplist00 this is not a property list";
    qvtest::writeFile(file, garbage);

    EXPECT_EQ(defaults::get("anything", kPane), std::nullopt);
    EXPECT_TRUE(defaults::domain(kPane).empty());
    // Here synchronize reports the damage, while get and domain show the same result as for an
    // empty domain.
    EXPECT_FALSE(defaults::synchronize(kPane));
    EXPECT_TRUE(defaults::remove("anything", kPane));
    EXPECT_TRUE(defaults::set("anything", Value(), kPane));
    EXPECT_EQ(qvtest::readFile(file), garbage);  // reads and no-op removals leave it alone

    // A property list that is not a dictionary is just as damaged.
    ASSERT_TRUE(writePlistFile(file, Value(Array{1, 2})));
    EXPECT_TRUE(defaults::domain(kPane).empty());

    ASSERT_TRUE(defaults::set("fresh", "value", kPane));
    // The set starts from an empty dictionary, so the new key stands alone and nothing of the
    // array survives.
    EXPECT_EQ(readPlistFile(file), Value(Dictionary{{"fresh", "value"}}));
    EXPECT_TRUE(defaults::synchronize(kPane));
}

TEST(Defaults, RefusesBadDomainsAndUnstorableValues) {
    qvtest::TempHome home;
    // An empty name, the dot names and names with a slash are refused by set, get and removeDomain
    // alike.
    for (std::string_view bad : {"", ".", "..", "../escape", "a/b"}) {
        EXPECT_FALSE(defaults::set("k", 1, bad)) << bad;
        EXPECT_EQ(defaults::get("k", bad), std::nullopt) << bad;
        EXPECT_FALSE(defaults::removeDomain(bad)) << bad;
    }
    // Had the names been pasted into a path, ".." plus ".plist" would give "...plist" inside
    // .config, and "../escape" would land one level up, in the home itself.
    EXPECT_FALSE(fs::exists(home.path() / ".config/...plist"));
    EXPECT_FALSE(fs::exists(home.path() / "escape.plist"));

    // A null inside a value has no file form: nothing is written or changed.
    ASSERT_TRUE(defaults::set("kept", 1, kPane));
    // A null at the top level means removal, but one inside an array makes the whole set fail.
    EXPECT_FALSE(defaults::set("bad", Array{1, Value()}, kPane));
    EXPECT_EQ(defaults::domain(kPane), (Dictionary{{"kept", 1}}));
    EXPECT_EQ(readPlistFile(domainFile(home, kPane)), Value(Dictionary{{"kept", 1}}));
}

TEST(Defaults, ChangedHomeMeansOtherFiles) {
    qvtest::TempHome first;
    ASSERT_TRUE(defaults::set("k", "first", kPane));
    {
        // The inner scope ends the second home before the last read, which must then find the
        // first home's value again and not the one cached from the second.
        qvtest::TempHome second;
        EXPECT_EQ(defaults::get("k", kPane), std::nullopt);
        ASSERT_TRUE(defaults::set("k", "second", kPane));
    }
    EXPECT_EQ(defaults::get("k", kPane), Value("first"));
}
