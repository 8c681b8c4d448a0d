// The event tap's callback on the agent's controller, for a managed mouse
// whose record holds 50 applications of 40 actions each: a pointer move with
// nothing held (most of the session's events), and a button press and
// release sent on as another button.

#include "agent/engine/app_controller.h"
#include "device_bench.h"
#include "platform/events/event.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/device.h"
#include "sim/runtime.h"
#include "support/test_home.h"

namespace {

// Feeds ready-made mouse events straight into the controller's tap callback and measures time and
// allocations per event. The fixture plugs one simulated mouse, starts the controller, fills the
// mouse's device with settings and rebuilds its runtime records. Each benchmark then checks the
// callback's result before its timed loop. Members are destroyed in reverse order, so the
// controller goes before the session and the temporary home.
struct EngineFixture {
    qvtest::TempHome home;
    sim::Session session;
    qvbench::ModelBundle model{"engine", "bench.engine"};
    AppControllerClass controller{&*model.bundle};
    MouseClass* mouse = nullptr;

    EngineFixture() {
        sim::plugUsbMouse(session.devices(), 5);
        controller.start();
        session.runtime().runPending();  // the tap
        if (controller.ioResourceList()->completeList().size() != 1) std::abort();
        mouse = controller.ioResourceList()->completeList().front().get();
        VT802DeviceClass* device = mouse->deviceObj;
        qvbench::addFiftyApplications(device);
        const platform::Dictionary middle{{"Selector", "Click"}, {"Click Op", "Middle Click"}};
        // The right button clicks as the middle one.
        for (VT803AppClass* app : device->applications())
            app->insertActionWithButton(uint64_t{1} << 1, "", 0)->setFuncWithDictionary(&middle);
        // The actions were added after the controller had started, so the runtime records must be
        // built again to hold them; 51 is one more than the 50 applications.
        mouse->buildAppDataList(controller.managedObjectContext());
        if (mouse->appDataList.size() != 51) std::abort();
        mouse->changeApplicationToMatchingKey("App25.app");
        controller.setLastMouse(mouse);
        // event() stamps this same time on its events, so their age relative to the mouse's last
        // access is zero however long the benchmark runs.
        mouse->accessTime = platform::clock().machineTime();
    }
    ~EngineFixture() {
        controller.stop();
        MouseClass::shutdownSetupQueue();
    }
    platform::Event event(uint32_t type, int64_t button) const {
        platform::Event e = platform::makeMouseEvent(type, {100, 100}, button);
        e.timestamp = mouse->accessTime;
        return e;
    }
};

void BM_TapPointerMove(benchmark::State& state) {
    EngineFixture f;
    const platform::Event move = f.event(platform::kCGEventMouseMoved, 0);
    {
        // The callback takes the event by reference and may edit it, so a copy goes in and is
        // compared with the original afterwards.
        platform::Event e = move;
        f.mouse->buttonStatus = 0;
        if (!f.controller.eventTapCallback({}, e.type, e) || !(e == move)) state.SkipWithError("the move was changed");
    }
    qvbench::AllocationCount allocations;
    for (auto _ : state) {
        platform::Event e = move;
        benchmark::DoNotOptimize(f.controller.eventTapCallback({}, e.type, e));
        benchmark::DoNotOptimize(e);
    }
    allocations.report(state);
}
BENCHMARK(BM_TapPointerMove);

// One event per iteration: a press, then its release.
void BM_TapButtonRemap(benchmark::State& state) {
    EngineFixture f;
    const platform::Event events[2] = {f.event(platform::kCGEventRightMouseDown, 1),
                                       f.event(platform::kCGEventRightMouseUp, 1)};
    {
        platform::Event e = events[0];
        if (!f.controller.eventTapCallback({}, e.type, e) || e.type != platform::kCGEventOtherMouseDown)
            state.SkipWithError("the press was not sent on as the middle button");
        // The untimed release undoes the press above, so the loop starts with the button up.
        e = events[1];
        (void)f.controller.eventTapCallback({}, e.type, e);
    }
    qvbench::AllocationCount allocations;
    size_t i = 0;
    for (auto _ : state) {
        // i++ & 1 gives 0, 1, 0, 1: press, release, press. A fresh copy is needed because the
        // callback changes the event's type in place.
        platform::Event e = events[i++ & 1];
        benchmark::DoNotOptimize(f.controller.eventTapCallback({}, e.type, e));
        benchmark::DoNotOptimize(e);
    }
    allocations.report(state);
}
BENCHMARK(BM_TapButtonRemap);

}  // namespace

BENCHMARK_MAIN();
