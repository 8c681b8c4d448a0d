/*
 * Checks how a bundle folder is opened and how its version, strings and resources are found.
 * Opening reads the info dictionary, from which the identifier, version and executable path come.
 * String and resource lookups then walk the preferred languages taken from the environment, so
 * tests that depend on a language set the locale variables first. Bundle copies share a cache of
 * string tables, and the main bundle is process-wide state that its test clears at the end.
 */
#include "platform/foundation/bundle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/foundation/plist.h"
#include "support/test_home.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Sets (or, with nullptr, clears) the locale variables for one test.
class ScopedLocale {
public:
    // All four variables are handled every time, with nullptr for those left out, so the locale of
    // the machine running the tests cannot decide the result.
    ScopedLocale(const char* language, const char* lcAll = nullptr, const char* lcMessages = nullptr,
                 const char* lang = nullptr)
        : language_("LANGUAGE", language),
          lcAll_("LC_ALL", lcAll),
          lcMessages_("LC_MESSAGES", lcMessages),
          lang_("LANG", lang) {}

private:
    qvtest::ScopedEnv language_, lcAll_, lcMessages_, lang_;
};

// Throws instead of using ASSERT, which works only in functions returning void. The exception
// fails the calling test.
Bundle fixtureBundle() {
    auto b = Bundle::open(qvtest::fixture("foundation-bundle.prefPane"));
    if (!b) throw std::runtime_error("fixture bundle missing");
    return *b;
}

}  // namespace

// The top byte holds the major number as two decimal digits, the next two half-bytes the minor and
// fix numbers, then comes a stage byte and a binary build number. The stage is 0x20 for d, 0x40
// for a, 0x60 for b and 0x80 for f or none. So 10.0a5 gives 10 00 40 05, and in 1.2.3b123 the 123
// becomes 0x7B.
TEST(PackVersionString, Grammar) {
    const struct {
        const char* text;
        uint32_t packed;
    } cases[] = {
        {"5.1.2", 0x05128000},
        {"2.0b3", 0x02006003},
        {"10.0a5", 0x10004005},
        {"1.2b", 0x01206000},
        {".5", 0x00508000},
        {"5", 0x05008000},
        {"5.1", 0x05108000},
        {"5.1d1", 0x05102001},
        {"5a1", 0x05004001},
        {"99.9.9b255", 0x999960FF},
        {"1.0f2", 0x01008002},
        {"5.1.2.3", 0},
        {"5.1.2b256", 0},
        {"5.1x", 0},
        {"1.0.0b1000", 0},
        {"", 0},
        {".", 0},
        {"5.", 0},
        {"5..1", 0},
        {"100", 0},
        {"5.12", 0},
        {"a1", 0},
        {"5.1 ", 0},
        {"1.2.3b1234", 0},
        {"01.2.3b123", 0x0123607B},
        {"1.2.3d12", 0x0123200C},
    };
    // Zero is the answer for text outside the grammar: a major number of three digits, a minor of
    // two, a build above 255, an empty part after a dot, or trailing characters.
    for (const auto& c : cases) {
        EXPECT_EQ(packVersionString(c.text), c.packed) << '"' << c.text << '"';
    }
    EXPECT_EQ(packVersionString("10.1.2b255 "), 0u);  // eleven characters
}

TEST(PreferredLanguages, FromTheLocaleVariables) {
    // LANGUAGE is a colon-separated list that comes first and keeps regions, dropping empty and
    // repeated entries. Otherwise LC_ALL, LC_MESSAGES and LANG are tried in that order, an empty
    // value counting as unset, and the first one found is cut to its language: fr_FR@euro gives
    // fr. C and POSIX mean en.
    const struct {
        const char *language, *lcAll, *lcMessages, *lang;
        std::vector<std::string> expected;
    } cases[] = {
        {"de:en", "fr_FR.UTF-8", nullptr, nullptr, {"de", "en"}},
        {"de_CH:fr::de_CH", nullptr, nullptr, nullptr, {"de_CH", "fr"}},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", {"de"}},
        {"", nullptr, "fr_FR@euro", "de_DE", {"fr"}},
        {nullptr, "C", "fr_FR", nullptr, {"en"}},
        {"POSIX", nullptr, nullptr, nullptr, {"en"}},
        {nullptr, nullptr, nullptr, "C.UTF-8", {"en"}},
        {nullptr, nullptr, nullptr, nullptr, {"en"}},
    };
    for (const auto& c : cases) {
        ScopedLocale locale(c.language, c.lcAll, c.lcMessages, c.lang);
        // Streaming a null char pointer is undefined, so unset variables print as a dash.
        EXPECT_EQ(preferredLanguages(), c.expected)
            << (c.language ? c.language : "-") << " / " << (c.lang ? c.lang : "-");
    }
}

