/*
 * Exercises the shared helpers for versions, numbers, text, dictionaries, files, login items,
 * running applications and machine facts. Tests that touch files work in temporary home folders,
 * and those that ask the system run against a simulated session whose facts they can change. Some
 * replace one service of the installed platform, such as the clock or the registry, and leave the
 * rest to the session. Errors go to a process-wide buffer, so a test that reads it has to account
 * for earlier entries. Order matters in several tests, as later steps build on files or settings
 * made before.
 */
#include "services/utilities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/defaults.h"
#include "platform/foundation/files.h"
#include "platform/foundation/fixed.h"
#include "platform/hid/empty.h"
#include "platform/hid/registry.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/workspace/login_items.h"
#include "services/errors.h"
#include "sim/devices.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/system.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace fs = std::filesystem;

using qvtest::ScopedEnv;

namespace {

TEST(VersionNumbers, TextsAndPackedNumbers) {
    struct Case {
        const char* text;
        uint32_t packed;
    };
    // The packed number holds, from the top, two decimal digits of major version, one digit each
    // of minor and fix, a stage byte and a build number. So 10.0a5 gives 10, 0, 0, 40 and 05. A
    // text without a stage letter gets stage 80, the same as f. The build number is binary, hence
    // b255 gives FF and b256 no longer fits. Texts that cannot be read answer 0, which is also the
    // answer for an empty one.
    const Case parsed[] = {
        {"5.1.2", 0x05128000},
        {"10.0a5", 0x10004005},
        {"1.2b", 0x01206000},
        {".5", 0x00508000},
        {"5", 0x05008000},
        {"2.0b3", 0x02006003},
        {"1.2.3b255", 0x012360FF},
        {"1.2.3f", 0x01238000},
        {"5.1.2.3", 0},
        {"5.1.2b256", 0},
        {"5.1x", 0},
        {"1.2.3b12345", 0},
        {"", 0},
    };
    for (const auto& c : parsed) EXPECT_EQ(VT812versionNumberFromString(c.text), c.packed) << c.text;

    // A fix number of 0 is left out, so 0x05108000 prints as 5.1. Stage 80 prints no letter, which
    // means that a text ending in f would not come back in the same form.
    const Case printed[] = {
        {"5.1.2", 0x05128000}, {"10.0a5", 0x10004005}, {"5.1", 0x05108000},
        {"5.1d1", 0x05102001}, {"2.0b3", 0x02006003},  {"1.0b7", 0x01000007},  // an unknown stage prints as beta
    };
    for (const auto& c : printed) EXPECT_EQ(VT812stringFromVersionNumver(c.packed), c.text) << std::hex << c.packed;
}

TEST(NumberHelpers, CountersBitIndexRounding) {
    struct Step {
        bool up;
        // Picks the step and is not a plain count of decimals: 0 steps by hundredths, 1 by tenths
        // and 2 by whole units. So 2.0 goes up to 2.01 with 0, and 3.0 goes down to 2.0 with 2.
        // Below a tenth the step gets finer, as 0.05 goes to 0.06 with 1.
        int decimals;
        double value;
        double want;
    };
    // Exactly 0.1 takes the coarse step moving away from zero, the fine one towards it.
    const Step steps[] = {
        {true, 1, 1.23, 1.3},   {false, 1, 1.3, 1.2},    {true, 1, 0.05, 0.06}, {true, 1, -1.3, -1.2},
        {false, 1, -1.3, -1.4}, {false, 1, -1.25, -1.3}, {true, 1, 0.1, 0.2},   {false, 1, 0.1, 0.09},
        {true, 0, 2.0, 2.01},   {false, 2, 3.0, 2.0},
    };
    // The results are decimal fractions without an exact binary form, so they are compared with a
    // small tolerance.
    for (const auto& s : steps)
        EXPECT_NEAR(VT812numberCounter(s.up, s.decimals, s.value), s.want, 1e-12)
            << (s.up ? "up from " : "down from ") << s.value << " with " << s.decimals;
    // The value lands on the next whole number and keeps no fraction: 4.2 goes up to 5.0, not to
    // 5.2.
    EXPECT_NEAR(VT812numberCounterAtDigit(0, true, 4.2), 5.0, 1e-12);
    EXPECT_NEAR(VT812numberCounterAtDigit(0, false, 0.0), -1.0, 1e-12);

    EXPECT_EQ(VT812BitIndex(8), 3);
    EXPECT_EQ(VT812BitIndex(1), 0);
    EXPECT_EQ(VT812BitIndex(uint64_t{1} << 63), 63);
    // Numbers without exactly one bit set have no index. Both 0 and 6, which is binary 110, answer
    // INT64_MAX, so a caller must test for it before shifting by the result.
    EXPECT_EQ(VT812BitIndex(0), INT64_MAX);
    EXPECT_EQ(VT812BitIndex(6), INT64_MAX);

    EXPECT_DOUBLE_EQ(VT812round1(1, 2.26), 2.3);
    EXPECT_DOUBLE_EQ(VT812round1(2, 1.005), 1.0) << "1.005 is 1.00499... in binary";
    // Rounding goes to the nearest value for negative numbers too, so -2.6 becomes -3 and is not
    // cut to -2.
    EXPECT_DOUBLE_EQ(VT812round1(0, -2.6), -3.0);
}

TEST(TextHelpers, PercentEscapesAndRangeError) {
    // Letters and the marks - . _ ~ pass unchanged, while the other characters are escaped,
    // including those that separate the parts of a URL. Escaping works on UTF-8 bytes, so one
    // accented letter becomes %C3%A9.
    EXPECT_EQ(VT812addingPercentEscapes("a b!*'();:@&=+$,/?%#[]-._~\xc3\xa9"),
              "a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D-._~%C3%A9");
    EXPECT_EQ(VT812addingPercentEscapes(""), "");

    qvtest::TempDir dir;
    auto bundle = qvtest::writeBundle(dir.path() / "P.prefPane", {{"CFBundleIdentifier", "vantorel.prefpane.Quorvel"}});
    // The error takes its domain from the bundle's identifier, so the bundle needs an Info entry
    // for it. Numbers are printed without needless decimals: 0.0 appears as 0, but 12.5 keeps its
    // fraction.
    platform::Error e = VT812speedRangeError(&bundle, 12.5, 0.0, 10.0);
    EXPECT_EQ(e.domain, "vantorel.prefpane.Quorvel");
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.description, "A value of 12.5 is out of range.\nAcceptable values are 0 to 10.");
}

