/*
 * Checks how error codes are stacked, turned into text and shown in alerts. Plain codes and chains
 * of platform::Error objects land in one buffer shared by the whole process, which VT810errorBuf
 * reads newest first and the alert calls print behind the application's name and version. Because
 * that buffer outlives a test, the base fixture empties it before and after each one. The alert
 * tests add a bundle with two languages and a simulated session that records each alert and turns
 * the end of the process into an exception.
 */
#include "services/errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "platform/foundation/error.h"
#include "sim/session.h"
#include "sim/system.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace {

class ErrorStackTest : public ::testing::Test {
protected:
    void SetUp() override { VT810errorBuf(true); }
    void TearDown() override { VT810errorBuf(true); }
};

TEST_F(ErrorStackTest, EntryTexts) {
    struct Case {
        const char* domain;
        int64_t code;
        const char* text;
    };
    // Without a domain, a code of 10000 or more gets a point before its last four digits: 8230451
    // becomes "823.0451" and 10000 becomes "1.0000", while 9999 and negative codes stay plain.
    // With a domain the code goes in brackets and is not split. 0x100000005 keeps only its low 32
    // bits, which is 5.
    const Case cases[] = {
        {nullptr, 9999, "9999"},
        {nullptr, 10000, "1.0000"},
        {nullptr, 8230451, "823.0451"},
        {nullptr, static_cast<int32_t>(0xE00002C5u), "-536870203"},
        {nullptr, -1, "-1"},
        {"NSOSStatusErrorDomain", -43, "NSOSStatusErrorDomain(-43)"},
        {"Dom", 0x1'0000'0005LL, "Dom(5)"},  // shown as the 32-bit status
        {"", 8120024, "812.0024"},           // an empty domain is no domain
    };
    for (const auto& c : cases) {
        VT810stackError(c.domain, c.code);
        EXPECT_EQ(VT810errorBuf(false)[0], c.text) << c.code;
    }
}

TEST_F(ErrorStackTest, LongDomainStaysWithinItsEntryOnACharacterBoundary) {
    // The domain is 120 bytes long. An entry has room for 99, but 49 whole characters take 98 and
    // the next would need two more bytes, so the cut falls at 98. The "(1)" is lost with the rest.
    std::string domain;
    for (int i = 0; i < 60; ++i) domain += "\xc3\xa9";  // é, two bytes each
    VT810stackError(domain.c_str(), 1);
    std::string entry = VT810errorBuf(false)[0];
    EXPECT_EQ(entry.size(), 98u) << "99 bytes would split the 50th character";
    EXPECT_EQ(entry, domain.substr(0, 98));
}

TEST_F(ErrorStackTest, ZeroIsIgnoredAndTheNewestFifteenAreKept) {
    VT810stackError(nullptr, 5);
    VT810stackError(nullptr, 0);
    VT810stackError("Dom", 0);
    EXPECT_EQ(VT810errorBuf(false)[0], "5");
    EXPECT_EQ(VT810errorBuf(false)[1], "");

    VT810errorBuf(true);
    // Sixteen pushes into fifteen places drop the oldest: entry 0 is "16", entry 14 is "2", and
    // code 1 is gone.
    for (int code = 1; code <= 16; ++code) VT810stackError(nullptr, code);
    auto entries = VT810errorBuf(false);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(entries[i], std::to_string(16 - i)) << "entry " << i;
    EXPECT_EQ(VT810errorBuf(true)[0], "") << "clear empties before answering";
    EXPECT_EQ(VT810errorBuf(false)[0], "");
}

TEST_F(ErrorStackTest, NestedErrorsPushOutermostFirst) {
    // Built from the inside out, since each error holds a pointer to its cause. The outer one is
    // pushed first, so the innermost cause ends up newest, at entry 0. The null error pushed
    // afterwards adds nothing, which leaves entry 3 empty.
    auto inner = std::make_shared<platform::Error>(platform::Error{"Inner", 3, "", "", nullptr, {}});
    auto middle = std::make_shared<platform::Error>(platform::Error{"Middle", 2, "", "", inner, {}});
    platform::Error outer{"Outer", 1, "", "", middle, {}};
    VT810stackNSError(&outer);
    VT810stackNSError(nullptr);
    auto entries = VT810errorBuf(false);
    EXPECT_EQ(entries[0], "Inner(3)");
    EXPECT_EQ(entries[1], "Middle(2)");
    EXPECT_EQ(entries[2], "Outer(1)");
    EXPECT_EQ(entries[3], "");
}

