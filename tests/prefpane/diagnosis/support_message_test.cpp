// The support message and the address that opens it in the mail program.

#include <gtest/gtest.h>

#include <optional>

#include "platform/foundation/bundle.h"
#include "platform/foundation/defaults.h"
#include "prefpane/pane/pane.h"
#include "prefpane/pane/support_message.h"
#include "services/command_channel.h"
#include "sim/session.h"
#include "sim/system.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace {

// The expected text is written out whole, so the order of the lines, their separators and the
// closing blank line are all fixed here. The device name carries %, & and # to show that it
// reaches the message unchanged: it is neither read as a format nor escaped at this stage.
TEST(SupportMessage, HoldsTheDeviceMachineConflictsAndDiagnosisOnOneLineEach) {
    SupportFacts f;
    f.deviceName = "Mouse %s & #1";
    f.buttonCount = 7;
    f.hScrollOp = "Tilt";
    f.deviceInfo = "VID:0x46D, PID:0xC52B, MID:0x0, USB, DevVer:0x1203, BtnCnt:5, DevCnt:2";
    f.modelName = "MacBook Pro";
    f.systemVersion = "Version 10.15.7";
    // Gives the "(H)" after the version. The next test leaves it unset and gets "(L)".
    f.paneInHome = true;
    f.karabinerRuns = true;
    f.karabinerDriver = "/Library/Extensions/org.pqrs.driver.Karabiner.kext";
    // Each tap holds a path, an identifier and a version. The two taps leave out a different
    // optional part, and each gap prints as "---" so that the position in the brackets still tells
    // which part it is. Numbering starts at 1.
    f.conflictingTaps = {{"/Applications/Mover.app", "com.example.mover", std::nullopt},
                         {"/usr/local/bin/tapper", std::nullopt, "2.0"}};
    // Each line break turns into one space, so "first\n\nsecond\n" becomes "first  second " with
    // two spaces inside and one at the end.
    f.diagnosis = "first\n\nsecond\n";

    EXPECT_EQ(supportMessage(f),
              "Mouse: Mouse %s & #1\n(ON, Button Count:7, Horizontal Scrolling:Tilt)\n"
              "(VID:0x46D, PID:0xC52B, MID:0x0, USB, DevVer:0x1203, BtnCnt:5, DevCnt:2)\n"
              "Mac: MacBook Pro\nmacOS: Version 10.15.7\nQuorvel: 5.2.1 (H)"
              "\norg.pqrs.driver.Karabiner.kext: YES\nKarabiner-Elements: YES"
              "\nEventTap:\n1) /Applications/Mover.app (com.example.mover, ---)\n2) /usr/local/bin/tapper (---, 2.0)"
              "\nCaution: first  second "
              "\n\n");
}

// Everything but actionsDisabled keeps its default, so the optional lines have nothing to report
// and must vanish with their labels.
TEST(SupportMessage, LeavesOutWhatWasNotFound) {
    SupportFacts f;
    f.actionsDisabled = true;
    const std::string text = supportMessage(f);
    EXPECT_NE(text.find("(OFF, Button Count:0"), std::string::npos);
    // The version line is followed directly by the closing blank line, which leaves no room for an
    // empty driver, tap or caution line between them.
    EXPECT_TRUE(text.ends_with("Quorvel: 5.2.1 (L)\n\n")) << text;
    for (const char* absent : {"Caution", "EventTap", "YES", "Microsoft Driver"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
}

// A bare & or # in the body would end it early when the mail program reads the address, so both
// are escaped, as are =, / and ?. The subject gains a trailing %20 that the caller did not pass,
// while the address itself stays as given.
TEST(SupportMessage, MailAddressEscapesSubjectAndBody) {
    EXPECT_EQ(supportMailURL("support@example.org", "[Quorvel 5]", "a&b=c #1/2?\n"),
              "mailto:support@example.org?subject=%5BQuorvel%205%5D%20&body=a%26b%3Dc%20%231%2F2%3F%0A");
}

TEST(SupportMessage, InsideTheHomeFolderComparesWholeComponents) {
    qvtest::TempDir dir("support");
    const std::filesystem::path home = dir.path() / "home";
    EXPECT_TRUE(isInsideFolder(home / ".local/share/PreferencePanes/Quorvel.prefPane", home));
    // The ".." is resolved first: home/a/../b is home/b, still inside.
    EXPECT_TRUE(isInsideFolder(home / "a/../b", home));
    // "home2" begins with the same letters as "home" but is another component, so a plain text
    // prefix test would get this wrong.
    EXPECT_FALSE(isInsideFolder(dir.path() / "home2/Quorvel.prefPane", home));
    // The path starts with the home folder as text, yet ".." leads out of it.
    EXPECT_FALSE(isInsideFolder(home / "../Quorvel.prefPane", home));
}

}  // namespace

namespace {

// Member order matters: dir must exist before local, which points the local domain at it, and both
// the home and the domain are in place before the session and any pane start.
class ContactSupport : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = qvtest::makeModelBundle(dir.path(), true, kPaneBundleIdentifier);
        ASSERT_TRUE(bundle);
    }
    qvtest::TempHome home;
    qvtest::TempDir dir{"support"};
    qvtest::ScopedEnv local{"QV_LOCAL_DOMAIN", dir.path().c_str()};
    sim::Session session;
    std::optional<platform::Bundle> bundle;
};

TEST_F(ContactSupport, CreateAnEmailOpensTheMessageAddressedToSupport) {
    vantorel_Quorvel_prefpane pane(&*bundle);
    pane.contactSupport();
    auto shown = session.system().alerts().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].alert.message, std::string("Send-To: ") + kSupportAddress);
    const std::string body = shown[0].alert.informativeText;
    EXPECT_NE(body.find("\nCaution: Configurable mouse is not found."), std::string::npos) << body;

    // Nothing is opened until the sheet ends, and button 0 is the one that opens the mail address.
    ASSERT_TRUE(session.system().alerts().endSheet(0));
    auto opened = session.system().workspace().opened();
    ASSERT_EQ(opened.size(), 1u);
    // The address must carry exactly the text the user saw in the alert.
    EXPECT_EQ(opened[0].absoluteString(), supportMailURL(kSupportAddress, kSupportSubject, body));

    // Button 1 closes the sheet without opening anything, so the count stays at 1.
    pane.contactSupport();
    ASSERT_TRUE(session.system().alerts().endSheet(1));
    EXPECT_EQ(session.system().workspace().opened().size(), 1u);

    // The address is a setting.
    ASSERT_TRUE(
        platform::defaults::set(kSupportAddressKey, platform::Value("help@example.org"), kQV724agentBundleIdentifier));
    // The same pane picks up the new address, so the setting has to be read at each call and not
    // kept from the first one.
    pane.contactSupport();
    EXPECT_EQ(session.system().alerts().shown().back().alert.message, "Send-To: help@example.org");
    ASSERT_TRUE(session.system().alerts().endSheet(0));
    EXPECT_TRUE(session.system().workspace().opened().back().absoluteString().starts_with("mailto:help@example.org?"));
}

}  // namespace