TEST(DictionaryHelpers, ChangedIntersectLocalized) {
    platform::Dictionary one{{"Wheel Mode", 2}};
    platform::Value three(3);
    // An empty result is answered as no dictionary at all. A caller can therefore drop the whole
    // setting once its last key has gone.
    EXPECT_FALSE(VT812changedDictionary(&one, "Wheel Mode", nullptr)) << "removing the only key";
    platform::Value null;
    // A null value removes the key in the same way as a null pointer does.
    EXPECT_FALSE(VT812changedDictionary(&one, "Wheel Mode", &null));
    // Starting from no dictionary is allowed, and the first key then creates one.
    auto set = VT812changedDictionary(nullptr, "Shift Sens", &three);
    ASSERT_TRUE(set);
    EXPECT_EQ(*set, (platform::Dictionary{{"Shift Sens", 3}}));
    // Without a key there is nothing to change, so the input comes back as a copy, or as nothing
    // if there was none.
    EXPECT_EQ(*VT812changedDictionary(&one, std::nullopt, nullptr), one);
    EXPECT_FALSE(VT812changedDictionary(nullptr, std::nullopt, nullptr));

    platform::Array array{1, "a", 2.5, true};
    platform::Array collection{"a", 1.0, 7};
    // Order and values come from the first list: 1 stays the integer and true stays the boolean,
    // although both matched 1.0. The 2.5 has no partner, and the 7 of the second list is not
    // added.
    EXPECT_EQ(VT812intersectObjects(array, collection), (platform::Array{1, "a", true}))
        << "YES and 1 and 1.0 are one number";

    platform::Dictionary names{{"name", "Mouse"}, {"name_de", "Maus"}};
    {
        // The region is dropped when no exact entry exists, so de_CH finds name_de. The variable
        // is set for this block alone, which keeps the next language independent of it.
        ScopedEnv lang("LANGUAGE", "de_CH");
        EXPECT_EQ(*VT812localizedValueForKey(&names, "name"), platform::Value("Maus"));
        EXPECT_EQ(VT812localizedValueForKey(&names, "other"), nullptr);
    }
    {
        ScopedEnv lang("LANGUAGE", "fr");
        // There is no French entry, so the plain key is the fallback.
        EXPECT_EQ(*VT812localizedValueForKey(&names, "name"), platform::Value("Mouse"));
    }
    EXPECT_EQ(VT812localizedValueForKey(nullptr, "name"), nullptr);
}

