// Applications made from files and running applications keep a bookmark, and
// find their file again through it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/workspace/bookmarks.h"
#include "settings_fixture.h"
#include "sim/system.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

// Writes the smallest bundle these tests need and returns its root. The name is used three times
// and must agree: for "Mail" the folder is Mail.app, the property list names the executable Mail,
// and the program is Contents/MacOS/Mail. Both strings go into the XML unescaped, so they must be
// plain text.
fs::path makeApp(const fs::path& folder, const std::string& name, const std::string& identifier) {
    fs::path root = folder / (name + ".app");
    qvtest::writeFile(root / "Contents/Info.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>CFBundleIdentifier</key><string>" +
                          identifier + "</string><key>CFBundleExecutable</key><string>" + name +
                          "</string></dict></plist>\n");
    qvtest::writeFile(root / "Contents/MacOS" / name, "#!\n");
    return root;
}

// Reads the path recorded in the stored bookmark without looking for the file, so it still shows
// the old place after a move. That makes a stale record visible next to url(), which follows the
// file. No data or an undecodable record gives an empty path.
fs::path bookmarkPath(const VT803AppClass& app) {
    const platform::Data* data = app.value("bookmark").data();
    if (!data) return {};
    auto record = platform::decodeBookmark(*data);
    return record ? record->url.path() : fs::path();
}

class AppBookmarks : public qvtest::DeviceTest {
protected:
    // HOME must be set, since a path cannot be made from a null pointer.
    fs::path home() const { return fs::path(std::getenv("HOME")); }
};

TEST_F(AppBookmarks, FileApplicationFollowsItsBundleWhenMovedAndFallsBackWhenGone) {
    fs::path safari = makeApp(dir.path() / "Applications", "Safari", "com.example.safari");
    VT803AppClass* app = device->insertApplicationWithObject(safari);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->matchingKey(), "Safari.app");
    EXPECT_EQ(app->value("name"), Value("Safari"));
    EXPECT_EQ(app->value("bundleID"), Value("com.example.safari"));
    EXPECT_EQ(bookmarkPath(*app), safari);
    EXPECT_EQ(app->url(), safari);
    EXPECT_EQ(app->originalName(), "Safari");

    // Renamed on its volume: found again, and the stale bookmark is renewed.
    fs::path moved = dir.path() / "Applications" / "Browser.app";
    fs::rename(safari, moved);
    // With the stored name cleared, the names below have to come from the file that the bookmark
    // leads to.
    app->setValue("name", Value());
    EXPECT_EQ(app->originalName(), "Browser");
    EXPECT_EQ(app->displayName(), "Browser");
    EXPECT_EQ(bookmarkPath(*app), safari) << "showing the name does not rewrite the record";
    // url() is the call that renews the record, so the check for the old path has to come before
    // it. The renewal counts as a change of the application, as changedKeys() shows.
    EXPECT_EQ(app->url(), moved);
    EXPECT_EQ(bookmarkPath(*app), moved);
    EXPECT_TRUE(app->changedKeys().count("bookmark"));

    // Not resolvable (here: data of another system, which never resolves; a
    // deleted item's identity may be reused by a new one at once): no
    // location, and the display name is the matching key.
    app->setValue("bookmark", platform::Data{'b', 'o', 'o', 'k', 0});
    EXPECT_FALSE(app->url());
    EXPECT_EQ(app->originalName(), "");
    // The matching key was set on insertion and did not follow the rename to Browser.app.
    EXPECT_EQ(app->displayName(), "Safari.app");
    EXPECT_FALSE(app->icon());
}

