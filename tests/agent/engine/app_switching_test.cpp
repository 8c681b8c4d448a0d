// Application switching and opening items on the simulated session: next and
// previous over the applications by name, with and without an active one; a
// specific application running, launched from its bundle, or not one at
// all; files, a moved file and web addresses opened through bookmarks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/workspace/bookmarks.h"
#include "settings/kinds/switcher_open.h"
#include "sim/hot_keys.h"

using namespace platform;
using qvtest::EngineFixture;
namespace fs = std::filesystem;

namespace {

// Checks which application comes to the front and which items are opened, using the simulated
// workspace's lists of activations, opened items and reopen requests. These lists are not cleared
// within a test, so later checks look at the last entry or at growth from an earlier count.
// Whether an application has a bundle folder decides how it is asked to show itself after
// activation: with one it is opened again, without one it gets a reopen request. Bookmarks and
// bundles refer to real files in the fixture's folder.
class AppSwitching : public EngineFixture {
protected:
    sim::Workspace& ws() { return session.system().workspace(); }

    // A running application with a bundle folder of its own.
    pid_t launchBundled(const std::string& name) {
        // The bundle folder is really created on disk before the launch, so the path stays usable
        // after the application quits.
        RunningApplication app;
        app.bundleIdentifier = "com.example." + name;
        app.localizedName = name;
        app.bundlePath = dir.path() / (name + ".app");
        fs::create_directories(app.bundlePath);
        return ws().launch(app);
    }
    // Process ids in order of activation since the test began, not since the last call.
    std::vector<pid_t> activated() {
        std::vector<pid_t> out;
        for (const auto& a : ws().activations()) out.push_back(a.pid);
        return out;
    }
    // Answers a new action with no target yet; the test adds one from a running application or a
    // path, or leaves it out to get the error.
    VT804ActionPtr specific() {
        Dictionary f;
        f["Selector"] = "Application Switcher";
        f["Switcher Op"] = "Specific Application";
        return action(qvtest::bit(3), "", f);
    }
};

// By name the order is alpha, Beta, Gamma, unlike the launch order. The helper would sort first,
// so the wrapping cases would land on it if applications that are not regular were included.
TEST_F(AppSwitching, NextAndPreviousGoByNameAndWrap) {
    const pid_t beta = ws().launch("com.example.beta", "Beta");
    const pid_t alpha = ws().launch("com.example.alpha", "alpha");
    ws().launch("com.example.helper", "Aaa Helper", /*regular=*/false);
    const pid_t gamma = ws().launch("com.example.gamma", "Gamma");

    // The two cases with no active application also pin down that case is ignored. The order Beta,
    // Gamma, alpha would give the same neighbours all the way round, but its first would be Beta
    // and its last alpha.
    const struct {
        pid_t front;
        bool next;
        pid_t expected;
    } cases[] = {
        {alpha, true, beta},  {gamma, true, alpha}, {alpha, false, gamma},
        {beta, false, alpha}, {0, true, alpha},  // no active application: next is the first
        {0, false, gamma},                       // and previous the last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "front " << c.front << (c.next ? " next" : " previous"));
        ws().setFrontmost(c.front);
        EXPECT_EQ(controller->switchAppToNext(c.next), 0);
        ASSERT_TRUE(ws().frontmostApplication());
        EXPECT_EQ(ws().frontmostApplication()->pid, c.expected);
        EXPECT_EQ(ws().activations().back().options, kActivateAllWindows | kActivateIgnoringOtherApps);
    }
    // The requests add up over the loop, one for each of the six switches.
    EXPECT_EQ(ws().reopenRequests().size(), std::size(cases)) << "applications without a bundle get the reopen request";
}

// The helper does not count as a second application. Having nowhere to go is no error: the result
// is still 0.
TEST_F(AppSwitching, OneApplicationIsNotSwitched) {
    ws().launch("com.example.helper", "Helper", false);
    const pid_t only = ws().launch("com.example.alpha", "Alpha");
    ws().setFrontmost(only);
    EXPECT_EQ(controller->switchAppToNext(true), 0);
    EXPECT_TRUE(ws().activations().empty());
}

// From Alpha the next is Beta, whose bundle is opened exactly once and takes the place of the
// reopen request.
TEST_F(AppSwitching, ABundledApplicationIsOpenedAgainAfterActivating) {
    const pid_t a = launchBundled("Alpha");
    launchBundled("Beta");
    ws().setFrontmost(a);
    EXPECT_EQ(controller->switchAppToNext(true), 0);
    ASSERT_EQ(ws().opened().size(), 1u);
    EXPECT_EQ(ws().opened()[0], Url::fileURL(dir.path() / "Beta.app"));
    EXPECT_TRUE(ws().reopenRequests().empty());
}

TEST_F(AppSwitching, SpecificApplication) {
    startAgent();
    VT804ActionPtr act = specific();
    EXPECT_EQ(controller->activateAppInAction(*act), 2041740) << "no target";

    const pid_t editor = launchBundled("Editor");
    launchBundled("Viewer");
    // launch() answers only a process id, while the target is set from the full application
    // record, so the record is looked up here.
    for (const auto& app : ws().runningApplications())
        if (app.pid == editor) QV760setSwitcherWithProc(*act, app);
    EXPECT_EQ(controller->activateAppInAction(*act), 0);
    EXPECT_EQ(activated(), std::vector<pid_t>{editor});

    ws().quit(editor);
    // Activating the running editor may already have opened its bundle, so only what is added
    // after it quits is compared.
    const size_t before = ws().opened().size();
    EXPECT_EQ(controller->activateAppInAction(*act), 0) << "not running: launched from its bundle";
    ASSERT_EQ(ws().opened().size(), before + 1);
    EXPECT_EQ(ws().opened().back(), Url::fileURL(dir.path() / "Editor.app"));
    // Still the single activation from before: the launch goes through opening the bundle and
    // activates nothing itself.
    EXPECT_EQ(activated().size(), 1u);

    // The name contains ".app" but ends in ".txt", so looking for ".app" anywhere in it would
    // wrongly accept this file.
    const fs::path plain = dir.path() / "notes.app.txt";
    std::ofstream(plain) << "x";
    VT804ActionPtr file = specific();
    QV760setSwitcherWithURL(*file, plain);
    EXPECT_EQ(controller->activateAppInAction(*file), 2041764) << "a plain file is not opened";
    EXPECT_EQ(ws().opened().size(), before + 1);
}

TEST_F(AppSwitching, OpensFilesAMovedFileAndAddressesInOrder) {
    startAgent();
    const fs::path a = dir.path() / "a.txt", b = dir.path() / "b.txt", gone = dir.path() / "gone.txt";
    for (const auto& p : {a, b, gone}) std::ofstream(p) << "x";
    std::vector<Data> list;
    // The bookmarks must be made while all three files exist; the move and the removal come
    // afterwards.
    for (const auto& p : {a, b, gone}) list.push_back(*QV769bookmarkWithURL(Url::fileURL(p)));
    list.push_back(*QV769bookmarkWithURL(*Url::parse("https://example.org/page")));
    fs::create_directories(dir.path() / "moved");
    // A rename keeps it the same file, and its bookmark is expected to lead to the new place.
    fs::rename(b, dir.path() / "moved" / "b.txt");
    fs::remove(gone);

    controller->openFileList(list);
    advance(1.0);
    // The removed file is skipped without ending the list: the address after it is still opened,
    // and the order is kept.
    EXPECT_EQ(ws().opened(), (std::vector<Url>{Url::fileURL(a), Url::fileURL(dir.path() / "moved" / "b.txt"),
                                               *Url::parse("https://example.org/page")}));
}

// Of 60 addresses, numbers 0 to 49 are opened and the last ten are dropped, not kept for later.
TEST_F(AppSwitching, OpensAtMostFiftyItems) {
    startAgent();
    std::vector<Data> list;
    std::vector<Url> first50;
    for (int i = 0; i < 60; ++i) {
        const Url u = *Url::parse("https://example.org/" + std::to_string(i));
        list.push_back(*QV769bookmarkWithURL(u));
        if (i < 50) first50.push_back(u);
    }
    controller->openFileList(list);
    advance(1.0);
    EXPECT_EQ(ws().opened(), first50);

    // The second call comes after the first opening has had a second to finish. The list of opened
    // items keeps growing, so 50 more make 100.
    controller->openFileList(list);
    advance(1.0);
    EXPECT_EQ(ws().opened().size(), 100u) << "the next press opens again once the first opening ended";
}

}  // namespace

namespace {

TEST_F(AppSwitching, TheSwitcherWindowShowsWhileItsHotKeyIsDown) {
    startAgent();
    ws().launch("com.apple.dock", "Dock", false);
    const pid_t editor = ws().launch("com.example.editor", "Editor");
    ws().setFrontmost(editor);
    // The hot key has to be defined before it is posted; here it is key code 48 with Command,
    // under number 71.
    session.windowServer().hotKeys().define(71, true, {0xFFFF, 48, kCGEventFlagMaskCommand});

    // Posts the press alone. The switcher has to stay up until the matching release further down,
    // even though a full click of the same hot key comes in between.
    controller->postHotkey(71, true, controller->tapProxy());
    runPending();
    EXPECT_TRUE(controller->isAppSwitherShown());
    controller->clickHotkey(71, controller->tapProxy());  // the next application, switcher still up
    runPending();
    advance(0.2);
    EXPECT_TRUE(controller->isAppSwitherShown());
    // Showing the switcher leaves the front application as it was.
    EXPECT_EQ(ws().frontmostApplication()->pid, editor);

    controller->postHotkey(71, false, controller->tapProxy());
    runPending();
    advance(0.2);
    EXPECT_FALSE(controller->isAppSwitherShown());
}

}  // namespace