TEST(LoginItemHelpers, RemovalMatchesWithAndWithoutExtension) {
    qvtest::TempHome home;
    fs::path autostart = home.configHome() / "autostart";
    // An empty path is refused before an item is made from it.
    EXPECT_EQ(VT812addFileToLoginItems(""), 8120024);
    fs::path manager = home.path() / "Quorvel.prefPane/Contents/Resources/Quorvel Manager.app";
    qvtest::writeBundle(manager, {{"CFBundleExecutable", "Quorvel Manager"}});
    qvtest::writeFile(manager / "Contents/MacOS/Quorvel Manager", "");
    // The bundle and its executable were written first, so this adds an application, while the
    // next call adds a path that does not exist.
    EXPECT_EQ(VT812addFileToLoginItems(manager), 0);
    EXPECT_EQ(VT812addFileToLoginItems(home.path() / "not a bundle/"), 0) << "a missing plain file is still an item";
    // An entry left by another copy of the application: its command differs, but its name is the
    // same apart from the extension. The second file shares just the first word of the name and
    // must survive the removal.
    qvtest::writeFile(autostart / "old.desktop", "[Desktop Entry]\nName=Quorvel Manager.app\nExec=/old/qm\n");
    qvtest::writeFile(autostart / "keep.desktop", "[Desktop Entry]\nName=Quorvel Helper\nExec=/bin/h\n");

    VT812removeFileFromLoginItems("Quorvel Manager");
    auto items = platform::loginItems();
    ASSERT_TRUE(items);
    std::vector<std::string> names;
    for (const auto& i : *items) names.push_back(i.displayName);
    // The order in which a folder is read is not fixed, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Quorvel Helper", "not a bundle"}));

    // The opposite direction of the match: the name asked for has an extension, and the stored
    // item has none. Just the helper item is left afterwards.
    VT812removeFileFromLoginItems("not a bundle.app");
    EXPECT_EQ(platform::loginItems()->size(), 1u);
}

