/*
 * Opens a simulated session and then works from two sides: the test scripts and inspects the
 * simulator through session.system(), while the calls under test go through the global platform
 * accessors. Both sides reach the same state, so a script set on one shows in the answers of the
 * other. The session has to exist before the first platform call and stay alive until the last
 * check.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/system/alerts.h"
#include "platform/system/process.h"
#include "platform/workspace/workspace.h"
#include "sim/session.h"
#include "sim/system.h"

namespace {

TEST(SimWorkspace, TerminateFollowsTheApplicationsBehaviour) {
    sim::Session session;
    auto& ws = session.system().workspace();
    pid_t quick = ws.launch("com.example.quick", "Quick");
    pid_t stubborn = ws.launch("com.example.stubborn", "Stubborn");
    pid_t refuses = ws.launch("com.example.refuses", "Refuses");
    // The process accepts each request but quits only on the third, so acceptance does not mean
    // that it has gone.
    ws.setTerminateBehaviour(stubborn, true, 3);
    ws.setTerminateBehaviour(refuses, false, 0);
    ws.setFrontmost(quick);

    platform::Workspace& w = platform::workspace();
    EXPECT_TRUE(w.terminate(quick));
    EXPECT_FALSE(w.frontmostApplication()) << "the frontmost application quit";
    // The earlier request removed the process at once, and its old pid now gets a refusal.
    EXPECT_FALSE(w.terminate(quick)) << "a process that is gone cannot accept";

    EXPECT_TRUE(w.terminate(stubborn));
    EXPECT_TRUE(w.terminate(stubborn));
    EXPECT_EQ(w.runningApplicationsWithBundleIdentifier("com.example.stubborn").size(), 1u);
    EXPECT_TRUE(w.terminate(stubborn));
    EXPECT_TRUE(w.runningApplicationsWithBundleIdentifier("com.example.stubborn").empty());
    EXPECT_EQ(ws.terminateRequests(stubborn), 3);

    EXPECT_FALSE(w.terminate(refuses));
    // A refused request is counted too, and the application stays in the list.
    EXPECT_EQ(ws.terminateRequests(refuses), 1);
    ASSERT_EQ(w.runningApplications().size(), 1u);
    EXPECT_EQ(w.runningApplications()[0].pid, refuses);
}

TEST(SimWorkspace, KeepsLaunchOrder) {
    sim::Session session;
    auto& ws = session.system().workspace();
    pid_t a = ws.launch("com.example.same", "First");
    pid_t b = ws.launch("com.example.other", "Other");
    pid_t c = ws.launch("com.example.same", "Second");
    auto same = platform::workspace().runningApplicationsWithBundleIdentifier("com.example.same");
    // Two processes may share a bundle identifier. Both are returned, in launch order, with the
    // other application between them left out.
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0].pid, a);
    EXPECT_EQ(same[1].pid, c);
    ws.setFrontmost(b);
    EXPECT_EQ(platform::workspace().frontmostApplication()->localizedName, "Other");
}

TEST(SimAlerts, SheetsWaitForTheTestAndModalAlertsAnswerTheScript) {
    sim::Session session;
    auto& alerts = session.system().alerts();
    // Scripts one answer only: the first modal alert takes it, and the second falls back to button
    // 0.
    alerts.answerNext(1);
    platform::Alert question{platform::AlertStyle::Informational, "Replace?", "", {"OK", "Cancel"}};
    EXPECT_EQ(platform::alerts().runModal(question), 1);
    EXPECT_EQ(platform::alerts().runModal(question), 0) << "without a script the default button";

    int answered = -1;
    platform::alerts().runSheet(question, [&](platform::AlertButton b) { answered = b; });
    // Starts as true so that the false expected below proves the callback ran.
    bool recovered = true;
    platform::alerts().presentErrorSheet(platform::Error{"d", 1, "Failed", "Try again", nullptr, {}},
                                         [&](bool r) { recovered = r; });
    // The two modal alerts were answered at once, so only the sheets are open, and neither
    // callback has run yet.
    EXPECT_EQ(alerts.openSheets(), 2u);
    EXPECT_EQ(answered, -1);
    // Sheets end in the order they were opened: this answers the question, and the next call ends
    // the error sheet with its default, no recovery. A third call finds none open and returns
    // false.
    EXPECT_TRUE(alerts.endSheet(1));
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(alerts.endSheet());
    EXPECT_FALSE(recovered);
    EXPECT_FALSE(alerts.endSheet());

    auto shown = alerts.shown();
    // The record keeps ended alerts as well, two modal ones and two sheets, so the error sheet is
    // at index 3.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[3].kind, sim::Alerts::Kind::ErrorSheet);
    EXPECT_EQ(shown[3].alert.message, "Failed");
    EXPECT_EQ(shown[3].alert.informativeText, "Try again");
}

TEST(SimProcess, ExitThrowsTheStatus) {
    sim::Session session;
    // This only counts the request and returns; exit is what leaves by an exception, carrying the
    // status.
    platform::process().requestTerminate();
    try {
        platform::process().exit(3);
        FAIL() << "exit returned";
    } catch (const sim::ProcessEnded& e) {
        EXPECT_EQ(e.status, 3);
    }
    EXPECT_EQ(session.system().process().terminateRequests(), 1);
    EXPECT_EQ(session.system().process().exitStatus(), 3);
}

}  // namespace
