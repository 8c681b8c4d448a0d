#pragma once
// The agent's controller on a simulated session, with a store folder in a
// temporary home and helpers that give a device object a hand-made action
// list.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "agent/device/mouse.h"
#include "agent/engine/app_controller.h"
#include "platform/platform.h"
#include "services/errors.h"
#include "settings/action.h"
#include "sim/catalogue.h"
#include "sim/devices.h"
#include "sim/event_stream.h"
#include "sim/pointer_input.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/system.h"
#include "sim/window_server.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace qvtest {

constexpr uint64_t bit(int n) { return uint64_t{1} << n; }
// A button of a pointer report.
constexpr uint32_t btn(int n) { return uint32_t{1} << n; }

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        VT810takeErrorBuf();
        bundle = makeModelBundle(dir.path());
        ASSERT_TRUE(bundle);
        controller = std::make_unique<AppControllerClass>(&*bundle);
    }
    void TearDown() override {
        if (controller) controller->stop();
        controller.reset();
        MouseClass::shutdownSetupQueue();
    }

    // Start-up and the loop's first pass.
    void startAgent() {
        controller->start();
        runPending();
    }

    const std::vector<std::shared_ptr<MouseClass>>& devices() { return controller->ioResourceList()->completeList(); }
    MouseClass& onlyDevice() {
        EXPECT_EQ(devices().size(), 1u);
        return *devices().front();
    }

    // The device's current application performs exactly these actions.
    // The device's table keeps the buffer, as it keeps those it builds.
    void giveActions(MouseClass& mouse, std::initializer_list<VT804ActionPtr> actions) {
        MouseAppDataRef buffer = MouseClass::appDataObjWithActionList(VT804ActionList(actions));
        ASSERT_TRUE(buffer);
        for (auto& entry : mouse.appDataList)
            if (entry.second == mouse.appDataObj) entry.second = buffer;
        mouse.appDataObj = buffer;
        mouse.chordingButton = mouse.appDataObj->chordingButton();
        mouse.chordingButtonLength = mouse.appDataObj->chordingButtonLength();
    }
    VT804ActionPtr action(uint64_t buttons, const char* scroll, platform::Dictionary func) {
        return VT804ActionClass::tmpActionWithObject(
            VT804ActionClass::actDicWithButton(buttons, scroll, 0, "", &func, ""), controller->managedObjectContext());
    }
    VT804ActionPtr click(uint64_t buttons, const char* op) {
        platform::Dictionary f;
        f["Selector"] = "Click";
        f["Click Op"] = op;
        return action(buttons, "", f);
    }
    VT804ActionPtr kind(uint64_t buttons, const char* scroll, const char* selector) {
        platform::Dictionary f;
        f["Selector"] = selector;
        return action(buttons, scroll, f);
    }

    // What the applications received: type and button number, in order.
    struct Seen {
        uint32_t type;
        int64_t button;
        sim::Route route;
        friend bool operator==(const Seen&, const Seen&) = default;
        friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
            return os << "{type " << s.type << ", button " << s.button << ", route " << int(s.route) << "}";
        }
    };
    std::vector<Seen> seen() {
        std::vector<Seen> out;
        for (const auto& r : stream().received())
            if (r.event.type != platform::kCGEventMouseMoved)
                out.push_back({r.event.type, r.event.buttonNumber, r.route});
        return out;
    }

    // The received events of one type, in order, with their virtual times.
    std::vector<sim::Received> receivedOf(uint32_t type) {
        std::vector<sim::Received> out;
        for (const auto& r : stream().received())
            if (r.event.type == type) out.push_back(r);
        return out;
    }

    sim::EventStream& stream() { return session.windowServer().stream(); }
    void advance(double seconds) { session.runtime().advance(seconds); }
    void runPending() { session.runtime().runPending(); }

    TempHome home;
    TempDir dir;
    sim::Session session;
    std::optional<platform::Bundle> bundle;
    std::unique_ptr<AppControllerClass> controller;
    sim::PointerInput input{session.windowServer().stream(), session.windowServer().cursor()};
};

}  // namespace qvtest