TEST(Bundle, InfoPlistValues) {
    const Bundle b = fixtureBundle();
    EXPECT_EQ(b.path(), qvtest::fixture("foundation-bundle.prefPane"));
    EXPECT_EQ(b.identifier(), "vantorel.prefpane.Quorvel");
    EXPECT_EQ(b.executableName(), "Quorvel");
    EXPECT_EQ(b.version(), "2.0b3");
    EXPECT_EQ(b.shortVersion(), "2.0 beta 3");
    EXPECT_EQ(b.versionNumber(), 0x02006003u);
    EXPECT_EQ(b.executablePath(), b.path() / "Contents/MacOS/Quorvel");
    EXPECT_EQ(b.resourcesFolder(), b.path() / "Contents/Resources");
    EXPECT_EQ(b.localizations(), (std::vector<std::string>{"de", "en"}));
}

TEST(Bundle, FlatBundleWithBinaryInfoAndMissingValues) {
    qvtest::TempDir dir;
    const fs::path root = dir.path() / "Flat.bundle";
    Dictionary info{{"CFBundleIdentifier", "example.flat"}, {"CFBundleVersion", 12}};
    // The bundle folder has not been created yet, so the write has to make it. Info.plist lies
    // directly in the root here, with no Contents folder, and resources are expected beside it.
    ASSERT_TRUE(writePlistFile(root / "Info.plist", Value(info), PlistFormat::Binary));
    auto b = Bundle::open(root);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->identifier(), "example.flat");
    EXPECT_EQ(b->resourcesFolder(), root / "Resources");
    // A version of the wrong type counts as none.
    EXPECT_EQ(b->version(), "");
    EXPECT_EQ(b->versionNumber(), 0u);
    EXPECT_EQ(b->executableName(), "");
    // Without an executable name there is no path at all, rather than the path of the enclosing
    // folder.
    EXPECT_EQ(b->executablePath(), std::nullopt);
    EXPECT_TRUE(b->localizations().empty());
    EXPECT_EQ(b->localizedString("key", "qvdr"), "key");
}

// An info dictionary must exist, parse, and have a dictionary at its root. The last case is a
// valid property list that fails only because its root is an array.
TEST(Bundle, OpenRefusesFoldersWithoutAnInfoDictionary) {
    qvtest::TempDir dir;
    EXPECT_EQ(Bundle::open(dir.path() / "missing"), std::nullopt);
    EXPECT_EQ(Bundle::open(dir.path()), std::nullopt);
    qvtest::writeFile(dir.path() / "Garbage.bundle/Contents/Info.plist", "not a plist");
    EXPECT_EQ(Bundle::open(dir.path() / "Garbage.bundle"), std::nullopt);
    ASSERT_TRUE(writePlistFile(dir.path() / "Array.bundle/Info.plist", Value(Array{1, 2})));
    EXPECT_EQ(Bundle::open(dir.path() / "Array.bundle"), std::nullopt);
}

TEST(Bundle, LocalizedStringFollowsLanguagesThenFallsBack) {
    const Bundle b = fixtureBundle();
    const struct {
        const char* language;
        const char* key;
        const char* expected;
    } cases[] = {
        {"de", "An error occurred.", "Ein Fehler ist aufgetreten."},
        {"de_CH", "Error (%@ %@) ", "Fehler (%@ %@) "},  // base language
        {"fr:de", "An error occurred.", "Ein Fehler ist aufgetreten."},
        {"fr", "An error occurred.", "An error occurred."},  // "en" table
        {"de", "Only in English", "English only"},           // key missing in de
        {"de", "Not a string", "Not a string"},              // wrong type: next table, then the key
        {"de", "No such key", "No such key"},
    };
    // The fallback works per key, not per table: with de, a key missing from the German table is
    // still looked up in the English one. The English table is used even when the language list
    // does not name it, and the key itself is the last resort.
    for (const auto& c : cases) {
        ScopedLocale locale(c.language);
        EXPECT_EQ(b.localizedString(c.key, "qvdr"), c.expected) << c.language << ": " << c.key;
    }
    ScopedLocale german("de");
    EXPECT_EQ(b.localizedString("An error occurred.", "missing"), "An error occurred.");
    EXPECT_EQ(b.localizedString("x", "../en.lproj/qvdr"), "x");
    // A copy answers the same.
    const Bundle copy = b;
    EXPECT_EQ(copy.localizedString("Error (%@ %@) ", "qvdr"), "Fehler (%@ %@) ");
}

