// The agent's start-up on the demo session: the controller's start, with
// both demo devices loaded from their stored settings, up to the event tap's
// installation on the first pass of the main loop. The counter rss_kB is the
// process's resident memory once the agent has started (goal: at most
// 10 MB); rss_anon_kB is the part of it that is not pages of mapped files
// (the shared libraries, ICU's data among them).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "agent/engine/app_controller.h"
#include "agent/session_settings.h"
#include "model_bundle.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/session_file.h"
#include "sim/session_player.h"
#include "sim/system.h"
#include "sim/virtual_run_loop.h"
#include "sim/window_server.h"
#include "support/test_home.h"

namespace {

// A field of /proc/self/status ("VmRSS:"), in kB.
double statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + field.size());
    return 0;
}

void BM_AgentStartUp(benchmark::State& state) {
    std::string error;
    const auto file = sim::readSessionFile(std::string(QV_SOURCE_DIR) + "/resources/demo.session", &error);
    if (!file) {
        state.SkipWithError(error.c_str());
        return;
    }
    qvtest::TempHome home;
    qvbench::ModelBundle model("startup", "vantorel.tarn.Quorvel");
    double rss = 0, anonymous = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            sim::Session session;
            sim::SessionPlayer player(*file, session.devices(), session.windowServer(), session.system().workspace(),
                                      session.runtime().mainLoop());
            bool stored = true;
            player.setUp([&] { stored = storeSessionSettings(player, &*model.bundle, &error); });
            if (!stored) {
                state.SkipWithError(error.c_str());
                return;
            }
            session.runtime().runPending();
            AppControllerClass controller(&*model.bundle);
            state.ResumeTiming();
            controller.start();
            for (int pass = 0; pass < 10 && !controller.eventTapInstalled(); ++pass) session.runtime().runPending();
            state.PauseTiming();
            if (!controller.eventTapInstalled()) {
                state.SkipWithError("the event tap was not installed");
                return;
            }
            rss = statusKilobytes("VmRSS:");
            anonymous = statusKilobytes("RssAnon:");
            controller.stop();
        }
        state.ResumeTiming();
    }
    state.counters["rss_kB"] = rss;
    state.counters["rss_anon_kB"] = anonymous;
}
BENCHMARK(BM_AgentStartUp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
