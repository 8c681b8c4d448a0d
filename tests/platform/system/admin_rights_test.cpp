/*
 * Checks how a tool is run with administrator rights through polkit's command line programs, and
 * how the simulated counterpart behaves. The real implementation is pointed at small shell scripts
 * that record their arguments and end with a chosen status, so no password is asked for and
 * nothing privileged runs. The order is the same throughout: create an authorization, obtain the
 * right on it, then execute. Each step reports a status, with 0 for success.
 */
#include "platform/system/admin_rights.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim/admin_rights.h"
#include "sim/session.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(AdminRights, PkexecRunsTheToolDirectlyWithExactlyItsArguments) {
    // The path with a space and a semicolon must stay one argument. No shell comes between, so
    // nothing in it is split or run as a command.
    EXPECT_EQ(platform::pkexecArguments("/usr/bin/pkexec", "/bin/rm", {"-rf", "/opt/a b;rm -rf /"}),
              (Args{"/usr/bin/pkexec", "/bin/rm", "-rf", "/opt/a b;rm -rf /"}));
    EXPECT_EQ(platform::pkexecArguments("/usr/bin/pkexec", "/bin/true", {}), (Args{"/usr/bin/pkexec", "/bin/true"}));
    // The process is named by its number, start time and user, joined by commas into one argument:
    // 4242, 987654 and 1000 become "4242,987654,1000".
    EXPECT_EQ(platform::pkcheckArguments("/usr/bin/pkcheck", 4242, 987654, 1000),
              (Args{"/usr/bin/pkcheck", "--action-id", "org.freedesktop.policykit.exec", "--process",
                    "4242,987654,1000", "--allow-user-interaction"}));
}

