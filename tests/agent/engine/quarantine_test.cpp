/*
 * Asks the engine to take the quarantine attribute off an application bundle with administrator
 * rights, then reads back what the simulated system recorded: the alert shown, the requests for
 * rights, the commands run and the authorizations still alive. The bundle is a real directory
 * inside the fixture's temporary directory, made before each test.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "agent/engine/engine_fixture.h"
#include "platform/system/admin_rights.h"
#include "sim/admin_rights.h"
#include "sim/system.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using PrivilegedRun = sim::AdminRights::Run;

class Quarantine : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        fs::create_directories(agentBundle);
    }
    fs::path agentBundle = dir.path() / "Quorvel Manager.app";
};

TEST_F(Quarantine, TheAdministratorClearsItWithTheToolAndNoShell) {
    controller->removeQuarantineWithRights(agentBundle);
    const auto shown = session.system().alerts().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].alert.message,
              "The following command is going to be executed to prevent showing “downloaded from the Internet” "
              "warning.");
    EXPECT_EQ(shown[0].alert.informativeText,
              "/usr/bin/setfattr -x user.com.apple.quarantine -- " + agentBundle.string());
    // The path is an argument of its own, so the space in the bundle's name needs no quoting, and
    // after "--" it cannot be read as an option.
    EXPECT_EQ(session.adminRights().runs(),
              (std::vector<PrivilegedRun>{
                  {"/usr/bin/setfattr", {"-x", "user.com.apple.quarantine", "--", agentBundle.string()}}}));
    EXPECT_EQ(session.adminRights().liveAuthorizations(), 0);
}

TEST_F(Quarantine, ARefusalOrALinkInPlaceOfTheBundleRunsNothing) {
    session.adminRights().answerNextRequest(platform::kErrAuthorizationCanceled);
    controller->removeQuarantineWithRights(agentBundle);
    EXPECT_EQ(session.adminRights().requests(), 1);

    const fs::path link = dir.path() / "Linked.app";
    fs::create_directory_symlink(agentBundle, link);
    controller->removeQuarantineWithRights(link);
    // The link is turned down after the rights were requested: the count rises to 2 while the list
    // of runs stays empty.
    EXPECT_EQ(session.adminRights().requests(), 2);
    EXPECT_TRUE(session.adminRights().runs().empty());
    EXPECT_EQ(session.adminRights().liveAuthorizations(), 0);
}

}  // namespace
}  // namespace qvtest