TEST_F(ErrorStackTest, ConcurrentPushesAndReadsNeverTearAnEntry) {
    qvtest::TempDir dir;
    platform::Bundle bundle = qvtest::writeBundle(dir.path() / "B.app", {{"CFBundleExecutable", "B"}});
    std::atomic<bool> go{false};
    std::vector<std::thread> pushers;
    for (int t = 1; t <= 4; ++t)
        pushers.emplace_back([t, &go] {
            // The threads spin here until all four exist, so their pushes overlap each other and
            // the reads below.
            while (!go) {
            }
            // Codes run from 1000000 to 4001999, so whole entries read "100.0000" to "400.1999".
            // The bounds of 100 and 500 checked below follow from this.
            for (int i = 0; i < 2000; ++i) VT810stackError(nullptr, t * 1000000 + i);
        });
    go = true;
    std::set<std::string> seen;
    for (int r = 0; r < 200; ++r) {
        std::string s = VT810getErrorString(&bundle);
        // "Error (B ) 412.0001, ..." : every piece must be one whole entry.
        size_t pos = s.find(") ");
        ASSERT_NE(pos, std::string::npos);
        std::string rest = s.substr(pos + 2);
        while (!rest.empty()) {
            size_t comma = rest.find(", ");
            ASSERT_NE(comma, std::string::npos) << rest;
            seen.insert(rest.substr(0, comma));
            rest = rest.substr(comma + 2);
        }
    }
    for (auto& th : pushers) th.join();
    for (const auto& e : seen) {
        char* end = nullptr;
        double v = std::strtod(e.c_str(), &end);
        // strtod has to use up the whole entry. Two entries run together, such as
        // "100.0001200.0002", would stop it at the second point and leave text behind.
        EXPECT_EQ(*end, '\0') << e;
        EXPECT_GE(v, 100.0) << e;
        EXPECT_LT(v, 500.0) << e;
    }
    // Whatever the pushers left after the last read is whole entries only.
    for (const auto& e : VT810errorBuf(false)) {
        if (e.empty()) continue;
        char* end = nullptr;
        std::strtod(e.c_str(), &end);
        EXPECT_EQ(*end, '\0') << e;
    }
}

// Alerts, with a bundle whose tables translate the fallback message.
class ErrorAlertTest : public ErrorStackTest {
protected:
    void SetUp() override {
        ErrorStackTest::SetUp();
        // The "qvdr" table holds the fallback message and the error prefix, "qv" the caller's own
        // messages. English has no line for the prefix, so the key itself appears as the text;
        // German translates the prefix but has no "qv" table.
        bundle_ = qvtest::writeBundle(
            dir_.path() / "Quorvel Manager.app",
            {{"CFBundleExecutable", "Quorvel Manager"},
             {"CFBundleVersion", "5.1.2"},
             {"CFBundleIdentifier", "vantorel.QuorvelManager"}},
            {{"en",
              {{"qvdr", {{"An error occurred.", "An error occurred."}}},
               {"qv", {{"Cannot open", "The settings cannot be opened."}}}}},
             {"de",
              {{"qvdr",
                {{"An error occurred.", "Ein Fehler ist aufgetreten."}, {"Error (%@ %@) ", "Fehler (%@ %@) "}}}}}});
    }
    qvtest::TempDir dir_;
    std::optional<platform::Bundle> bundle_;
    sim::Session session_;
    sim::Alerts& alerts() { return session_.system().alerts(); }
};

TEST_F(ErrorAlertTest, AlertShowsTheStackNewestFirstAndEmptiesIt) {
    VT810stackError(nullptr, 8280044);
    // The fourth argument is pushed before the fifth, on top of the 8280044 already there, so the
    // text reads 120.0114, 812.0024, 828.0044. Showing it empties the stack, which is why the
    // second alert lists 812.0028 alone; its 0 pushes nothing. The third alert does not show the
    // stack, so 812.0038 stays in it.
    VT810alertApp("Cannot open", "qv", &*bundle_, 8120024, 1200114, true);
    VT810alertApp("Cannot open", "qv", &*bundle_, 0, 8120028, true);
    VT810alertApp("Cannot open", "qv", &*bundle_, 8120038, 0, false);

    auto shown = alerts().shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(alerts().beeps(), 3);
    EXPECT_EQ(shown[0].kind, sim::Alerts::Kind::Error);
    EXPECT_EQ(shown[0].error->domain, "vantorel.QuorvelManager");
    EXPECT_EQ(shown[0].error->code, 0);
    EXPECT_EQ(shown[0].alert.message, "The settings cannot be opened.");
    EXPECT_EQ(shown[0].alert.informativeText, "Error (Quorvel Manager 5.1.2) 120.0114, 812.0024, 828.0044, ");
    EXPECT_EQ(shown[1].alert.informativeText, "Error (Quorvel Manager 5.1.2) 812.0028, ");
    EXPECT_EQ(shown[2].alert.informativeText, "") << "without showStack";
    EXPECT_EQ(VT810errorBuf(false)[0], "812.0038") << "a hidden stack is not read";
}

