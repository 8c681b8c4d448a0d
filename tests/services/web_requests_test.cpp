/*
 * Runs the settings upload and the published version lookup against a local HTTP server and checks
 * both what is sent and how answers are read. The fixture points both base URLs at that server and
 * gives the device a known speed, identity and name. Upload tests change the device, send one
 * request and compare its query as a whole, while version tests set the server's answer first and
 * then ask for the version. The time-out tests use a real clock, so they take real time.
 */
#include "services/web_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/defaults.h"
#include "platform/foundation/plist.h"
#include "platform/net/http_test_server.h"
#include "platform/runtime/clock.h"
#include "services/command_channel.h"
#include "services/utilities.h"
#include "services/web_identity.h"
#include "settings/settings_fixture.h"
#include "sim/devices.h"
#include "sim/runtime.h"
#include "sim/system.h"

using platform::Value;

namespace {

constexpr const char* kDomain = kQV724agentBundleIdentifier;

class WebRequests : public qvtest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so this one must
        // stop by itself before it touches a device that may not have been set up.
        if (HasFatalFailure()) return;
        platform::defaults::set(kVT836uploadBaseURLKey, server.url(), kDomain);
        // This base ends in a slash while the upload base does not. VT836baseURL drops the slash,
        // which keeps the request path from starting with two.
        platform::defaults::set(kVT836updateBaseURLKey, server.url() + "/", kDomain);
        // Version 10.12.6 turns into OSV=101206 in the query, with the minor and patch numbers
        // padded to two digits.
        session.system().facts().setSystemVersion({10, 12, 6});
        device->insert5CursorSpeedsWithSens(-1, -1);
        VT805CursorSpeedClass* speed = device->selectedCursorSpeed();
        ASSERT_TRUE(speed);
        // The stored sensitivity is not sent as it stands: 800 here is expected as Sen=1200 in
        // tail(), whereas the tracking speed of 1.5 goes out unchanged as Acc=1.5.
        speed->setValue("sensitivity", "800");
        speed->setValue("trackingSpeed", "1.5");
        identify(0x046D, 0xC077, 0, "USB");
        device->setValue("name", "Mouse");
    }

    void identify(uint32_t vendor, uint32_t product, uint32_t model, const std::string& transport) {
        device->setValue("vid", vendor);
        device->setValue("pid", product);
        device->setValue("mid", model);
        device->setValue("transport", transport);
    }

    // The query of the upload the server received for the device.
    std::string upload() {
        // The server's list still holds the requests of earlier calls in the same test, so the new
        // one is found by comparing the count before and after.
        const size_t before = server.targets().size();
        VT836uploadCursorSpeedFromApp(*device, "QV");
        // Pending runtime work has to run before the requests are counted, or an upload that is
        // still queued would be missed.
        session.runtime().runPending();
        const std::vector<std::string> targets = server.targets();
        // Failures come back as text in place of the query, so the caller's EXPECT_EQ prints the
        // number of requests or the wrong path next to the expected query.
        if (targets.size() != before + 1) return "(" + std::to_string(targets.size() - before) + " requests)";
        const std::string prefix = "/driftel/xml/setting.php?";
        const std::string& target = targets.back();
        if (target.compare(0, prefix.size(), prefix) != 0) return "(path) " + target;
        return target.substr(prefix.size());
    }

    // Gives the part of the query that follows the identity fields. It matches only while the
    // speed and system version from SetUp are unchanged, and dev must already be percent-escaped.
    std::string tail(const std::string& dev = "Mouse") const {
        return "&Dev=" + dev + "&Mac=" + VT836machineID() + "&OSV=101206&App=QV&Acc=1.5&Sen=1200";
    }

    qvtest::HttpTestServer server;
};