TEST_F(AppBookmarks, RunningApplicationsWithAndWithoutABundle) {
    fs::path tool = home() / "bin/tool";
    qvtest::writeFile(tool, "#!\n");
    platform::RunningApplication bare;
    bare.pid = 77;
    bare.localizedName = "tool";
    bare.executablePath = tool;
    VT803AppClass* app = device->insertApplicationWithObject(bare);
    ASSERT_TRUE(app);
    // Without a bundle the key is the program's path relative to the home folder: bin/tool for a
    // file at HOME/bin/tool.
    EXPECT_EQ(app->matchingKey(), "bin/tool");
    EXPECT_EQ(app->value("name"), Value("tool"));
    EXPECT_EQ(app->value("bundleID"), Value());
    EXPECT_EQ(app->url(), tool);
    EXPECT_TRUE(app->isEqualToMatchingKeyInProc(bare));

    // A bundled application launched in the session carries its program too.
    fs::path mail = makeApp(dir.path(), "Mail", "com.example.mail");
    platform::RunningApplication launched;
    launched.bundleIdentifier = "com.example.mail";
    launched.bundlePath = mail;
    auto& workspace = session.system().workspace();
    workspace.launch(launched);
    // Read back from the workspace because launch() fills in the executablePath that launched
    // lacks. back() is the entry just added.
    platform::RunningApplication running = workspace.runningApplications().back();
    EXPECT_EQ(running.executablePath, mail / "Contents/MacOS/Mail");
    VT803AppClass* bundled = device->insertApplicationWithObject(running);
    ASSERT_TRUE(bundled);
    EXPECT_EQ(bundled->matchingKey(), "Mail.app");
    EXPECT_EQ(bundled->value("bundleID"), Value("com.example.mail"));
    EXPECT_EQ(bookmarkPath(*bundled), mail) << "the bundle, not its program";
}

TEST_F(AppBookmarks, NoBookmarkNoRecord) {
    struct Case {
        const char* what;
        VT803AppObject object;
        const char* code;
    };
    // Has a process ID and a path, but no file exists there, so no bookmark can be made.
    platform::RunningApplication nowhere;
    nowhere.pid = 5;
    nowhere.executablePath = "/nonexistent/tool";
    const Case cases[] = {
        {"missing file", fs::path(dir.path() / "Missing.app"), "803.0171"},
        {"empty path", fs::path(), "803.0171"},
        {"process without any path", platform::RunningApplication{}, "803.0195"},
        {"process whose program is gone", nowhere, "803.0195"},
    };
    for (const Case& c : cases) {
        // Empties the buffer first, so that errors of an earlier case cannot satisfy the checks
        // below.
        VT810takeErrorBuf();
        EXPECT_FALSE(device->insertApplicationWithObject(c.object)) << c.what;
        auto errors = VT810takeErrorBuf();
        // A failure leaves at least two entries. The newest comes first, and its code depends on
        // the kind of object: one for both file cases, another for both process cases.
        ASSERT_GE(errors.size(), 2u) << c.what;
        EXPECT_EQ(errors[0], c.code) << c.what << ": newest first";
        EXPECT_TRUE(device->applications().empty()) << c.what << ": the inserted record is removed";
    }
}

TEST_F(AppBookmarks, DictionaryTakesAFreshBookmarkOfTheApplicationWithItsIdentifier) {
    platform::Data foreign = {'b', 'o', 'o', 'k', 0, 1, 2};
    platform::Dictionary appDic{{"matchingKey", "Notes.app"}, {"bundleID", "com.example.notes"}, {"bookmark", foreign}};
    // This insertion has to come before the launch below, while no running application has the
    // identifier and the dictionary's own bookmark is the only one to store.
    VT803AppClass* kept = device->insertApplicationWithObject(appDic);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->value("bookmark"), Value(foreign)) << "nothing known by that identifier: kept as it came";
    EXPECT_FALSE(kept->url());

    fs::path notes = makeApp(dir.path(), "Notes", "com.example.notes");
    platform::RunningApplication proc;
    proc.bundleIdentifier = "com.example.notes";
    proc.bundlePath = notes;
    session.system().workspace().launch(proc);
    // The same dictionary gives a different result now: the workspace knows a running application
    // with this bundleID, so a bookmark of its bundle replaces the foreign data and the file can
    // be found.
    VT803AppClass* fresh = device->insertApplicationWithObject(appDic);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(bookmarkPath(*fresh), notes);
    EXPECT_EQ(fresh->originalName(), "Notes");
}

}  // namespace
