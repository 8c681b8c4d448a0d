// The upload of recommended cursor settings, received by a local web service.

#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/foundation/defaults.h"
#include "platform/net/http_test_server.h"
#include "services/command_channel.h"
#include "services/web_requests.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"
#include "sim/user_session.h"

using namespace platform;

namespace qvtest {
namespace {

// The user's agreement to share settings, kept in the system preferences' domain and not in the
// agent's own.
constexpr char kShareKey[] = "vantorelDriftelPrefpane_share_settings";

class Upload : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // A fatal failure in the base SetUp() ends that function but not this one, so it has to be
        // asked for here.
        if (HasFatalFailure()) return;
        // Points the agent's uploads at the local server.
        defaults::set(kVT836uploadBaseURLKey, server.url(), kQV724agentBundleIdentifier);
        defaults::set(kShareKey, true, kQV100systemPreferencesIdentifier);
        // Two models, so that each has a record of its own.
        sim::PlugOptions model;
        model.vendorID = 0x1234;
        for (uint16_t product : {1, 2}) {
            model.productID = product;
            sim::plugUsbMouse(session.devices(), 5, model);
        }
        startAgent();
        ASSERT_EQ(devices().size(), 2u);
        // With a shared record, give(1, ...) would overwrite what give(0, ...) had set.
        ASSERT_NE(devices()[0]->deviceObj, devices()[1]->deviceObj);
        for (const auto& m : devices()) {
            // device() and give() dereference both pointers without a check, so a missing one must
            // stop the test here.
            ASSERT_TRUE(m->deviceObj);
            ASSERT_TRUE(m->deviceObj->selectedCursorSpeed());
        }
    }

    VT802DeviceClass& device(size_t i) { return *devices()[i]->deviceObj; }

    // The device's identity, chosen speed and the date that speed changed.
    void give(size_t i, uint32_t pid, const char* transport, const char* sensitivity, const char* tracking,
              double date) {
        VT802DeviceClass& d = device(i);
        d.setValue("vid", 0x046D);
        d.setValue("pid", pid);
        d.setValue("mid", 0);
        d.setValue("transport", transport);
        d.setValue("pointerResolution", "400");
        d.setValue("cursorSpeedDate", Date{date});
        VT805CursorSpeedClass* speed = d.selectedCursorSpeed();
        speed->setValue("sensitivity", sensitivity);
        speed->setValue("trackingSpeed", tracking);
        // Reset each time, or the case that disables acceleration would carry over into the next
        // one.
        speed->setValue("disableAccl", false);
    }

    // The "Tra" and "Acc" of every upload the service received, sorted: the
    // requests go out together on the concurrent queue, so they may arrive
    // in any order.
    std::vector<std::string> uploads() {
        // The server keeps the targets of earlier calls too. Counting from here makes the result
        // that of this upload alone, which lets a test call uploads() several times.
        const size_t before = server.targets().size();
        controller->uploadRecommendedSettings();
        runPending();
        std::vector<std::string> out;
        const std::vector<std::string> targets = server.targets();
        for (size_t i = before; i < targets.size(); ++i)
            out.push_back(field(targets[i], "Tra") + " " + field(targets[i], "Acc"));
        std::sort(out.begin(), out.end());
        return out;
    }
    // The text between "&key=" and the next "&". In "&Tra=USB&Acc=1.5" the key "Tra" is found at
    // 0, the value begins at 5 and the next "&" is at 8, which gives "USB". For the last field the
    // search yields npos, and the huge length that results is cut at the end of the string. A key
    // that is not preceded by "&" counts as absent.
    static std::string field(const std::string& target, const std::string& key) {
        const size_t at = target.find("&" + key + "=");
        if (at == std::string::npos) return "(no " + key + ")";
        const size_t begin = at + key.size() + 2;
        return target.substr(begin, target.find('&', begin) - begin);
    }

    HttpTestServer server;
};