// Stand-ins for polkit's two tools: each writes the arguments it was given,
// one a line, beside itself and ends with the status the test chose.
class PolkitStandIns : public ::testing::Test {
protected:
    void write(const fs::path& tool, int exitStatus) {
        // The shell's printf repeats its format for each argument, which gives one line apiece,
        // and the quoted "$@" keeps an argument with spaces whole. "$0" is the path of the script,
        // so the record lands beside it as pkexec.args or pkcheck.args.
        qvtest::writeFile(tool,
                          "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexit " + std::to_string(exitStatus) + "\n");
        ::chmod(tool.c_str(), 0755);
    }
    // Splits the record at its newlines, so an empty argument comes back as an empty string. An
    // argument that itself held a newline would come back as two.
    Args argsOf(const fs::path& tool) {
        Args out;
        std::string text = qvtest::readFile(tool.string() + ".args"), line;
        for (char c : text) {
            if (c == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return out;
    }
    // A fresh authorization holding the right (both tools answering 0).
    std::unique_ptr<platform::Authorization> granted(platform::AdminRights& rights) {
        // The scripts must exist first, because create() fails when pkexec is missing. Tests that
        // want another status write the script again afterwards.
        write(pkexec, 0);
        write(pkcheck, 0);
        std::unique_ptr<platform::Authorization> auth;
        EXPECT_EQ(rights.create(auth), 0);
        EXPECT_EQ(rights.copyAdminRight(*auth), 0);
        return auth;
    }

    // The directory has to be declared before the two paths, which are made from it while the
    // fixture is constructed.
    qvtest::TempDir dir{"polkit"};
    fs::path pkexec = dir.path() / "pkexec";
    fs::path pkcheck = dir.path() / "pkcheck";
};

TEST_F(PolkitStandIns, TheCheckAsksForThisProcessAndMapsItsAnswers) {
    write(pkexec, 0);
    auto rights = platform::makePkexecAdminRights(pkexec, pkcheck);
    const struct {
        int exitStatus;
        int status;
    } cases[] = {
        {0, 0},
        {1, platform::kErrAuthorizationDenied},
        {2, platform::kErrAuthorizationInteractionNotAllowed},
        {3, platform::kErrAuthorizationCanceled},
        {127, platform::kErrAuthorizationInternal},
    };
    for (const auto& c : cases) {
        write(pkcheck, c.exitStatus);
        // A new authorization for each case, so that the right granted in the first one cannot
        // answer for the later ones.
        std::unique_ptr<platform::Authorization> auth;
        ASSERT_EQ(rights->create(auth), 0);
        EXPECT_EQ(rights->copyAdminRight(*auth), c.status) << c.exitStatus;
    }
    // The record is from the last case. It leaves out the program's own path, so the five entries
    // are the action option and its value, the process option and its value, and the interaction
    // flag.
    const Args args = argsOf(pkcheck);
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[1], "org.freedesktop.policykit.exec");
    EXPECT_EQ(args[3].rfind(std::to_string(::getpid()) + ",", 0), 0u) << args[3];
    EXPECT_EQ(args[3].substr(args[3].rfind(',') + 1), std::to_string(::getuid()));
    // A start time that could not be read would show up as 0 in the middle field.
    EXPECT_NE(args[3], std::to_string(::getpid()) + ",0," + std::to_string(::getuid())) << "start time read";
}

TEST_F(PolkitStandIns, TheToolRunsThroughPkexecAndItsEndIsMapped) {
    auto rights = platform::makePkexecAdminRights(pkexec, pkcheck);
    // One grant serves all the runs below; just the script's exit status changes between them.
    auto auth = granted(*rights);
    const struct {
        int exitStatus;
        int status;
    } cases[] = {
        {0, 0},
        {126, platform::kErrAuthorizationCanceled},
        {127, platform::kErrAuthorizationDenied},
        {1, 1},  // the tool's own failure is seen, not taken for success
    };
    for (const auto& c : cases) {
        write(pkexec, c.exitStatus);
        EXPECT_EQ(rights->execute(*auth, "/bin/rm", {"-rf", "/opt/x y"}), c.status) << c.exitStatus;
        // The recorded arguments start with the tool, since pkexec's own path is not among them,
        // and "/opt/x y" arrives as a single entry.
        EXPECT_EQ(argsOf(pkexec), (Args{"/bin/rm", "-rf", "/opt/x y"}));
    }
}

TEST_F(PolkitStandIns, RefusesWithoutAskingWhenNothingCanBeRun) {
    auto rights = platform::makePkexecAdminRights(pkexec, pkcheck);
    auto auth = granted(*rights);
    // Clears any earlier record, so that a file found below could come only from the refused
    // calls. Removing a file that does not exist is no error here.
    fs::remove(pkexec.string() + ".args");
    EXPECT_EQ(rights->execute(*auth, "rm", {"-rf", "x"}), platform::kErrAuthorizationToolExecuteFailure);
    EXPECT_EQ(rights->execute(*auth, "", {}), platform::kErrAuthorizationToolExecuteFailure);
    EXPECT_FALSE(fs::exists(pkexec.string() + ".args")) << "a relative tool is never handed to pkexec";

    // Created but never asked for the right, so execute() must deny it even though pkexec is
    // present and would answer 0.
    std::unique_ptr<platform::Authorization> ungranted;
    ASSERT_EQ(rights->create(ungranted), 0);
    EXPECT_EQ(rights->execute(*ungranted, "/bin/true", {}), platform::kErrAuthorizationDenied);

    auto missing = platform::makePkexecAdminRights(dir.path() / "none", pkcheck);
    std::unique_ptr<platform::Authorization> none;
    EXPECT_EQ(missing->create(none), platform::kErrAuthorizationInternal);
    EXPECT_FALSE(none);
}

TEST(SimAdminRights, AnswersAsScriptedAndRecordsEveryRun) {
    // The session comes first: while it lives, platform::adminRights() answers from the simulation
    // that the test scripts through sim.
    sim::Session session;
    sim::AdminRights& sim = session.adminRights();
    platform::AdminRights& rights = platform::adminRights();
    {
        // The inner scope ends the authorization's life, which is what brings the live count back
        // to 0 below.
        std::unique_ptr<platform::Authorization> auth;
        ASSERT_EQ(rights.create(auth), 0);
        EXPECT_EQ(sim.liveAuthorizations(), 1);
        // The scripted answer serves one request. The second request, with nothing scripted, is
        // granted.
        sim.answerNextRequest(platform::kErrAuthorizationCanceled);
        EXPECT_EQ(rights.copyAdminRight(*auth), platform::kErrAuthorizationCanceled);
        EXPECT_EQ(rights.execute(*auth, "/bin/rm", {"-rf", "/x"}), platform::kErrAuthorizationDenied);
        EXPECT_EQ(rights.copyAdminRight(*auth), 0);
        sim.answerNextRun(1);
        EXPECT_EQ(rights.execute(*auth, "/bin/rm", {"-rf", "/x"}), 1);
        EXPECT_EQ(rights.execute(*auth, "/bin/rm", {"-rf", "/y"}), 0);
    }
    EXPECT_EQ(sim.liveAuthorizations(), 0);
    // Both requests count, the canceled one included, but the run denied for lack of the right is
    // not recorded: three calls to execute() leave two runs. The one that ended with 1 is among
    // them, because it did start.
    EXPECT_EQ(sim.requests(), 2);
    EXPECT_EQ(sim.runs(), (std::vector<sim::AdminRights::Run>{{"/bin/rm", {"-rf", "/x"}}, {"/bin/rm", {"-rf", "/y"}}}));

    sim.setCreateStatus(platform::kErrAuthorizationInternal);
    std::unique_ptr<platform::Authorization> auth;
    EXPECT_EQ(rights.create(auth), platform::kErrAuthorizationInternal);
    EXPECT_FALSE(auth);
}

}  // namespace