TEST(Bundle, ResourcesInLocalizationsAndThePlainFolder) {
    const Bundle b = fixtureBundle();
    const fs::path res = b.resourcesFolder();
    {
        ScopedLocale locale("de");
        // A localized file wins over the plain one of the same name, which also exists, as the fr
        // case below shows.
        EXPECT_EQ(b.resource("badge", "png"), res / "de.lproj/badge.png");
        EXPECT_EQ(b.resource("badge.png", ""), res / "de.lproj/badge.png");
    }
    {
        ScopedLocale locale("fr");
        EXPECT_EQ(b.resource("badge", "png"), res / "badge.png");
        EXPECT_EQ(b.resource("ErrorWin", "ui"), res / "ErrorWin.ui");
        // No French or plain copy is found, so the search ends in the English folder.
        EXPECT_EQ(b.resource("qvdr", "strings"), res / "en.lproj/qvdr.strings");
    }
    EXPECT_EQ(b.resource("A-Trackball", "plist", "Device Definitions"), res / "Device Definitions/A-Trackball.plist");
    EXPECT_EQ(b.resource("badge", "jpg"), std::nullopt);
    // A resource must stay inside the resources folder. A parent step is refused both as the
    // subfolder and within the name.
    EXPECT_EQ(b.resource("Info", "plist", ".."), std::nullopt);
    EXPECT_EQ(b.resource("../Info", "plist"), std::nullopt);

    EXPECT_EQ(b.resources("plist", "Device Definitions"),
              (std::vector<fs::path>{res / "Device Definitions/A-Trackball.plist",
                                     res / "Device Definitions/B-Mouse.plist"}));
    // An empty extension lists every file, so this count includes one that the plist filter above
    // left out.
    EXPECT_EQ(b.resources("", "Device Definitions").size(), 3u);
    EXPECT_TRUE(b.resources("plist", "Missing").empty());
}

TEST(Bundle, NamesHoldingANulAreRefused) {
    // Cut at the NUL, each would name something that exists.
    const Bundle b = fixtureBundle();
    // The explicit lengths keep the NUL in the string. Built from the literal alone, each would
    // stop there and the test would pass ordinary names instead.
    const std::string up("..\0x", 4), badge("badge.png\0", 10);
    EXPECT_EQ(b.resource(up, ""), std::nullopt);
    EXPECT_EQ(b.resource("Info", "plist", up), std::nullopt);
    EXPECT_EQ(b.resource(badge, "jpg"), std::nullopt);
    EXPECT_EQ(b.resource("badge", std::string("png\0", 4)), std::nullopt);
    EXPECT_TRUE(b.resources("", up).empty());
    // A refused table name behaves like a missing table, so the key comes back.
    EXPECT_EQ(b.localizedString("Left Button", std::string("qvdr\0", 5)), "Left Button");
}

TEST(MainBundle, SetReplaceAndClear) {
    setMainBundle(fixtureBundle());
    // This pointer is kept across the replacement below, which therefore must not destroy or
    // overwrite the bundle it points to.
    const Bundle* first = mainBundle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->identifier(), "vantorel.prefpane.Quorvel");

    qvtest::TempDir dir;
    ASSERT_TRUE(writePlistFile(dir.path() / "Info.plist", Value(Dictionary{{"CFBundleIdentifier", "example.other"}})));
    setMainBundle(Bundle::open(dir.path()));
    // Opening yields an optional, and an empty one would clear the main bundle, so this also
    // confirms that the new folder was opened.
    ASSERT_NE(mainBundle(), nullptr);
    EXPECT_EQ(mainBundle()->identifier(), "example.other");
    // A pointer handed out before stays usable.
    EXPECT_EQ(first->identifier(), "vantorel.prefpane.Quorvel");

    // Also leaves no main bundle behind for tests that run later in the same process.
    setMainBundle(std::nullopt);
    EXPECT_EQ(mainBundle(), nullptr);
}

TEST(Bundle, CopiesReadStringTablesFromManyThreads) {
    // Error texts are looked up from worker threads while the main thread
    // uses the same bundle; the shared table cache must hold up.
    ScopedLocale locale("de_CH:en");
    // The environment is set before the threads start and stays unchanged until they are joined,
    // because changing it while other threads read it would be a data race.
    const Bundle b = fixtureBundle();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread owns its copy of the bundle, but the copies share the cache. The counter is
        // captured by reference, which is valid because the threads are joined before it goes out
        // of scope.
        threads.emplace_back([copy = b, &wrong, t] {
            for (int i = 0; i < 200; ++i) {
                // Adding t makes neighbouring threads ask for different keys at the same i. One
                // key is answered by the German table, the other falls through to the English one,
                // so both are read at once.
                const bool german = (i + t) % 2 == 0;
                const std::string got = german ? copy.localizedString("An error occurred.", "qvdr")
                                               : copy.localizedString("Only in English", "qvdr");
                if (got != (german ? "Ein Fehler ist aufgetreten." : "English only")) ++wrong;
                // Missing tables are remembered too, so every thread keeps adding entries.
                const std::string table = "missing" + std::to_string(i);
                // The 200 names are the same in all four threads, so they can compete to add the
                // same entry as well as different ones.
                if (copy.localizedString("k", table) != "k") ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}