// B012 and B017 over Bluetooth are one model to the service, counted as its
// receiver's; C077 is a model of its own.
TEST_F(Upload, OneRequestPerModelForTotalsTheLatestChangedSpeedWins) {
    struct Case {
        const char* what;
        uint32_t pid0;
        double date0, date1;
        uint32_t pid1;
        std::vector<std::string> sent;
    };
    // The first device's speed is 1.0 and the second's 1.5 in every case, so "Acc" tells whose
    // settings were sent. Both differ from the default 0.6875; otherwise one would drop out before
    // the dates were compared. The expected lists are sorted like the result of uploads(),
    // "Bluetooth" before "USB".
    const std::vector<Case> cases{
        {"the second changed later", 0xB012, 100, 200, 0xB017, {"USB 1.5"}},
        {"the first changed later", 0xB012, 200, 100, 0xB017, {"USB 1"}},
        {"equal dates keep the first", 0xB012, 100, 100, 0xB017, {"USB 1"}},
        {"two models, one request each", 0xB012, 100, 200, 0xC077, {"Bluetooth 1.5", "USB 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        give(0, c.pid0, "Bluetooth", "400", "1.0", c.date0);
        give(1, c.pid1, "Bluetooth", "400", "1.5", c.date1);
        EXPECT_EQ(uploads(), c.sent);
    }
}

TEST_F(Upload, OnlyASpeedOtherThanTheSystemsDefaultIsSent) {
    struct Case {
        const char* what;
        const char* sensitivity;
        const char* tracking;
        const char* key;  // set on the device or its speed, when any
        Value value;
        size_t sent;
    };
    // The default is a sensitivity equal to the device's resolution, 400 here, together with a
    // tracking speed of 0.6875. The values are strings but count as numbers: "400.0" and "0.68750"
    // are still the default. The last three cases use values that would be sent, so the key they
    // set is what stops the upload.
    const Case cases[] = {
        {"resolution and 0.6875: the default", "400", "0.6875", nullptr, {}, 0},
        {"the same written otherwise", "400.0", "0.68750", nullptr, {}, 0},
        {"tracking speed 1.0", "400", "1.0", nullptr, {}, 1},
        {"sensitivity off the resolution", "800", "0.6875", nullptr, {}, 1},
        {"acceleration disabled", "800", "1.0", "disableAccl", true, 0},
        {"cursor speed disabled", "800", "1.0", "cursorSpeedDisabled", true, 0},
        {"no selected favourite", "800", "1.0", "cursorSpeedSelectedIndex", 99, 0},
    };
    // The second device stays at the default, so the count below is the first device's alone.
    give(1, 0xC077, "USB", "400", "0.6875", 1);  // never sent
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // give() does not touch these two values, so what a previous case set must be undone here.
        // The index comes before give(), which writes into the selected favourite and needs one to
        // exist.
        device(0).setValue("cursorSpeedDisabled", false);
        device(0).setValue("cursorSpeedSelectedIndex", 0);
        give(0, 0xC077, "Bluetooth", c.sensitivity, c.tracking, 1);
        // This key belongs to the speed, the others to the device. It is set after give(), which
        // would reset it to false.
        if (c.key && std::string(c.key) == "disableAccl")
            device(0).selectedCursorSpeed()->setValue(c.key, c.value);
        else if (c.key)
            device(0).setValue(c.key, c.value);
        EXPECT_EQ(uploads().size(), c.sent);
    }
}

TEST_F(Upload, NothingIsSentWithoutTheAgreementOrDuringAHold) {
    give(0, 0xC077, "USB", "800", "1.0", 1);
    give(1, 0xC078, "USB", "800", "1.0", 1);
    // Shows that both devices have something to send, so the empty results below come from the
    // agreement or the lock.
    ASSERT_EQ(uploads().size(), 2u);

    defaults::set(kShareKey, false, kQV100systemPreferencesIdentifier);
    EXPECT_TRUE(uploads().empty()) << "declined";
    defaults::set(kShareKey, "YES", kQV100systemPreferencesIdentifier);
    EXPECT_TRUE(uploads().empty()) << "not a boolean";
    defaults::remove(kShareKey, kQV100systemPreferencesIdentifier);
    EXPECT_TRUE(uploads().empty()) << "never asked";

    defaults::set(kShareKey, true, kQV100systemPreferencesIdentifier);
    session.windowServer().userSession().lockScreen();
    // Lets the agent handle the lock before it is asked to upload.
    runPending();
    EXPECT_TRUE(uploads().empty()) << "locked";
    session.windowServer().userSession().unlockScreen();
    runPending();
    // The same settings were already sent at the start of the test: an earlier upload does not
    // hold back a later one.
    EXPECT_EQ(uploads().size(), 2u);
}

}  // namespace
}  // namespace qvtest
