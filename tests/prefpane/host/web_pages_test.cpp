// The web pages open the address their key localizes to, with the maker's
// addresses taken from the settings when they are set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/defaults.h"
#include "prefpane/host/web_pages.h"
#include "services/command_channel.h"
#include "sim/session.h"
#include "sim/system.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace {

class WebPagesTest : public ::testing::Test {
protected:
    // The main bundle is shared by the whole process. Without this reset a later test would look
    // up its texts in a bundle from a deleted directory.
    void TearDown() override { platform::setMainBundle(std::nullopt); }

    std::vector<std::string> opened() {
        std::vector<std::string> out;
        for (const platform::Url& url : session.system().workspace().opened()) out.push_back(url.absoluteString());
        return out;
    }

    // Declared before the session so that the settings these tests write land in a temporary home
    // that already exists when the session is built.
    qvtest::TempHome home;
    qvtest::TempDir dir;
    sim::Session session;
};

TEST_F(WebPagesTest, AddressesComeFromTheSettingsOrTheMakersOwn) {
    EXPECT_EQ(downloadPageAddress(), "https://www.vantorel.com/en/quorvel/download.html");
    EXPECT_EQ(makerHomePageAddress(), "https://www.vantorel.com/");
    ASSERT_TRUE(
        platform::defaults::set(kWebSiteBaseKey, std::string("http://mirror.test/"), kQV724agentBundleIdentifier));
    ASSERT_TRUE(platform::defaults::set(kWebHomePageKey, std::string(""), kQV724agentBundleIdentifier));
    // Only the base in front is replaced; the path to the page stays the same.
    EXPECT_EQ(downloadPageAddress(), "http://mirror.test/en/quorvel/download.html");
    EXPECT_EQ(makerHomePageAddress(), "https://www.vantorel.com/");
}

TEST_F(WebPagesTest, EachPageOpensItsLocalizedAddress) {
    platform::Dictionary strings;
    // The untranslated address is itself the key. The home page gets no entry, so it opens under
    // its key unchanged.
    strings[downloadPageAddress()] = std::string("https://www.vantorel.com/de/quorvel/download.html");
    platform::setMainBundle(qvtest::writeBundle(dir.path() / "Pane.bundle", {}, {{"en", {{"Localizable", strings}}}}));
    jumpToDLPage();
    jumpToHP();
    // Text that makes no usable address opens nothing, so the list below holds just the two pages
    // before it.
    showWebSite("not an address");
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://www.vantorel.com/de/quorvel/download.html",
                                                  "https://www.vantorel.com/"}));
}

}  // namespace