TEST(FolderHelpers, ListingExecutablesAndPanes) {
    qvtest::TempHome home;
    qvtest::TempDir local;
    // Points the local domain at a temporary folder, so panes installed on the machine running the
    // tests cannot influence the version checks.
    ScopedEnv localDomain("QV_LOCAL_DOMAIN", local.path().c_str());

    fs::path dir = home.path() / "listing";
    qvtest::writeFile(dir / "b.txt", "");
    qvtest::writeFile(dir / "a.sh", "");
    fs::permissions(dir / "a.sh", fs::perms::owner_exec, fs::perm_options::add);
    qvtest::writeFile(dir / ".hidden", "");
    fs::create_directories(dir / "Tool.app");
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "b.txt", dir / "c-link");
    fs::create_symlink(dir / "missing", dir / "d-dangling");
    auto listed = VT812contentsOfDirectory(dir);
    ASSERT_TRUE(listed);
    // The list is sorted and leaves out hidden files, folders, the application folder and a link
    // to an existing file. A link whose target is missing stays in, so an entry from this list
    // need not be readable.
    EXPECT_EQ(*listed, (std::vector<fs::path>{dir / "a.sh", dir / "b.txt", dir / "d-dangling"}));
    fs::create_directories(home.path() / "empty");
    // An empty folder and a missing one give the same answer, so the caller cannot tell them apart
    // by it.
    EXPECT_FALSE(VT812contentsOfDirectory(home.path() / "empty"));
    EXPECT_FALSE(VT812contentsOfDirectory(home.path() / "nowhere"));

    EXPECT_TRUE(VT812isExecutableFileAtURL(dir / "a.sh"));
    EXPECT_FALSE(VT812isExecutableFileAtURL(dir / "b.txt"));
    // Tool.app is an empty folder here, so its name is enough for it to count as executable. The
    // plain folder beside it does not.
    EXPECT_TRUE(VT812isExecutableFileAtURL(dir / "Tool.app"));
    EXPECT_FALSE(VT812isExecutableFileAtURL(dir / "folder"));
    EXPECT_FALSE(VT812isExecutableFileAtURL(""));

    // The pane in both domains: the user's copy wins.
    EXPECT_EQ(VT812QuorvelVersion(), 0u);
    fs::path localPanes = local.path() / "share/PreferencePanes";
    qvtest::writeBundle(localPanes / "Quorvel.prefPane", {{"CFBundleVersion", "5.0"}});
    qvtest::writeBundle(localPanes / "Driftel.prefPane", {{"CFBundleVersion", "3.2.1b4"}});
    // Found in the local domain because the user's folder has no copy yet. The copy written below
    // then takes precedence.
    EXPECT_EQ(VT812QuorvelVersion(), 0x05008000u);
    fs::path userPane = home.dataHome() / "PreferencePanes/Quorvel.prefPane";
    qvtest::writeBundle(userPane, {{"CFBundleVersion", "5.1.2"}});
    EXPECT_EQ(VT812prefPaneURLForQuorvel(), userPane);
    EXPECT_EQ(VT812QuorvelVersion(), 0x05128000u);
    EXPECT_EQ(VT812DriftelVersion(), 0x03216004u);

    // Starts as true so that the false expected below must have been written by the call.
    bool reachable = true;
    auto url = VT812urlForDirectory(platform::kAllDomains, platform::Folder::ApplicationSupport, "Quorvel", &reachable);
    // A path is answered even though nothing exists there. The flag, not the path, tells whether
    // it can be used.
    EXPECT_EQ(url, home.dataHome() / "Quorvel");
    EXPECT_FALSE(reachable);
    url = VT812getFileURL(platform::Domain::User, platform::Folder::PreferencePanes, "Quorvel.prefPane", &reachable);
    EXPECT_EQ(url, userPane);
    EXPECT_TRUE(reachable);
    // Joining with a leading slash by the standard path operator would discard the folder and
    // leave /x.plist, so the slash has to be dealt with first. The null flag shows that this
    // output is optional.
    EXPECT_EQ(VT812urlForDirectory(platform::kAllDomains, platform::Folder::Preferences, "/x.plist", nullptr),
              home.configHome() / "x.plist")
        << "a component is appended, never put in the folder's place";
    // This domain has no such folder, so there is no path to append the name to.
    EXPECT_FALSE(VT812getFileURL(platform::Domain::Network, platform::Folder::Preferences, "x", &reachable));
}

TEST(PreviousVersionPreferences, FoundByTypeAndCreatorAndRead) {
    qvtest::TempHome home;
    double sensitivity = 0, tracking = 0;
    // With no matching file the locator's answer still goes into the reader, which then gives the
    // defaults of 400 and 0.5.
    VT812rectCS(VT812rect(), &sensitivity, &tracking);
    EXPECT_EQ(sensitivity, 400.0);
    EXPECT_EQ(tracking, 0.5);

    fs::path prefs = home.configHome();
    // Both files and the link added later sort so that the right one comes last. Taking the first
    // match by name, or by type alone, would pick a wrong one.
    qvtest::writeFile(prefs / "b decoy", "");
    qvtest::writeFile(prefs / "c Driftel Preferences", "");
    // The type and creator are kept in extended attributes. Where the file system has none the
    // test cannot say anything, so it is skipped instead of failed.
    if (!platform::setFinderInfo(prefs / "b decoy", {platform::fourCharCode("pref"), platform::fourCharCode("ttxt")}))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    ASSERT_TRUE(platform::setFinderInfo(prefs / "c Driftel Preferences",
                                        {platform::fourCharCode("pref"), platform::fourCharCode("ExAp")}));
    fs::create_symlink(prefs / "c Driftel Preferences", prefs / "a alias");
    ASSERT_EQ(VT812rect(), prefs / "c Driftel Preferences") << "neither the alias nor another creator";

    VT812rectCS(VT812rect(), &sensitivity, &tracking);
    EXPECT_EQ(sensitivity, 400.0) << "no resource fork yet";

    // Tracking speed comes first and sensitivity second, the reverse of the output arguments. The
    // numbers are copied as they lie in memory, so they are in the host's byte order.
    platform::Fixed values[2] = {platform::X2Fix(0.75), platform::X2Fix(800.0)};
    platform::Data bytes(sizeof values);
    std::memcpy(bytes.data(), values, sizeof values);
    ASSERT_TRUE(platform::setResourceFork(prefs / "c Driftel Preferences",
                                          platform::makeResourceFork({{platform::fourCharCode("HnDp"), 128, bytes}})));
    VT812rectCS(VT812rect(), &sensitivity, &tracking);
    EXPECT_EQ(tracking, 0.75);
    EXPECT_EQ(sensitivity, 800.0);
}

