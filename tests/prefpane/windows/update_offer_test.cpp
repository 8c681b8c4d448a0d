/*
 * Checks the offer of a newer version, from the decision down to its three buttons. Loading
 * fetches a list of published file names and keeps the best version suitable for the installed
 * one. Showing then compares both versions with the stored reminder and skipped version, and
 * attaches a sheet if an offer is due. The buttons write or clear those stored values, which steer
 * the next showing, so the order of steps within a test matters.
 */
#include "prefpane/sheets/update_offer.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "prefpane/host/sheet_host.h"
#include "prefpane/sheets/host_defaults.h"
#include "services/utilities.h"
#include "sim/runtime.h"
#include "windows_fixture.h"

namespace {

using platform::Value;

// Versions are compared as packed numbers, and the cast gives them the signed type that the offer
// stores.
int32_t packed(const char* text) { return static_cast<int32_t>(VT812versionNumberFromString(text)); }

// Each row changes one input. A reminder holds the offer back for three hours, or 10800 s: 7200 s
// is too soon and 10801 s is enough. One dated in the future is ignored, so a clock set back
// cannot silence the offer.
TEST(UpdateOfferDecision, NewerThenReminderThenSkip) {
    const double now = 1e8;
    const struct {
        const char* what;
        const char* host;
        std::optional<double> remind;
        const char* skipped;
        bool due;
    } cases[] = {
        {"same version", "5.2.1", {}, "", false},
        {"no answer", "", {}, "", false},
        {"older published", "5.2", {}, "", false},
        {"newer, nothing stored", "5.3.0", {}, "", true},
        {"reminded 2 h ago", "5.3.0", now - 7200, "", false},
        {"reminded 3 h 1 s ago", "5.3.0", now - 10801, "", true},
        {"reminder dated in the future", "5.3.0", now + 60, "", true},
        {"skipped this one", "5.3.0", {}, "5.3.0", false},
        {"skipped an older one", "5.3.1", {}, "5.3.0", true},
    };
    for (const auto& c : cases) {
        // An empty text stands for no version and becomes 0, which is never newer than the
        // installed one.
        const int32_t host = *c.host ? packed(c.host) : 0;
        const int32_t skipped = *c.skipped ? packed(c.skipped) : 0;
        EXPECT_EQ(QV225offerIsDue(packed("5.2.1"), host, c.remind, now, skipped), c.due) << c.what;
    }
}

// Fixture whose callbacks count the download and show-all requests instead of acting on them, so a
// test can tell that each was made once.
class UpdateOffer : public qvtest::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        window.resize(400, 300);
        window.show();
    }
    void publish(std::initializer_list<const char*> names) {
        platform::Array list;
        for (const char* n : names) list.push_back(Value(n));
        server.answer(plistReply(Value(list)));
    }
    // Reads the choice back from the defaults domain, so the tests see what was really stored.
    std::optional<Value> stored(const char* key) { return platform::defaults::get(key, kPaneHostDefaultsDomain); }
    QPushButton* button(const char* name) { return offer.mainWindow()->findChild<QPushButton*>(name); }

    QWidget window;
    int downloads = 0, showAlls = 0;
    QV225UpdateWinDelegate offer{
        {[this] { return frontmostWindow(&window); }, [this] { ++downloads; }, [this] { ++showAlls; }}};
};

TEST_F(UpdateOffer, ANewerFinalVersionIsOfferedOnTheFrontmostSheet) {
    // A sheet already hangs on the window. The offer has to go on top of it, since the window
    // itself is blocked by that sheet.
    QDialog inner(&window);
    ASSERT_TRUE(beginSheet(&inner, &window));
    // The highest number, 5.4b1, is a beta and is passed over for an installed final release,
    // which leaves 5.3 as the best.
    publish({"Quorvel5.2.1.dmg", "Quorvel5.3.dmg", "Quorvel5.4b1.dmg"});
    offer.awakeFromNib();
    EXPECT_EQ(offer.curVersion, packed("5.2.1"));
    EXPECT_EQ(offer.hostVersion, packed("5.3")) << "a final release is not offered a beta";
    EXPECT_EQ(server.targets().back(), "/driftel/xml/file.php?app=qv");

    ASSERT_TRUE(offer.showUpdateWindow());
    ASSERT_TRUE(offer.mainWindow());
    EXPECT_EQ(offer.message(), "Ver 5.3 is now available. You have Ver 5.2.1.");
    EXPECT_EQ(offer.mainWindow()->findChild<QLabel*>("msg")->text(), offer.message());
    EXPECT_EQ(attachedSheet(&inner), offer.mainWindow());

    EXPECT_TRUE(offer.cancelByPrefPane());
    EXPECT_FALSE(attachedSheet(&inner));
    // The local sheet is ended before it goes out of scope, after the offer attached to it has
    // been closed.
    endSheet(&inner, 0);
}

TEST_F(UpdateOffer, TheThreeChoicesAreRemembered) {
    // Fixes the clock, so the stored reminder date can be compared exactly.
    session.runtime().setAbsoluteTime(7e8);
    publish({"Quorvel5.3.dmg"});
    offer.awakeFromNib();

    ASSERT_TRUE(offer.showUpdateWindow());
    button("skip")->click();
    EXPECT_EQ(stored(kQV225skippedVersionKey), Value(packed("5.3")));
    EXPECT_FALSE(attachedSheet(&window));
    EXPECT_FALSE(offer.showUpdateWindow()) << "skipped until a newer one";

    // Skipping applies to 5.3 alone. Version 5.3.1 is higher, so the stored skip no longer
    // matters.
    publish({"Quorvel5.3.1.dmg"});
    offer.awakeFromNib();
    ASSERT_TRUE(offer.showUpdateWindow());
    button("remind")->click();
    EXPECT_EQ(stored(kQV225remindDateKey), Value(platform::Date{7e8}));
    // One second short of three hours is still too early; at exactly 10800 s the offer returns.
    session.runtime().setAbsoluteTime(7e8 + 10799);
    EXPECT_FALSE(offer.showUpdateWindow());
    session.runtime().setAbsoluteTime(7e8 + 10800);
    ASSERT_TRUE(offer.showUpdateWindow());

    // Downloading settles the matter, so both the skip and the reminder are removed and cannot
    // hold back a later version.
    button("download")->click();
    EXPECT_FALSE(stored(kQV225skippedVersionKey));
    EXPECT_FALSE(stored(kQV225remindDateKey));
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(showAlls, 1);
    EXPECT_FALSE(attachedSheet(&window)) << "closed before the host leaves the pane";
}

TEST_F(UpdateOffer, APrereleaseIsOfferedOnlyToAPrerelease) {
    publish({"Quorvel5.3b1.dmg"});
    offer.awakeFromNib();
    // The one published file is a beta and the installed version is final, so no candidate remains
    // and the result is 0.
    EXPECT_EQ(offer.hostVersion, 0);
    EXPECT_FALSE(offer.showUpdateWindow());
    // Both versions are set by hand, without loading again, so this part tests the decision and
    // not the choice from the list.
    offer.curVersion = packed("5.2b1");
    offer.hostVersion = packed("5.3b1");
    EXPECT_TRUE(offer.showUpdateWindow());
}

}  // namespace