TEST_F(WebRequests, UploadQueryForEveryRowOfTheIdentityTable) {
    session.devices().defineClass("AppleEmbeddedKeyboard", "IOService");
    // Type 41 affects just the first row: its product 0x0262 becomes 0x0261, which is 609 in the
    // query.
    session.devices().addEntry(0, "AppleEmbeddedKeyboard", {{"ProductID", 0x0262}, {"alt_handler_id", 41}});
    struct Row {
        const char* what;
        uint32_t vendor, product, model;
        const char* transport;
        const char* query;
    };
    // Inputs are in hex and the query in decimal. For 0xB012 over Bluetooth the expected 50475 is
    // 0xC52B and 16449 is 0x4041, the same identity as the mouse behind its receiver. Rules can
    // chain: product 0x4060 over Unifying first becomes the receiver with model 0x4060, and that
    // pair then becomes model 0x4041.
    const Row rows[] = {
        {"built-in trackpad under an ISO keyboard", 0x05AC, 0x0262, 0, "USB", "VID=1452&PID=609&MID=0&Tra=USB"},
        {"Magic Trackpad seen with the USB vendor", 0x05AC, 0x0265, 0, "USB", "VID=76&PID=613&MID=0&Tra=Bluetooth"},
        {"Magic Trackpad with the Bluetooth vendor", 0x004C, 0x0265, 0, "Bluetooth",
         "VID=76&PID=613&MID=0&Tra=Bluetooth"},
        {"Unifying: counted behind the receiver", 0x046D, 0x406F, 0, "Unifying",
         "VID=1133&PID=50475&MID=16495&Tra=USB"},
        {"Unifying, then the receiver row below", 0x046D, 0x4060, 0, "Unifying",
         "VID=1133&PID=50475&MID=16449&Tra=USB"},
        {"Bluetooth B012", 0x046D, 0xB012, 0, "Bluetooth", "VID=1133&PID=50475&MID=16449&Tra=USB"},
        {"Bluetooth B017", 0x046D, 0xB017, 0, "Bluetooth", "VID=1133&PID=50475&MID=16449&Tra=USB"},
        {"Bluetooth B013", 0x046D, 0xB013, 0, "Bluetooth", "VID=1133&PID=50475&MID=16458&Tra=USB"},
        {"Bluetooth B019", 0x046D, 0xB019, 0, "Bluetooth", "VID=1133&PID=50475&MID=16489&Tra=USB"},
        {"Bluetooth B01A", 0x046D, 0xB01A, 0, "Bluetooth", "VID=1133&PID=50475&MID=16490&Tra=USB"},
        {"Bluetooth B01D", 0x046D, 0xB01D, 0, "Bluetooth", "VID=1133&PID=50475&MID=16495&Tra=USB"},
        {"C07C keeps its transport", 0x046D, 0xC07C, 0, "Bluetooth", "VID=1133&PID=50481&MID=4138&Tra=Bluetooth"},
        {"C081 keeps its transport", 0x046D, 0xC081, 0, "USB", "VID=1133&PID=50489&MID=16467&Tra=USB"},
        {"receiver with model 4060", 0x046D, 0xC52B, 0x4060, "USB", "VID=1133&PID=50475&MID=16449&Tra=USB"},
        {"the same mouse as B012, through its receiver", 0x046D, 0xC52B, 0x4041, "USB",
         "VID=1133&PID=50475&MID=16449&Tra=USB"},
        {"Kensington 8019", 0x047D, 0x8019, 0, "Bluetooth", "VID=1149&PID=32792&MID=0&Tra=USB"},
        {"anything else, its transport escaped", 0x046D, 0xC077, 7, "Bluetooth Low Energy",
         "VID=1133&PID=49271&MID=7&Tra=Bluetooth%20Low%20Energy"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        identify(r.vendor, r.product, r.model, r.transport);
        EXPECT_EQ(upload(), r.query + tail());
    }
}

TEST_F(WebRequests, DeviceNameIsCutToOneHundredCharactersThenEscaped) {
    // The limit does not count bytes, since 100 two-byte umlauts are kept. Nor does it count whole
    // code points: after 99 letters the emoji would be the hundredth, yet it is dropped. Both
    // results fit a count in UTF-16 units, where the emoji needs two. Cutting comes before
    // escaping, so the sent name can be 600 characters long.
    std::string umlauts, emoji(99, 'a');
    for (int i = 0; i < 150; ++i) umlauts += "ä";
    emoji += "😀" + std::string(50, 'b');
    std::string escapedUmlauts;
    for (int i = 0; i < 100; ++i) escapedUmlauts += "%C3%A4";
    struct Case {
        const char* what;
        std::string name, dev;
    };
    const std::vector<Case> cases{
        {"150 characters, each escaped to six", umlauts, escapedUmlauts},
        {"a character that does not fit whole is left out", emoji, std::string(99, 'a')},
        {"exactly 100", std::string(100, 'c'), std::string(100, 'c')},
        {"query characters, spaces and non-ASCII", "Mouse & Keys = 2 für Büro",
         "Mouse%20%26%20Keys%20%3D%202%20f%C3%BCr%20B%C3%BCro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->setValue("name", c.name);
        EXPECT_EQ(upload(), "VID=1133&PID=49271&MID=0&Tra=USB" + tail(c.dev));
    }
}

TEST_F(WebRequests, UploadWithoutASelectedSpeedSendsZeros) {
    // SetUp inserted five speeds, so index 9 selects none of them. The upload is still sent, with
    // zeros for both speed values.
    device->setValue("cursorSpeedSelectedIndex", 9);
    EXPECT_EQ(upload(),
              "VID=1133&PID=49271&MID=0&Tra=USB&Dev=Mouse&Mac=" + VT836machineID() + "&OSV=101206&App=QV&Acc=0&Sen=0");
}

TEST_F(WebRequests, BaseURLsAreSettingsWithTheProductsOwnDefault) {
    EXPECT_EQ(VT836baseURL(kVT836updateBaseURLKey), server.url()) << "the trailing slash goes";
    // A number, an empty text and a missing setting are three separate ways to reach the default,
    // so each is tried in turn on the same key.
    platform::defaults::set(kVT836uploadBaseURLKey, Value(42), kDomain);
    EXPECT_EQ(VT836baseURL(kVT836uploadBaseURLKey), kVT836defaultBaseURL) << "not a text";
    platform::defaults::set(kVT836uploadBaseURLKey, "", kDomain);
    EXPECT_EQ(VT836baseURL(kVT836uploadBaseURLKey), kVT836defaultBaseURL);
    platform::defaults::remove(kVT836uploadBaseURLKey, kDomain);
    EXPECT_EQ(VT836baseURL(kVT836uploadBaseURLKey), kVT836defaultBaseURL);
}

std::string plistOf(const Value& v) { return *platform::serializePlist(v, platform::PlistFormat::Xml); }

qvtest::HttpTestServer::Reply published(const platform::Array& names) {
    return {200, plistOf(names), "application/xml", false};
}

TEST_F(WebRequests, PublishedVersionsNewestFinalOrWithTheFlagABeta) {
    // Without the flag 5.1.2 wins because 5.2b3 is no final version; with it 5.2b3 wins because it
    // is the higher number. The order of the list does not decide.
    server.answer(published({"Quorvel5.1.2.dmg", "Quorvel5.2b3.dmg", "Quorvel5.1.dmg", "Quorvel5.0.9.zip"}));
    EXPECT_EQ(VT812getHostVersion("qv", false), VT812versionNumberFromString("5.1.2"));
    EXPECT_EQ(VT812getHostVersion("qv", true), VT812versionNumberFromString("5.2b3"));
    EXPECT_EQ(server.targets().back(), "/driftel/xml/file.php?app=qv");

    // The flag admits alphas as well as betas, and 5.4a1 then beats the final 5.3.
    server.answer(published({"Quorvel5.3.dmg", "Quorvel5.4a1.dmg"}));
    EXPECT_EQ(VT812getHostVersion("qv", true), VT812versionNumberFromString("5.4a1"));
    server.answer(published({"Quorvel5.3b1.dmg"}));
    EXPECT_EQ(VT812getHostVersion("qv", false), 0u) << "no final version";
}

TEST_F(WebRequests, PublishedVersionNames) {
    struct Case {
        const char* name;
        const char* version;  // as VT812versionNumberFromString reads it; "" for none
    };
    // A name loses its extension first and then the letters around the version, non-ASCII ones
    // included. Quorvel5.1 therefore loses .1 as its extension and gives 5, and the underscore in
    // Quorvel_5.1.2 stops the trimming, so no version is read.
    const Case cases[] = {
        {"Quorvel5.1.2.dmg", "5.1.2"},
        {"5.0.dmg", "5.0"},
        {"Quorvel5.1", "5"},  // the last part counts as the extension
        {"Ünïcødé5.3.zip", "5.3"},
        {"Quorvel5.3final.dmg", "5.3"},
        {"Quorvel_5.1.2.dmg", ""},  // only letters are trimmed
        {"Quorvel.dmg", ""},
        {"readme", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(published({c.name}));
        // An empty expected version means the result must be 0, so the parser is not asked about
        // an empty text.
        EXPECT_EQ(VT812getHostVersion("qv", true), *c.version ? VT812versionNumberFromString(c.version) : 0u);
    }
}

TEST_F(WebRequests, AnswersThatAreNoListOfNamesGiveZero) {
    struct Case {
        const char* what;
        qvtest::HttpTestServer::Reply reply;
        uint32_t want;
    };
    // Entries that are not texts are skipped without spoiling the rest of the list, but an answer
    // with the wrong top-level type or an error status counts for nothing, even if a usable name
    // is in it.
    const std::vector<Case> cases{
        {"names among other values", published({Value(42), "Quorvel5.0.dmg", Value(platform::Array{})}),
         VT812versionNumberFromString("5.0")},
        {"a dictionary", {200, plistOf(platform::Dictionary{{"a", "Quorvel5.0.dmg"}}), "application/xml", false}, 0},
        {"a page", {200, "<html>Quorvel5.0.dmg</html>", "text/html", false}, 0},
        {"an empty list", published({}), 0},
        {"a list with an error status", {404, plistOf(platform::Array{"Quorvel5.0.dmg"}), "application/xml", false}, 0},
        {"nothing", {200, "", "text/plain", false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.answer(c.reply);
        EXPECT_EQ(VT812getHostVersion("qv", true), c.want);
    }
}

// The service's time-out is a real second: each case waits it once.
class SlowService : public WebRequests {
protected:
    // Returns the real seconds one lookup takes, and also expects that lookup to give 0. It
    // overwrites the update base URL, so a later lookup in the same test uses the last base
    // passed.
    double timed(std::string_view base) {
        platform::defaults::set(kVT836updateBaseURLKey, std::string(base), kDomain);
        const double start = real.uptime();
        EXPECT_EQ(VT812getHostVersion("qv", true), 0u);
        return real.uptime() - start;
    }
    platform::SystemClock real;
};

TEST_F(SlowService, AnswerAfterTheTimeOutGivesZero) {
    // The last field is true only in this reply; it makes the server hold the answer back past the
    // time-out.
    server.answer({200, plistOf(platform::Array{"Quorvel5.0.dmg"}), "application/xml", true});
    const double waited = timed(server.url());
    // The lower bound sits slightly under one second to allow for timer inaccuracy, and the upper
    // one leaves room for a busy machine while still catching a wait that does not end.
    EXPECT_GE(waited, 0.95);
    EXPECT_LT(waited, 3.0);
}

TEST_F(SlowService, NoAnswerAtAllGivesZero) {
    // The silent port takes the connection but sends nothing, so the lookup has to run into its
    // time-out. The refusing port fails at once.
    const qvtest::BoundPort silent(true);
    const double waited = timed(silent.url());
    EXPECT_GE(waited, 0.95);
    EXPECT_LT(waited, 3.0);
    const qvtest::BoundPort refusing(false);
    EXPECT_LT(timed(refusing.url()), 0.95) << "a refused connection needs no waiting";
}

}  // namespace