// Records every wait together with how many terminate requests came before it.
class RecordingClock final : public platform::Clock {
public:
    // Keeps a reference to the workspace, which must therefore live longer than the clock. The
    // process ID selects whose requests are counted.
    explicit RecordingClock(sim::Workspace& ws, pid_t pid) : ws_(ws), pid_(pid) {}
    uint64_t machineTime() override { return 0; }
    bool timebase(uint32_t& n, uint32_t& d) override {
        n = d = 1;
        return true;
    }
    double absoluteTime() override { return 0; }
    // Follows the simulated waits, so code that measures time by uptime sees it advance without a
    // real delay.
    double uptime() override { return slept; }
    // Returns at once and just adds up the time. The request count is read at this moment, which
    // lets the test check that a request came before each wait.
    void sleepFor(double s) override {
        slept += s;
        requestsAtSleep.push_back(ws_.terminateRequests(pid_));
    }
    double slept = 0;
    std::vector<int> requestsAtSleep;

private:
    sim::Workspace& ws_;
    pid_t pid_;
};

TEST(RunningApplications, TerminateAsksAgainEveryThreeTenthsOfASecond) {
    // The first two fields set how the application behaves, with 0 for one that never quits. The
    // other two are the expected number of requests and the total wait, which is 0.3 seconds for
    // each accepted request: 10 * 0.3 = 3.0.
    struct Case {
        bool accepts;
        int quitAfter;
        int requests;
        double waited;
    };
    const Case cases[] = {
        {true, 1, 1, 0.3},  // quits at once; the next request finds it gone
        {true, 3, 3, 0.9},
        {true, 0, 10, 3.0},  // never quits: at most ten requests
        {false, 0, 1, 0.0},  // refuses: no wait
    };
    for (const auto& c : cases) {
        // A new session for each case lets the request counts start at zero.
        sim::Session session;
        auto& ws = session.system().workspace();
        pid_t older = ws.launch("com.example.app", "Older");
        pid_t last = ws.launch("com.example.app", "Newer");
        // Applied to the one launched last. The older one has the same identifier, so choosing the
        // wrong process would show in the counts.
        ws.setTerminateBehaviour(last, c.accepts, c.quitAfter);
        RecordingClock clock(ws, last);
        // Copies the installed platform and replaces the clock alone, so the workspace and the
        // other services still belong to this session.
        platform::Platform p = platform::installed();
        p.clock = &clock;
        platform::install(p);

        VT812terminateApp("com.example.app");
        EXPECT_EQ(ws.terminateRequests(last), c.requests) << c.quitAfter;
        EXPECT_EQ(ws.terminateRequests(older), 0) << "only the last one is asked";
        EXPECT_NEAR(clock.slept, c.waited, 1e-9);
        // Entry i holds the number of requests made before wait i, so the values must run 1, 2, 3
        // and so on. A wait before the first request would put a 0 at the start.
        for (size_t i = 0; i < clock.requestsAtSleep.size(); ++i)
            EXPECT_EQ(clock.requestsAtSleep[i], static_cast<int>(i) + 1) << "one wait after each accepted request";
    }
    {
        // The same on the session's own virtual clock, from the main thread.
        sim::Session session;
        auto& ws = session.system().workspace();
        pid_t pid = ws.launch("com.example.app", "Slow");
        ws.setTerminateBehaviour(pid, true, 3);
        double before = session.runtime().now();
        VT812terminateApp("com.example.app");
        // Three accepted requests with a wait after each move the virtual time by 3 * 0.3 = 0.9
        // seconds.
        EXPECT_NEAR(session.runtime().now() - before, 0.9, 1e-9);
        EXPECT_TRUE(ws.runningApplications().empty());
    }
    sim::Session session;
    VT812terminateApp("com.example.none");  // nothing running: nothing asked, no clock needed
    session.system().workspace().setFrontmost(session.system().workspace().launch("com.example.front", "Front"));
    EXPECT_EQ(VT812frontmostApplication()->bundleIdentifier, "com.example.front");
}

