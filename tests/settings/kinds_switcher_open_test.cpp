/*
 * Checks actions that switch between applications and actions that open files or web addresses.
 * Both keep their targets as bookmarks, which can still find a file after it has moved and are
 * then stale until they are rewritten. Plain reading never rewrites one; validation and the calls
 * that ask for an update do. Tests therefore create a real file or bundle in a temporary folder,
 * store its bookmark, move the file and compare the bookmark bytes before and after each call.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/workspace/bookmarks.h"
#include "settings/kinds/dispatch.h"
#include "settings/kinds/switcher_open.h"
#include "settings_fixture.h"
#include "sim/system.h"

namespace fs = std::filesystem;
using platform::Data;
using platform::Dictionary;
using platform::Url;
using platform::Value;

namespace {

class SwitcherOpenTest : public qvtest::ActionsTest {
protected:
    // The bundle gets only an identifier, so a name read from it later comes from its file name.
    // The path is returned so that a test can create and use it in one step.
    fs::path makeApp(const fs::path& where, const char* id) {
        qvtest::writeBundle(where, Dictionary{{"CFBundleIdentifier", id}});
        return where;
    }
    Data bookmarkOf(const fs::path& p) { return *platform::createBookmark(Url::fileURL(p)); }
};

// There is no null check here: it may only be used on dictionaries that have a "func", and the
// reference ends with the dictionary passed in.
const Dictionary& funcOf(const Dictionary& actDic) { return *platform::dictionaryAt(actDic, "func"); }

// The place decides both the starting operation and the menu. Rolling offers only next and
// previous, a two-way wheel only the combined operation, and buttons and tilting the longer menu.
TEST_F(SwitcherOpenTest, SwitcherOpsInitialOpsAndMenus) {
    ASSERT_EQ(QV760switcherOpList(),
              (std::vector<std::string>{"Show Switcher Window", "Specific Application", "Next Application",
                                        "Previous Application", "Application Switcher"}));
    struct Case {
        uint64_t button;
        const char* scroll;
        const char* initial;
        std::vector<std::string> items;
    } cases[] = {
        {4,
         "",
         "Show Switcher Window",
         {"Show Switcher Window", "Specific Application", "-", "Next Application", "Previous Application"}},
        {0,
         "Tilt Left",
         "Previous Application",
         {"Show Switcher Window", "Specific Application", "-", "Next Application", "Previous Application"}},
        {0,
         "Tilt Right",
         "Next Application",
         {"Show Switcher Window", "Specific Application", "-", "Next Application", "Previous Application"}},
        {0, "Roll Up", "Previous Application", {"Next Application", "Previous Application"}},
        {0, "Roll Left", "Previous Application", {"Next Application", "Previous Application"}},
        {0, "Roll Down", "Next Application", {"Next Application", "Previous Application"}},
        {0, "Roll Right", "Next Application", {"Next Application", "Previous Application"}},
        {0, "Roll Vertically", "Application Switcher", {"Application Switcher"}},
    };
    for (const auto& c : cases) {
        auto* a = make("Application Switcher", c.button, c.scroll);
        EXPECT_EQ(QV760switcherOp(*a), c.initial) << c.scroll;
        EXPECT_EQ(QV760switcherOpItems(*a), c.items) << c.scroll;
        // Storing the starting operation must leave no key, whichever operation that is at this
        // place.
        QV760setSwitcherOp(*a, c.initial);
        EXPECT_EQ(a->funcValueForKey("Switcher Op"), nullptr);
    }
    auto* b = make("Application Switcher", 4, "");
    // The menu index and the list index agree only before the separator. "Specific Application" is
    // 1 in both, but "Next Application" is 2 in the list and 3 in the menu.
    QV760setSwitcherOpMenuIX(*b, 1);
    EXPECT_TRUE(QV760isSpecificOp(*b));
    EXPECT_EQ(QV760switcherOpMenuIX(*b), 1u);
    EXPECT_EQ(QV760switcherOpIX(*b), 1u);

    // Moving keeps an op the new menu offers, else "???".
    auto* next = make("Application Switcher", 4, "", {{"Switcher Op", "Next Application"}});
    QV704setButton(*next, 0, "Roll Down");
    EXPECT_EQ(QV760switcherOp(*next), "Next Application");
    // "Next Application" is what Roll Down starts with, so the move keeps the operation but drops
    // its key.
    EXPECT_EQ(next->funcValueForKey("Switcher Op"), nullptr);
    QV704setButton(*b, 0, "Roll Up");
    EXPECT_EQ(QV760switcherOp(*b), "???");
}

// Only the combined operation can be split. Without reverse each half has its starting operation
// and stores nothing. With reverse, the left half must switch to the next application instead of
// the previous one, so both halves store their operation.
TEST_F(SwitcherOpenTest, SwitcherSplitsOnlyTheSwitcherOp) {
    auto* plain = make("Application Switcher", 0, "Roll Vertically");
    auto h = QV704actDicsForTwoWayScroll(*plain);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(funcOf(h[0]).count("Switcher Op"), 0u);  // Roll Up's initial: Previous
    EXPECT_EQ(funcOf(h[1]).count("Switcher Op"), 0u);

    auto* reversed = make("Application Switcher", 0, "Roll Horizontally", {{"Switcher Switch Reverse", true}});
    h = QV704actDicsForTwoWayScroll(*reversed);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(VT804::scroll(h[0]), "Roll Left");
    EXPECT_EQ(*platform::stringAt(funcOf(h[0]), "Switcher Op"), "Next Application");
    EXPECT_EQ(*platform::stringAt(funcOf(h[1]), "Switcher Op"), "Previous Application");

    auto* show = make("Application Switcher", 0, "Roll Vertically", {{"Switcher Op", "Show Switcher Window"}});
    EXPECT_TRUE(QV704actDicsForTwoWayScroll(*show).empty());
}

// A target can come from a file or from a running application, and both fill in the same matching
// key and bundle identifier. The second call replaces the first target completely, so no trace of
// the editor may remain.
TEST_F(SwitcherOpenTest, TargetFromFileAndFromRunningApplication) {
    fs::path app = makeApp(dir.path() / "Apps" / "Editor.app", "com.example.editor");
    auto* a = make("Application Switcher", 4, "", {{"Switcher Op", "Specific Application"}});
    QV760setSwitcherWithObject(*a, VT803AppObject(app));
    EXPECT_EQ(QV760switcherMatchingKey(*a), VT803AppClass::matchingKeyFromURL(app));
    EXPECT_EQ(QV760switcherBundleID(*a), "com.example.editor");
    ASSERT_TRUE(QV760switcherBookmark(*a));
    EXPECT_EQ(QV760switcherURL(*a), app);
    EXPECT_EQ(QV760switcherName(*a), "Editor");
    EXPECT_EQ(QV704displayFuncName(*a), "Switch to Editor");

    platform::RunningApplication proc;
    proc.bundleIdentifier = "com.example.mail";
    proc.bundlePath = makeApp(dir.path() / "Mail.app", "com.example.mail");
    QV760setSwitcherWithObject(*a, VT803AppObject(proc));
    EXPECT_EQ(QV760switcherBundleID(*a), "com.example.mail");
    EXPECT_EQ(QV760switcherMatchingKey(*a), VT803AppClass::matchingKeyFromProc(proc));
    EXPECT_EQ(QV760switcherName(*a), "Mail");

    // Anything else is ignored; empty values remove their keys.
    QV760setSwitcherWithObject(*a, VT803AppObject(Dictionary{}));
    EXPECT_EQ(QV760switcherBundleID(*a), "com.example.mail");
    QV760setSwitcherBundleID(*a, "");
    EXPECT_EQ(a->funcValueForKey("Switcher BundleID"), nullptr);
}

TEST_F(SwitcherOpenTest, StaleBookmarkIsRenewedOnlyWithRefresh) {
    fs::path app = makeApp(dir.path() / "Apps" / "Editor.app", "com.example.editor");
    auto* a = make("Application Switcher", 4, "", {{"Switcher Op", "Specific Application"}});
    QV760setSwitcherWithURL(*a, app);
    // A copy of the bytes, taken before the move, is what shows later whether the bookmark was
    // rewritten.
    Data before = *QV760switcherBookmark(*a);

    fs::path moved = dir.path() / "Apps" / "Tools" / "Editor Pro.app";
    fs::create_directories(moved.parent_path());
    // Both the folder and the name change, so the stored path alone could not lead to the
    // application any more.
    fs::rename(app, moved);

    EXPECT_EQ(QV760switcherURL(*a), moved);
    EXPECT_EQ(QV760switcherURLAndUpdateBookmark(*a, false), moved);
    EXPECT_EQ(*QV760switcherBookmark(*a), before) << "reading without refresh writes nothing";
    EXPECT_EQ(QV704validate(*a), std::nullopt);
    EXPECT_NE(*QV760switcherBookmark(*a), before) << "validation renews the stale bookmark";
    auto r = platform::resolveBookmark(*QV760switcherBookmark(*a));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->stale);
    EXPECT_EQ(r->url.path(), moved);
}

// With no bookmark, the target can be found only while an application with its bundle identifier
// is running. Finding it doesn't store anything unless the update is asked for, and then the
// target gets a bookmark and no longer depends on the running process.
TEST_F(SwitcherOpenTest, BundleIdentifierFindsARunningApplication) {
    fs::path app = makeApp(dir.path() / "Viewer.app", "com.example.viewer");
    auto* a = make("Application Switcher", 4, "",
                   {{"Switcher Op", "Specific Application"},
                    {"Switcher BundleID", "com.example.viewer"},
                    {"Switcher MatchingKey", "Viewer.app"}});
    // The application exists on disk but isn't running yet, so its identifier alone leads nowhere.
    EXPECT_FALSE(QV760switcherURL(*a));
    EXPECT_EQ(QV760switcherName(*a), "") << "no bookmark, no name";

    platform::RunningApplication proc;
    proc.bundleIdentifier = "com.example.viewer";
    proc.bundlePath = app;
    session.system().workspace().launch(proc);
    EXPECT_EQ(QV760switcherURLAndUpdateBookmark(*a, false), app);
    EXPECT_FALSE(QV760switcherBookmark(*a));
    EXPECT_EQ(QV760switcherURLAndUpdateBookmark(*a, true), app);
    ASSERT_TRUE(QV760switcherBookmark(*a));
    EXPECT_EQ(platform::resolveBookmark(*QV760switcherBookmark(*a))->url.path(), app);
}

TEST_F(SwitcherOpenTest, ForeignBookmarkIsKeptAndShowsUnknownName) {
    Data foreign = {'b', 'o', 'o', 'k', 0x00, 0x02, 0x00, 0x00, 0xFF, 0x10, 0x00, 0x42};
    auto* a = make("Application Switcher", 4, "",
                   {{"Switcher Op", "Specific Application"},
                    {"Switcher Bookmark", foreign},
                    {"Switcher MatchingKey", "Gone.app"}});
    EXPECT_EQ(QV760switcherName(*a), "???");
    EXPECT_EQ(QV704displayFuncName(*a), "Switch to ???");
    EXPECT_EQ(QV704validate(*a), std::nullopt) << "a matching key keeps it valid";
    EXPECT_EQ(*QV760switcherBookmark(*a), foreign) << "kept byte for byte";
    // A round trip through the store keeps it as well.
    ASSERT_EQ(VT814saveMOC(moc.get()), 0);
    // The store is opened a second time so that the data comes from the file and not from the
    // actions still in memory.
    auto reread = open(storeFile(), true);
    auto actions = VT814allActions(reread.get());
    bool found = false;
    // Every action in the store is searched because the stored one can't be reached through the
    // old pointer.
    for (auto* x : actions)
        if (auto d = QV760switcherBookmark(*x)) found = found || *d == foreign;
    EXPECT_TRUE(found);
}

// Only "Specific Application" needs a target; the other operations are valid without one. Its
// targets are compared by matching key, and the reverse setting counts only on a two-way wheel.
TEST_F(SwitcherOpenTest, SwitcherValidationAndEquality) {
    auto* unassigned = make("Application Switcher", 4, "", {{"Switcher Op", "Specific Application"}});
    EXPECT_EQ(QV704validate(*unassigned), "Application is not assigned.");
    EXPECT_EQ(QV704validate(*make("Application Switcher", 4, "")), std::nullopt);

    auto* x = make("Application Switcher", 4, "",
                   {{"Switcher Op", "Specific Application"}, {"Switcher MatchingKey", "Applications/Mail.app"}});
    auto* y = make("Application Switcher", 4, "",
                   {{"Switcher Op", "Specific Application"}, {"Switcher MatchingKey", "Mail.app"}});
    auto* z = make("Application Switcher", 4, "",
                   {{"Switcher Op", "Specific Application"}, {"Switcher MatchingKey", "Notes.app"}});
    // The expected value comes from the key comparison itself, so this checks that equality relies
    // on it, whatever its rule for paths of different length is.
    EXPECT_EQ(QV704isEqualToFuncOfAction(*x, *y),
              VT803AppClass::compareMatchingKey("Applications/Mail.app", "Mail.app"));
    EXPECT_FALSE(QV704isEqualToFuncOfAction(*x, *z));
    auto* r1 = make("Application Switcher", 0, "Roll Vertically", {{"Switcher Switch Reverse", true}});
    auto* r2 = make("Application Switcher", 0, "Roll Vertically");
    EXPECT_FALSE(QV704isEqualToFuncOfAction(*r1, *r2));
    auto* b1 = make("Application Switcher", 4, "", {{"Switcher Switch Reverse", true}});
    auto* b2 = make("Application Switcher", 4, "");
    EXPECT_TRUE(QV704isEqualToFuncOfAction(*b1, *b2));
}

// The target of a move is a position in the list before anything is taken out. Moving {0, 2} to 3
// removes two items that lie before it, so they go in at 3 - 2 = 1, which gives 1, 0, 2, 3. The
// moved items keep their order among themselves.
TEST_F(SwitcherOpenTest, OpenListEditing) {
    auto* a = make("Open", 4, "");
    std::vector<Data> items;
    for (int i = 0; i < 4; ++i) {
        auto url = Url::parse("https://example.org/" + std::to_string(i));
        items.push_back(*platform::createBookmark(*url));
    }
    QV769setOpenList(*a, items);
    QV769moveBookmarkAtIndexes(*a, {0, 2}, 3);
    EXPECT_EQ(QV769openList(*a), (std::vector<Data>{items[1], items[0], items[2], items[3]}));

    struct Case {
        std::vector<std::size_t> indexes;
        std::size_t to;
        std::vector<int> order;
    } cases[] = {
        {{3}, 0, {3, 0, 1, 2}},    {{0}, 4, {1, 2, 3, 0}},
        {{1, 2}, 1, {0, 1, 2, 3}}, {{0, 9}, 99, {1, 2, 3, 0}},  // indexes beyond the list ignored, target limited
        {{7}, 0, {0, 1, 2, 3}},    {{}, 2, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        // The list is reset for every row, so each expected order can be read against 0, 1, 2, 3.
        QV769setOpenList(*a, items);
        QV769moveBookmarkAtIndexes(*a, c.indexes, c.to);
        std::vector<Data> want;
        for (int i : c.order) want.push_back(items[static_cast<std::size_t>(i)]);
        EXPECT_EQ(QV769openList(*a), want) << c.to;
    }

    auto* two = make("Open", 8, "");
    QV769setOpenList(*two, {items[0], items[1]});
    // Position 10 is limited to the end of the two-item list, so the item lands at 2, and that
    // index is returned for the caller to select. A missing bookmark inserts nothing and returns
    // the not-found value.
    EXPECT_EQ(QV769insertBookmark(*two, items[2], 10), 2u);
    EXPECT_EQ(QV769insertBookmark(*two, std::nullopt, 0), kVT804notFound);
    EXPECT_EQ(QV769insertURL(*two, *Url::parse("https://example.org/x"), 0), 0u);
    EXPECT_EQ(QV769openList(*two).size(), 4u);
    // An empty list removes the key, just as default values do in other kinds.
    QV769setOpenList(*two, {});
    EXPECT_EQ(two->funcValueForKey("Open List"), nullptr);
}

// Between 1 and 50 items are valid, and repeated items count separately, as the list of 51 equal
// bookmarks shows. The update call reports whether it changed anything, so it returns false while
// the file is still where its bookmark says.
TEST_F(SwitcherOpenTest, OpenValidationDisplayAndUpdate) {
    auto web = *platform::createBookmark(*Url::parse("https://example.org/manual"));
    auto* empty = make("Open", 4, "");
    EXPECT_EQ(QV704validate(*empty), "File or URL is not assigned.");
    EXPECT_EQ(QV704displayFuncName(*empty), "Not Found");

    auto* many = make("Open", 4, "");
    QV769setOpenList(*many, std::vector<Data>(51, web));
    EXPECT_EQ(QV704validate(*many), "Number of OpenList (51) is illegal.");
    QV769setOpenList(*many, std::vector<Data>(50, web));
    EXPECT_EQ(QV704validate(*many), std::nullopt);
    EXPECT_EQ(QV704displayFuncName(*many), "https://example.org/manual");

    // Wrong-typed items are not items.
    auto* odd = make("Open", 4, "", {{"Open List", platform::Array{Value("text"), Value(web)}}});
    EXPECT_EQ(QV769openList(*odd), std::vector<Data>{web});

    fs::path file = dir.path() / "Docs" / "notes.txt";
    qvtest::writeFile(file, "n");
    Data foreign = {'a', 'l', 'i', 's', 1, 2, 3};
    auto* files = make("Open", 4, "");
    // The readable bookmark comes first and the unreadable one second, to show that renewing one
    // item leaves its neighbour and the order alone.
    QV769setOpenList(*files, {bookmarkOf(file), foreign});
    EXPECT_EQ(QV704displayFuncName(*files), "notes.txt");
    EXPECT_FALSE(QV769updateOpenList(*files));

    fs::path moved = dir.path() / "Kept" / "notes.txt";
    fs::create_directories(moved.parent_path());
    fs::rename(file, moved);
    auto before = QV769openList(*files);
    EXPECT_EQ(QV704validate(*files), std::nullopt);
    auto after = QV769openList(*files);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0], before[0]) << "the stale item was renewed";
    EXPECT_FALSE(platform::resolveBookmark(after[0])->stale);
    EXPECT_EQ(after[1], foreign) << "foreign data stays as it was";
    EXPECT_EQ(QV769bookmarkPath(foreign), "");

    // Unresolvable items show their recorded name.
    fs::remove(moved);
    EXPECT_EQ(QV769bookmarkPath(after[0]), "notes.txt");
}

// The lists decide equality; the different buttons don't matter. After a move to a place that
// can't open files the list goes too, so no old targets stay behind in a "No Action". Tilting
// allows the kind, even with a button held, and keeps it.
TEST_F(SwitcherOpenTest, OpenEqualityAndMoves) {
    auto web = *platform::createBookmark(*Url::parse("https://example.org/a"));
    auto other = *platform::createBookmark(*Url::parse("https://example.org/b"));
    auto* a = make("Open", 4, "", {{"Open List", platform::Array{Value(web)}}});
    auto* b = make("Open", 8, "", {{"Open List", platform::Array{Value(web)}}});
    auto* c = make("Open", 8, "", {{"Open List", platform::Array{Value(other)}}});
    EXPECT_TRUE(QV704isEqualToFuncOfAction(*a, *b));
    EXPECT_FALSE(QV704isEqualToFuncOfAction(*a, *c));

    QV704setButton(*a, 0, "Roll Up");
    EXPECT_EQ(a->selector(), "No Action");
    EXPECT_EQ(a->funcValueForKey("Open List"), nullptr);
    QV704setButton(*b, 4, "Roll Up");
    EXPECT_EQ(b->selector(), "Undefined");
    QV704setButton(*c, 16, "Tilt Left");
    EXPECT_EQ(c->selector(), "Open");
    EXPECT_EQ(QV704icon(*c), "Open");
}

}  // namespace
