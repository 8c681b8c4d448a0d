/*
 * Checks how an administrator authorization is obtained and how a tool is run with it, against
 * simulated rights that record each request and run. A test sets the status the simulation should
 * answer, makes the calls, and compares the returned code, the recorded runs and the error entries
 * left behind. Those entries sit in a buffer shared by the calls and emptied by reading, so it is
 * drained before each test and again by each look at it.
 */
#include "services/authorization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/errors.h"
#include "sim/admin_rights.h"
#include "sim/session.h"

namespace {

using PrivilegedRun = sim::AdminRights::Run;

class Authorization : public ::testing::Test {
protected:
    void SetUp() override { VT810takeErrorBuf(); }
    // The non-empty entries the calls pushed, newest first.
    std::vector<std::string> pushed() {
        // Takes the entries out of the buffer, so a second call sees just what was pushed since
        // the first.
        std::vector<std::string> out;
        for (auto& e : VT810takeErrorBuf())
            if (!e.empty()) out.push_back(e);
        return out;
    }

    sim::Session session;
    // Bound to a part of session, so it has to be declared after it.
    sim::AdminRights& rights = session.adminRights();
};

TEST_F(Authorization, GrantedRightRunsTheToolWithTheArgumentsUpToTheFirstMissingOne) {
    std::unique_ptr<platform::Authorization> auth;
    ASSERT_EQ(VT818createAuthorization(&auth), 0);
    ASSERT_TRUE(auth);
    // The null pointer ends the arguments: "never" behind it must not reach the tool.
    EXPECT_EQ(VT818plivilegeCommand(auth.get(), "/bin/rm", "-rf", "/opt/Quorvel.prefPane", nullptr, "never"), 0);
    EXPECT_EQ(VT818plivilegeCommand(auth.get(), "/bin/tool", "a", "b", "c"), 0);
    EXPECT_EQ(rights.runs(), (std::vector<PrivilegedRun>{{"/bin/rm", {"-rf", "/opt/Quorvel.prefPane"}},
                                                         {"/bin/tool", {"a", "b", "c"}}}));
    // One granted request serves both runs; the user is not asked again for the second tool.
    EXPECT_EQ(rights.requests(), 1);
    EXPECT_TRUE(pushed().empty());
    auth.reset();
    EXPECT_EQ(rights.liveAuthorizations(), 0);
}

TEST_F(Authorization, RefusedRightAnswersTheSystemsStatusAndFreesTheAuthorization) {
    const struct {
        int status;
        std::vector<std::string> pushed;
    } cases[] = {
        // The user's own answers: nothing left behind for a later alert.
        {platform::kErrAuthorizationCanceled, {}},
        {platform::kErrAuthorizationDenied, {}},
        {platform::kErrAuthorizationInteractionNotAllowed, {"818.0042"}},
    };
    for (const auto& c : cases) {
        // Holds for a single request, so each case sets its own answer.
        rights.answerNextRequest(c.status);
        std::unique_ptr<platform::Authorization> auth;
        EXPECT_EQ(VT818createAuthorization(&auth), c.status);
        EXPECT_FALSE(auth);
        EXPECT_EQ(rights.liveAuthorizations(), 0);
        EXPECT_EQ(pushed(), c.pushed) << c.status;
    }
    EXPECT_TRUE(rights.runs().empty());
}

TEST_F(Authorization, FailuresAnswerTheModulesCodes) {
    // Without a place for the result the call fails before anything is asked of the user.
    EXPECT_EQ(VT818createAuthorization(nullptr), 8180020);
    EXPECT_EQ(rights.requests(), 0);

    rights.setCreateStatus(platform::kErrAuthorizationInternal);
    std::unique_ptr<platform::Authorization> none;
    EXPECT_EQ(VT818createAuthorization(&none), 8180026);
    EXPECT_EQ(pushed(), (std::vector<std::string>{"-60008"}));
    EXPECT_EQ(rights.requests(), 0);
    // This status stays until it is changed, unlike the answers for the next request or run, so it
    // is reset before an authorization is created.
    rights.setCreateStatus(0);

    std::unique_ptr<platform::Authorization> auth;
    ASSERT_EQ(VT818createAuthorization(&auth), 0);
    EXPECT_EQ(VT818plivilegeCommand(auth.get(), nullptr, "-rf"), 8180055);
    EXPECT_EQ(VT818plivilegeCommand(nullptr, "/bin/rm", "-rf"), 8180055);
    EXPECT_TRUE(rights.runs().empty()) << "nothing is asked without a tool or an authorization";

    // A tool that ran and failed is a failure, not a success.
    rights.answerNextRun(1);
    // The caller gets the module's code, and the tool's own status 1 goes into the error buffer.
    EXPECT_EQ(VT818plivilegeCommand(auth.get(), "/bin/rm", "-rf", "/x"), 8180063);
    EXPECT_EQ(pushed(), (std::vector<std::string>{"1"}));
    rights.answerNextRun(platform::kErrAuthorizationCanceled);
    EXPECT_EQ(VT818plivilegeCommand(auth.get(), "/bin/rm", "-rf", "/x"), 8180063);
    // A cancel while running the tool does leave an entry, whereas a cancel while asking for the
    // right leaves none.
    EXPECT_EQ(pushed(), (std::vector<std::string>{"-60006"}));
}

}  // namespace
