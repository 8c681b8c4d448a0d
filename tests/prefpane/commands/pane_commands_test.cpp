// The real pane with its view: selecting it starts the agent, its edits reach
// the agent, the pointer over the device picture makes every button behave
// as itself, and leaving sends what is pending and tells the agent that no
// application is being edited.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/defaults.h"
#include "prefpane/pane/agent_commands.h"
#include "prefpane/pane/agent_control.h"
#include "prefpane/pane/pane.h"
#include "prefpane/qt_application.h"
#include "prefpane/real_pane_fixture.h"
#include "services/command_channel.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"
#include "settings/snapping.h"
#include "settings/user_info.h"
#include "sim/local_distributed.h"
#include "sim/programs.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace {

using platform::Value;

class PaneCommands : public qvtest::RealPaneTest {
protected:
    void SetUp() override {
        RealPaneTest::SetUp();
        if (HasFatalFailure()) return;
        picture = new QWidget(view.get());
        pane->mouseImageView = picture;
    }

    // The commands posted since the last call, each as its name and its
    // application matching key ("-" without one).
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& p : session.runtime().distributed().posts()) {
            const std::string* command = platform::stringAt(p.userInfo, kVT824commandKey);
            if (!command) continue;
            const std::string* key = platform::stringAt(p.userInfo, kVT824applicationMatchingKeyKey);
            out.push_back(*command + (*command == kVT824changeSettingApplicationCmd ? ":" + (key ? *key : "-") : ""));
        }
        session.runtime().distributed().clearRecords();
        return out;
    }

    qvtest::TempHome home;
    QWidget* picture = nullptr;
};

TEST_F(PaneCommands, SelectedItStartsTheAgentAndItsEditsReachIt) {
    pane->willSelect();
    pane->didSelect();
    ASSERT_EQ(session.programs().launches().size(), 1u);
    EXPECT_EQ(session.programs().launches()[0].bundle, bundle->resourcesFolder() / kAgentControlBundleName);
    sent();

    VT803AppClass* snapping = VT803snapping::fetchDefSnappingApp(pane->managedObjectContext.get());
    ASSERT_TRUE(snapping);
    snapping->setValue("snapping", VT803snapping::kDock);
    pane->managedObjectContext->processPendingChanges();
    session.runtime().advance(kAgentCommandsDelay);
    EXPECT_EQ(sent(), std::vector<std::string>{kVT824autoCursorSnappingCmd});

    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QCoreApplication::sendEvent(picture, &enter);
    QCoreApplication::sendEvent(picture, &leave);
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          std::string(kVT824changeSettingApplicationCmd) + ":" + kAgentCommandsSystemApplication,
                          std::string(kVT824changeSettingApplicationCmd) + ":-"}));

    // Left right after an edit: the agent hears of it on the way out.
    snapping->setValue("snapping", VT803snapping::kCloseButton);
    pane->managedObjectContext->processPendingChanges();
    ASSERT_TRUE(pane->shouldUnselect());
    pane->willUnselect();
    EXPECT_EQ(sent(), (std::vector<std::string>{kVT824autoCursorSnappingCmd,
                                                std::string(kVT824changeSettingApplicationCmd) + ":-"}));
    session.runtime().advance(1.0);
    EXPECT_TRUE(sent().empty());

    // Selected again while the agent it started runs: the agent stays.
    session.programs().setLaunchDate(session.programs().launches()[0].pid, 1e12);
    pane->willSelect();
    EXPECT_EQ(session.programs().launches().size(), 1u);
    pane->willUnselect();
}

}  // namespace
