#pragma once
// The real pane with its main view, on a simulated session, in a home of the
// test's own (the pane's store lives there) and a temporary folder holding
// the pane's bundle. Shake-to-locate is off, so that showing
// the pane asks for no Accessibility grant in the middle of a test. The pane
// leaves its bundle with the entity classes; the bundle ends with the test,
// so the tear-down takes it back from them.

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <optional>

#include "platform/foundation/bundle.h"
#include "platform/foundation/defaults.h"
#include "prefpane/pane/pane.h"
#include "prefpane/qt_application.h"
#include "services/errors.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"
#include "settings/user_info.h"
#include "sim/session.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace qvtest {

class RealPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApplication();
        VT810takeErrorBuf();
        bundle = makeModelBundle(dir.path(), true, kPaneBundleIdentifier);
        ASSERT_TRUE(bundle);
        platform::defaults::set("CGDisableCursorLocationMagnification", true, platform::kAnyApplication);
        pane = std::make_unique<vantorel_Quorvel_prefpane>(&*bundle);
        view.reset(pane->loadMainView());
    }
    void TearDown() override {
        pane.reset();
        view.reset();
        VT802DeviceClass::initClassVariablesWithController(nullptr);
        VT803AppClass::initClassVariablesWithController(nullptr);
        VT804ActionClass::initClassVariablesWithController(nullptr);
        VT805CursorSpeedClass::initClassVariablesWithController(nullptr);
        VT809UserInfoClass::initClassVariablesWithController(nullptr);
    }

    TempHome home;
    TempDir dir{"pane"};
    sim::Session session;
    std::optional<platform::Bundle> bundle;
    std::unique_ptr<vantorel_Quorvel_prefpane> pane;
    std::unique_ptr<QWidget> view;
};

}  // namespace qvtest