TEST(MachineFacts, ModelNameFromTheAttributesList) {
    sim::Session session;
    auto& facts = session.system().facts();
    EXPECT_EQ(VT812GetModelName(), "MacBookPro16,1") << "no list: the identifier itself";
    // Has both a marketing name and a plain model, so the check below shows that the marketing
    // name is preferred.
    platform::Dictionary marketing{{"marketingModel", "MacBook Pro (16-inch, 2019)"}, {"model", "MacBook Pro"}};
    platform::Dictionary parts{{"model", "Mac mini"}, {"processor", "Intel Core i5"}};
    facts.setMachineAttributes(
        platform::Dictionary{{"MacBookPro16,1", platform::Dictionary{{"_LOCALIZABLE_", marketing}}},
                             {"Macmini8,1", platform::Dictionary{{"_LOCALIZABLE_", parts}}},
                             {"Odd1,1", "not a dictionary"}});
    EXPECT_EQ(VT812GetModelName(), "MacBook Pro (16-inch, 2019)");
    facts.setModelIdentifier("Macmini8,1");
    // Without a marketing name the model and the processor are joined by a space.
    EXPECT_EQ(VT812GetModelName(), "Mac mini Intel Core i5");
    facts.setModelIdentifier("Odd1,1");
    // An entry of the wrong type is treated like a missing one, and the identifier is the answer.
    EXPECT_EQ(VT812GetModelName(), "Odd1,1");

    VT810errorBuf(true);
    // Makes the query for the identifier itself fail, which leaves nothing to fall back on.
    facts.setModelIdentifierStatus(12);
    EXPECT_FALSE(VT812GetModelName());
    auto entries = VT810takeErrorBuf();
    // Taking the buffer also empties it. An empty buffer still answers one element with empty
    // text, so reading index 0 is allowed.
    EXPECT_EQ(VT810errorBuf(false)[0], "");
    EXPECT_EQ(entries[0], "812.0953");
    EXPECT_EQ(entries[1], "12");
}

TEST(MachineFacts, MachineIdIsThePlatformExpertsSerial) {
    sim::Session session;
    auto& facts = session.system().facts();
    auto& registry = platform::registry();
    // The handle count is compared with its value before the call, so handles held by the session
    // do not disturb the check.
    const int before = session.devices().references();
    EXPECT_EQ(VT812GetMachineID(), "C02SIM000001");
    EXPECT_EQ(session.devices().references(), before) << "the expert's handle is released";

    // The facts and the registry entry agree when a test changes the serial.
    facts.setSerialNumber("C02NEW");
    EXPECT_EQ(VT812GetMachineID(), "C02NEW");
    facts.setSerialNumber(std::nullopt);
    // A missing serial gives no ID at all, not an empty text. Restoring it below brings the answer
    // back, so the failure was not remembered.
    EXPECT_FALSE(VT812GetMachineID());
    facts.setSerialNumber("C02BACK");
    EXPECT_EQ(VT812GetMachineID(), "C02BACK");

    // What is read is the entry: a serial of the wrong type or an empty one is none.
    platform::IOObject expert = registry.getMatchingService(platform::serviceMatching("IOPlatformExpertDevice"));
    ASSERT_NE(expert, 0u);
    uint64_t id = 0;
    registry.entryID(expert, &id);
    // The handle can go once the ID has been read, as the property changes below use just the ID.
    registry.release(expert);
    // This changes the entry alone, while the facts still hold a valid serial. The missing answer
    // shows that the entry is what counts.
    session.devices().setProperty(id, "IOPlatformSerialNumber", platform::Value(42));
    EXPECT_FALSE(VT812GetMachineID());
    session.devices().setProperty(id, "IOPlatformSerialNumber", platform::Value(""));
    EXPECT_FALSE(VT812GetMachineID());
}