TEST_F(ErrorAlertTest, EmptyMessageSaysAnErrorOccurredInTheUsersLanguage) {
    {
        // The language is switched only for the call: the alert's texts are made while it runs and
        // checked after the setting has gone back.
        qvtest::ScopedEnv german("LANGUAGE", "de");
        VT810alertApp("", "qv", &*bundle_, 0, 8120024, true);
    }
    auto shown = alerts().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].alert.message, "Ein Fehler ist aufgetreten.");
    EXPECT_EQ(shown[0].alert.informativeText, "Fehler (Quorvel Manager 5.1.2) 812.0024, ");
}

TEST_F(ErrorAlertTest, DelegateMakesASheetOnTheKeyWindow) {
    bool heard = false;
    // A delegate, even one without a callback, turns the alert into a sheet. The callback is heard
    // only once the sheet is ended, not when it is shown.
    VT810AlertDelegate delegate{[&](bool) { heard = true; }};
    VT810alertApp("Cannot open", "qv", &*bundle_, 1, 2, false, &delegate);
    VT810AlertDelegate deaf;
    VT810alertApp("Cannot open", "qv", &*bundle_, 1, 2, false, &deaf);
    auto shown = alerts().shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, sim::Alerts::Kind::ErrorSheet);
    EXPECT_EQ(shown[1].kind, sim::Alerts::Kind::ErrorSheet);
    EXPECT_TRUE(alerts().endSheet());
    EXPECT_TRUE(heard);
    EXPECT_TRUE(alerts().endSheet()) << "a delegate without the callback still ends cleanly";
}

TEST_F(ErrorAlertTest, ErrorObjectAlertKeepsItsDescriptionAndPushesItsChain) {
    auto cause = std::make_shared<platform::Error>(platform::Error{"NSPOSIXErrorDomain", 2, "", "", nullptr, {}});
    platform::Error error{"vantorel.store", 134100, "The store is newer.", "Update.", cause, {}};
    // The chain is pushed first, outer error before cause, then the fourth and fifth arguments.
    // Read newest first, that gives 712.0003, 101.0021, the cause, and the store error last. With
    // no error object the next call falls back to the bundle's identifier and the general message.
    VT810alertAppNSError(&error, &*bundle_, 1010021, 7120003, true);
    VT810alertAppNSError(nullptr, &*bundle_, 0, 3, false);

    auto shown = alerts().shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].error->domain, "vantorel.store");
    EXPECT_EQ(shown[0].error->code, 134100);
    EXPECT_EQ(shown[0].alert.message, "The store is newer.");
    EXPECT_EQ(shown[0].alert.informativeText,
              "Error (Quorvel Manager 5.1.2) 712.0003, 101.0021, NSPOSIXErrorDomain(2), vantorel.store(134100), ");
    EXPECT_EQ(shown[1].error->domain, "vantorel.QuorvelManager");
    EXPECT_EQ(shown[1].alert.message, "An error occurred.");
    EXPECT_EQ(alerts().beeps(), 2);
}

TEST_F(ErrorAlertTest, FatalAlertEndsTheProcessWithAFailureStatus) {
    // AbendApp and AbendAppNSError take no bundle and use the main one, so it is set for this test
    // and reset afterwards, as it is shared by the process.
    platform::setMainBundle(*bundle_);
    try {
        AbendApp("Cannot open", "qv", 8120024, 1010001);
        FAIL() << "AbendApp returned";
    } catch (const sim::ProcessEnded& e) {
        EXPECT_NE(e.status, 0);
    }
    try {
        platform::Error error{"Dom", 7, "Broken.", "", nullptr, {}};
        AbendAppNSError(&error, 0, 1010002);
        FAIL() << "AbendAppNSError returned";
    } catch (const sim::ProcessEnded& e) {
        EXPECT_NE(e.status, 0);
    }
    platform::setMainBundle(std::nullopt);
    EXPECT_EQ(session_.system().process().terminateRequests(), 2) << "asked to terminate before the end";
    auto shown = alerts().shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].alert.message, "The settings cannot be opened.") << "texts from the main bundle";
    EXPECT_EQ(shown[0].alert.informativeText, "Error (Quorvel Manager 5.1.2) 101.0001, 812.0024, ");
    // Only the codes of the second call appear: the first alert emptied the stack, and the 0
    // passed here pushes nothing.
    EXPECT_EQ(shown[1].alert.informativeText, "Error (Quorvel Manager 5.1.2) 101.0002, Dom(7), ");
}

}  // namespace
