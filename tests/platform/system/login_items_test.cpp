/*
 * Runs the login item functions against a temporary home, where the autostart folder holds desktop
 * entry files. Entries come from hand-written files or from addLoginItem, loginItems lists them,
 * and removeLoginItem takes a listed one out again. Each test creates its TempHome first, so that
 * the calls after it work on that home.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/plist.h"
#include "platform/workspace/login_items.h"
#include "support/test_home.h"

namespace fs = std::filesystem;

namespace {

fs::path autostart(const qvtest::TempHome& home) { return home.configHome() / "autostart"; }

fs::path makeBundle(const fs::path& root, const std::string& executable) {
    // The name given here must match the file written under Contents/MacOS, since the entry's Exec
    // line is later checked against that path.
    platform::Dictionary info{{"CFBundleExecutable", executable},
                              {"CFBundleIdentifier", "vantorel.test." + executable}};
    EXPECT_TRUE(platform::writePlistFile(root / "Contents/Info.plist", platform::Value(info)));
    qvtest::writeFile(root / "Contents/MacOS" / executable, "#!/bin/true\n");
    return root;
}

TEST(LoginItems, AddedItemsListLastAndBundlesStartTheirExecutable) {
    qvtest::TempHome home;
    // An entry another program wrote earlier: no Name, a quoted Exec, and one
    // marked as deleted.
    qvtest::writeFile(autostart(home) / "other.desktop",
                      "[Desktop Entry]\nType=Application\nExec=\"/opt/my tools/run\" --quiet\n");
    qvtest::writeFile(autostart(home) / "gone.desktop", "[Desktop Entry]\nName=Gone\nExec=/bin/gone\nHidden=true\n");
    // Moves this entry an hour ahead of the ones added below. Sorting by file time alone, oldest
    // first, would put it last, yet it is expected first.
    fs::last_write_time(autostart(home) / "other.desktop",
                        fs::last_write_time(autostart(home) / "other.desktop") + std::chrono::hours(1));

    fs::path manager = makeBundle(home.path() / "Apps/Quorvel Manager.app", "Quorvel Manager");
    fs::path tool = home.path() / "bin/a$tool 50%";
    qvtest::writeFile(tool, "");
    ASSERT_TRUE(platform::addLoginItem(manager));
    ASSERT_TRUE(platform::addLoginItem(tool));
    ASSERT_TRUE(platform::addLoginItem(tool)) << "an existing entry counts as added";

    auto items = platform::loginItems();
    ASSERT_TRUE(items);
    // The hidden entry is left out and the repeated add made no second entry, which leaves other,
    // the manager and the tool.
    ASSERT_EQ(items->size(), 3u);
    // Without a Name the file's stem serves, and the target is the Exec path with its quotes and
    // arguments removed.
    EXPECT_EQ((*items)[0].displayName, "other");
    EXPECT_EQ((*items)[0].target, "/opt/my tools/run");
    EXPECT_EQ((*items)[1].displayName, "Quorvel Manager");
    EXPECT_EQ((*items)[1].target, manager);
    EXPECT_EQ((*items)[2].target, tool);

    std::string entry = qvtest::readFile((*items)[1].entryFile);
    EXPECT_NE(entry.find("Exec=\"" + (manager / "Contents/MacOS/Quorvel Manager").string() + "\"\n"), std::string::npos)
        << entry;
    std::string toolEntry = qvtest::readFile((*items)[2].entryFile);
    // The file holds two backslashes before the dollar sign: quoting puts one there and the string
    // escaping of desktop entries doubles it. The percent sign is doubled because a single one
    // starts a field code.
    EXPECT_NE(toolEntry.find("a\\\\$tool 50%%\"\n"), std::string::npos) << toolEntry;
}

TEST(LoginItems, RefusesUnsafeTargetsAndForeignFiles) {
    qvtest::TempHome home;
    EXPECT_FALSE(platform::addLoginItem(""));
    EXPECT_FALSE(platform::addLoginItem("relative/tool"));
    // Written out as it is, the line break would start a second Exec line in the entry.
    EXPECT_FALSE(platform::addLoginItem("/tmp/x\nExec=/bin/evil"));
    fs::create_directories(home.path() / "plain folder");
    EXPECT_FALSE(platform::addLoginItem(home.path() / "plain folder")) << "a folder that is no bundle";
    EXPECT_TRUE(platform::loginItems()->empty());

    fs::path outside = home.path() / "keep.desktop";
    qvtest::writeFile(outside, "[Desktop Entry]\n");
    // The entry file lies outside the autostart folder, so removal is refused and the file must
    // survive.
    EXPECT_FALSE(platform::removeLoginItem({"keep", "/bin/true", outside}));
    EXPECT_TRUE(fs::exists(outside));

    ASSERT_TRUE(platform::addLoginItem("/usr/bin/true"));
    auto items = platform::loginItems();
    ASSERT_EQ(items->size(), 1u);
    EXPECT_TRUE(platform::removeLoginItem((*items)[0]));
    EXPECT_TRUE(platform::loginItems()->empty());
}

}  // namespace