TEST(MachineFacts, ProductionRegistryAnswersTheFactsSerial) {
    sim::Session session;
    platform::EmptyRegistry empty;
    // Replaces the registry and keeps the session's facts, so a serial found below must come from
    // those facts through the other registry.
    platform::Platform p = platform::installed();
    p.registry = &empty;
    platform::install(p);
    EXPECT_EQ(VT812GetMachineID(), "C02SIM000001");
    platform::IOObject a = empty.getMatchingService(platform::serviceMatching("IOPlatformExpertDevice"));
    platform::IOObject b = empty.getMatchingService(platform::serviceMatching("IOPlatformExpertDevice"));
    // Two lookups hand out a handle each for the same entry, so equality is asked of the registry
    // and not by comparing the numbers. Each handle needs its own release.
    EXPECT_TRUE(empty.isEqualTo(a, b));
    EXPECT_EQ(empty.className(a), "IOPlatformExpertDevice");
    EXPECT_EQ(empty.release(a), platform::kIOReturnSuccess);
    EXPECT_EQ(empty.release(a), platform::kIOReturnBadArgument) << "released once only";
    empty.release(b);
    // Classes that this registry does not offer give the handle 0, which needs no release.
    EXPECT_EQ(empty.getMatchingService(platform::serviceMatching("IOHIDDevice")), 0u);
    session.system().facts().setSerialNumber(std::nullopt);
    EXPECT_FALSE(VT812GetMachineID());
}

TEST(SystemSettings, ZoomAndCursorMagnificationByToolkitVersion) {
    qvtest::TempHome home;
    sim::Session session;
    auto& facts = session.system().facts();
    const char* ua = "com.apple.universalaccess";
    // Both outputs start with values that differ from the expected ones, so the call has to write
    // them even when no setting exists.
    bool enabled = true;
    int64_t modifiers = 7;
    QV812getScrollZoom(&enabled, &modifiers);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(modifiers, 0);

    platform::defaults::set("closeViewScrollWheelModifiersInt", platform::Value(262144), ua);
    QV812getScrollZoom(&enabled, &modifiers);
    EXPECT_EQ(modifiers, 0) << "modifiers only count while scroll zoom is on";
    platform::defaults::set("closeViewScrollWheelToggle", platform::Value(true), ua);
    QV812getScrollZoom(&enabled, &modifiers);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(modifiers, 262144);
    EXPECT_TRUE(QV812scrollZoomEnabled());

    platform::defaults::set("closeViewDriver", platform::Value(true), ua);
    // The two version numbers lie on either side of a boundary. Up to 1186 the driver setting
    // decides, and from 1187 the hotkey setting does, so the same stored values change from true
    // to false.
    facts.setAppKitVersionNumber(1186);
    EXPECT_TRUE(QV812keyZoomEnabled());
    facts.setAppKitVersionNumber(1187);
    EXPECT_FALSE(QV812keyZoomEnabled());
    // A stored integer 1 counts as switched on, just as a boolean does.
    platform::defaults::set("closeViewHotkeysEnabled", platform::Value(1), ua);
    EXPECT_TRUE(QV812keyZoomEnabled());

    // Below 1350 the feature is reported as off. From 1350 it is on unless the setting below,
    // stored for any application, disables it.
    facts.setAppKitVersionNumber(1349);
    EXPECT_FALSE(QV812FindMyCursorEnabled());
    facts.setAppKitVersionNumber(1350);
    EXPECT_TRUE(QV812FindMyCursorEnabled());
    platform::defaults::set("CGDisableCursorLocationMagnification", platform::Value(true), platform::kAnyApplication);
    EXPECT_FALSE(QV812FindMyCursorEnabled());
}

TEST(ProcessSetUp, InitForPluginEmptiesTheErrorStack) {
    // Puts an entry on the buffer first, since the check would otherwise pass without the set-up
    // doing anything.
    VT810stackError(nullptr, 8120024);
    VT812initForPlugin();
    EXPECT_EQ(VT810errorBuf(false)[0], "");
}

}  // namespace
