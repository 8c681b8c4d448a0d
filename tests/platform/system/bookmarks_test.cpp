/*
 * Checks bookmarks, which record a file or web address as bytes and find it again later, along
 * with the Url type they are built on and the lookups of display names and applications. Most
 * tests create a bookmark, change the disk or the bytes, and resolve it. A result carries the
 * place found and a stale flag, which tells the caller that the item is no longer what or where
 * the bookmark recorded. The files live in temporary directories, and the application lookup runs
 * against a simulated session.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/foundation/plist.h"
#include "platform/workspace/bookmarks.h"
#include "sim/session.h"
#include "sim/system.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;
using platform::Data;
using platform::Url;

TEST(Bookmarks, UrlParsing) {
    struct Case {
        const char* text;
        bool ok;
        bool file;
        const char* absolute;
        const char* last;
    } cases[] = {
        {"file:///tmp/a%20b/c.txt", true, true, "file:///tmp/a%20b/c.txt", "c.txt"},
        {"file://localhost/tmp/x/", true, true, "file:///tmp/x", "x"},
        {"file:/tmp/y", true, true, "file:///tmp/y", "y"},
        {"https://example.org/docs/page.html?q=1#top", true, false, "https://example.org/docs/page.html?q=1#top",
         "page.html"},
        {"https://example.org", true, false, "https://example.org", ""},
        {"mailto:someone@example.org", true, false, "mailto:someone@example.org", "someone@example.org"},
        {"file://otherhost/tmp/x", false, false, "", ""},
        {"file:///tmp/%zz", false, false, "", ""},
        {"file:///tmp/%00", false, false, "", ""},
        {"no scheme here", false, false, "", ""},
        {"1http://x", false, false, "", ""},
        {"http:", false, false, "", ""},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.text);
        ASSERT_EQ(url.has_value(), c.ok) << c.text;
        // Refused inputs end here, as there is no Url to look into.
        if (!url) continue;
        EXPECT_EQ(url->isFileURL(), c.file) << c.text;
        EXPECT_EQ(url->absoluteString(), c.absolute) << c.text;
        EXPECT_EQ(url->lastPathComponent(), c.last) << c.text;
    }
}

TEST(Bookmarks, FileThatMovesIsFoundAndMarkedStale) {
    qvtest::TempDir dir;
    fs::path original = dir.path() / "Docs" / "report.txt";
    qvtest::writeFile(original, "contents");
    auto data = platform::createBookmark(Url::fileURL(original));
    ASSERT_TRUE(data);

    auto fresh = platform::resolveBookmark(*data);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->url.path(), original);
    EXPECT_FALSE(fresh->stale);

    // Renamed and moved into a sibling folder.
    fs::path moved = dir.path() / "Archive" / "2019" / "old report.txt";
    // A rename does not create missing folders, so the target's parents have to exist first.
    fs::create_directories(moved.parent_path());
    fs::rename(original, moved);
    // The old bytes are resolved again. A rename within one file system keeps the file's identity,
    // and by that it is found under a new name and in another folder.
    auto found = platform::resolveBookmark(*data);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->url.path(), moved);
    EXPECT_TRUE(found->stale);
    // The name comes from the bookmark and not from the disk, so it stays "report.txt" although
    // the file is now called "old report.txt".
    EXPECT_EQ(platform::bookmarkStoredName(*data), "report.txt");

    // A fresh bookmark of the new place is not stale.
    auto renewed = platform::createBookmark(found->url);
    ASSERT_TRUE(renewed);
    EXPECT_FALSE(platform::resolveBookmark(*renewed)->stale);

    // Gone altogether: unresolvable, but the recorded name stays readable.
    fs::remove(moved);
    EXPECT_FALSE(platform::resolveBookmark(*data));
    EXPECT_EQ(platform::bookmarkStoredName(*data), "report.txt");
}

TEST(Bookmarks, ReplacedItemResolvesToTheRecordedPathAsStale) {
    qvtest::TempDir dir;
    fs::path app = dir.path() / "Tool.app";
    fs::create_directories(app);
    auto data = platform::createBookmark(Url::fileURL(app));
    ASSERT_TRUE(data);
    // An update puts a new bundle in its place (made first, so it is another
    // item, not a reuse of the old one's number).
    fs::create_directories(dir.path() / "new" / "Tool.app");
    fs::remove(app);
    fs::rename(dir.path() / "new" / "Tool.app", app);
    // The recorded item is gone, but something stands at its path. That path is the answer, and
    // the stale flag tells the caller that the item is a different one.
    auto r = platform::resolveBookmark(*data);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->url.path(), app);
    EXPECT_TRUE(r->stale);
}

// The reuse is made directly: a bookmark of a gone item with the device and
// number that another item in its folder has now, but an earlier creation
// time. With the same creation time it is the moved item and is found.
TEST(Bookmarks, AnUnrelatedItemThatReusedTheNumberIsNotTakenForTheMovedOne) {
    qvtest::TempDir dir;
    fs::path other = dir.path() / "Other.txt";
    qvtest::writeFile(other, "new");
    // Decoding a real bookmark is how the test learns the file's device, number and creation time.
    auto now = platform::decodeBookmark(*platform::createBookmark(Url::fileURL(other)));
    ASSERT_TRUE(now);
    // Without creation times the two halves of this test could not be told apart.
    if (now->born == 0) GTEST_SKIP() << "this file system records no creation times";
    platform::BookmarkRecord gone = *now;
    // The path and name now point to nothing, while the identity is still that of Other.txt. The
    // invented path stays in the same folder, where the search can come across the real file.
    gone.url = Url::fileURL(dir.path() / "Gone.txt");
    gone.name = "Gone.txt";
    auto moved = platform::resolveBookmark(platform::encodeBookmark(gone));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->url.path(), other);
    EXPECT_TRUE(moved->stale);

    // Device and number still match, so the creation time alone decides that this is a different
    // item.
    gone.born -= 1000000000;
    auto reused = platform::resolveBookmark(platform::encodeBookmark(gone));
    // The message reads through the result, which is allowed because it is evaluated only when the
    // check fails, that is, when there is a result.
    EXPECT_FALSE(reused) << "resolved to " << reused->url.path();
}

TEST(Bookmarks, WebAddressesAndMissingFiles) {
    auto url = Url::parse("https://example.org/help");
    auto data = platform::createBookmark(*url);
    ASSERT_TRUE(data);
    auto r = platform::resolveBookmark(*data);
    ASSERT_TRUE(r);
    // A web address comes back as it was recorded and is not stale. Its stored name is the whole
    // address, as there is no file name to keep.
    EXPECT_EQ(r->url, *url);
    EXPECT_FALSE(r->stale);
    EXPECT_EQ(platform::bookmarkStoredName(*data), "https://example.org/help");

    qvtest::TempDir dir;
    // A bookmark of a file needs an existing item whose identity it can record, so a missing path
    // gives none.
    EXPECT_FALSE(platform::createBookmark(Url::fileURL(dir.path() / "nothing")));
    EXPECT_FALSE(platform::createBookmark(Url()));
}

TEST(Bookmarks, ForeignAndDamagedDataNeverResolve) {
    // Bytes in another system's bookmark layout, a truncated bookmark of
    // ours, our magic with a bad body, and our magic with a future version.
    Data foreign = {'b', 'o', 'o', 'k', 0, 0, 0, 0, 'm', 'a', 'r', 'k', 0x30, 0, 0, 0, 0x10, 0x04};
    qvtest::TempDir dir;
    qvtest::writeFile(dir.path() / "f", "x");
    Data good = *platform::createBookmark(Url::fileURL(dir.path() / "f"));
    // Half the data still holds the leading magic bytes, so it counts as one of ours further down
    // although it cannot be resolved.
    Data truncated(good.begin(), good.begin() + good.size() / 2);
    Data badBody = {'q', 'v', 'b', 'k', 1, 'n', 'o', 'p', 'e'};
    Data future = good;
    // The byte at index 4 follows the four magic letters and holds the version, which is 1 in the
    // other samples.
    future[4] = 2;
    Data notDict = {'q', 'v', 'b', 'k', 1};
    // Header and property list are both well formed here; the bookmark fails because its body is
    // an array and not a dictionary.
    auto arr = platform::serializePlist(platform::Value(platform::Array{1, 2}), platform::PlistFormat::Binary);
    notDict.insert(notDict.end(), arr->begin(), arr->end());
    // The loop below swaps one byte for another, turning "/x" into "yx". The length stays the
    // same, so the encoding around it remains readable and the path itself is what gets refused.
    Data relative = platform::encodeBookmark({Url::fileURL("/x"), "x", 1, 2, false});
    // a record whose path was rewritten to a relative one must not decode
    for (size_t i = 0; i + 2 < relative.size(); ++i)
        if (relative[i] == '/' && relative[i + 1] == 'x') relative[i] = 'y';

    for (const Data& d : {foreign, truncated, badBody, future, notDict, relative, Data{}}) {
        EXPECT_FALSE(platform::resolveBookmark(d));
        EXPECT_FALSE(platform::bookmarkStoredName(d));
    }
    // This check looks at the start of the data and does not promise that the rest can be decoded.
    EXPECT_FALSE(platform::isOwnBookmark(foreign));
    EXPECT_TRUE(platform::isOwnBookmark(truncated));
}

TEST(Bookmarks, RecordRoundTrip) {
    // The number 1234567890123 needs more than 32 bits, so it would come back changed if it were
    // narrowed on the way.
    platform::BookmarkRecord file{Url::fileURL("/Applications/Tool.app"), "Tool.app", 7, 1234567890123, true};
    // decodeBookmark returns an optional, and an empty one is unequal to any record, so a failed
    // decode fails this check as well.
    EXPECT_EQ(platform::decodeBookmark(platform::encodeBookmark(file)), file);
    platform::BookmarkRecord web{*Url::parse("https://example.org/"), "https://example.org/", 0, 0, false};
    EXPECT_EQ(platform::decodeBookmark(platform::encodeBookmark(web)), web);
}

TEST(Bookmarks, DisplayNamesAndBundles) {
    EXPECT_EQ(platform::displayNameAtPath("/Applications/Mail.app"), "Mail");
    EXPECT_EQ(platform::displayNameAtPath("/Applications/Mail.app/"), "Mail");
    EXPECT_EQ(platform::displayNameAtPath("/home/u/notes.txt"), "notes.txt");
    // A name that is nothing but the extension is kept whole, since dropping it would leave an
    // empty name.
    EXPECT_EQ(platform::displayNameAtPath("/home/u/.app"), ".app");
    EXPECT_EQ(platform::displayPathAtPath("/Applications/Utilities/Term.app"), "/Applications/Utilities/Term");

    qvtest::TempDir dir;
    fs::path bundle = dir.path() / "Tool.app";
    qvtest::writeBundle(bundle, platform::Dictionary{{"CFBundleIdentifier", "com.example.tool"}});
    EXPECT_EQ(platform::bundleIdentifierAtPath(bundle), "com.example.tool");
    // A folder that is no bundle gives an empty string, not an error.
    EXPECT_EQ(platform::bundleIdentifierAtPath(dir.path()), "");

    sim::Session session;
    // The bundle is already on disk, but the session knows no application with this identifier
    // until one is launched below.
    EXPECT_FALSE(platform::applicationPathForBundleIdentifier("com.example.tool"));
    platform::RunningApplication app;
    app.bundleIdentifier = "com.example.tool";
    app.localizedName = "Tool";
    app.bundlePath = bundle;
    session.system().workspace().launch(app);
    EXPECT_EQ(platform::applicationPathForBundleIdentifier("com.example.tool"), bundle);
    // An empty identifier finds nothing, even with an application running.
    EXPECT_FALSE(platform::applicationPathForBundleIdentifier(""));
}

}  // namespace
