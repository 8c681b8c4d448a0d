// Plays one scenario (a session file with expect lines) against the agent's
// controller on the simulated session, in virtual time, and compares what
// the applications received with what the file expects, in order.
//
//   qv_scenario_runner tests/scenarios/remapped_click.session
//   qv_scenario_runner --play-only resources/demo.session
//
// Exit status 0 when every expected event arrived and nothing else did; with
// --play-only, when the file's settings were stored and the agent played it
// to the end without ending.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "agent/engine/app_controller.h"
#include "agent/session_settings.h"
#include "platform/foundation/bundle.h"
#include "sim/event_stream.h"
#include "sim/hot_keys.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/session_file.h"
#include "sim/session_player.h"
#include "sim/system.h"
#include "sim/virtual_run_loop.h"
#include "sim/window_server.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace {

// Time left after the last step for what the agent still does by itself
// (a held-back press decided, a tilt released, a delayed setting applied).
constexpr double kSettleSeconds = 2.0;

int fail(const std::string& scenario, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", scenario.c_str(), what.c_str());
    return 1;
}

int play(const std::string& scenario, bool playOnly) {
    std::string error;
    std::optional<sim::SessionFile> file = sim::readSessionFile(scenario, &error);
    if (!file) return fail(scenario, error);

    qvtest::TempHome home;
    qvtest::TempDir dir("scenario");
    std::optional<platform::Bundle> bundle = qvtest::makeModelBundle(dir.path());
    if (!bundle) return fail(scenario, "the store model cannot be read");
    sim::Session session;
    sim::SessionPlayer player(*file, session.devices(), session.windowServer(), session.system().workspace(),
                              session.runtime().mainLoop());
    bool stored = true;
    player.setUp([&] { stored = storeSessionSettings(player, &*bundle, &error); });
    if (!stored) return fail(scenario, error);
    session.runtime().runPending();

    AppControllerClass controller(&*bundle);
    double start = 0;
    try {
        controller.start();
        start = session.runtime().clock().uptime();
        player.start({});
        session.runtime().advance(player.duration() + kSettleSeconds);
    } catch (const sim::ProcessEnded& end) {
        controller.stop();
        return fail(scenario, "the agent ended with status " + std::to_string(end.status));
    }
    controller.stop();
    if (playOnly) return 0;

    // What the applications received and the hot keys the system performed,
    // in one line of time (a hot key's key-down goes no further than the
    // system, so the two never describe one event twice).
    struct Seen {
        double time;
        std::string text;
    };
    std::vector<Seen> received;
    for (const sim::Received& r : session.windowServer().stream().received())
        received.push_back({r.time - start, sim::describeReceived(r, player.appName(r.pid))});
    for (const sim::HotKeys::Performed& p : session.windowServer().hotKeys().performed())
        received.push_back({p.time - start, sim::describeHotKey(p.hotKey)});
    std::stable_sort(received.begin(), received.end(), [](const Seen& a, const Seen& b) { return a.time < b.time; });
    const std::vector<sim::SessionExpectation>& expected = file->expectations;
    size_t same = 0;
    while (same < expected.size() && same < received.size() &&
           expected[same].matches(received[same].text, received[same].time))
        ++same;
    if (same == expected.size() && same == received.size()) return 0;

    std::fprintf(stderr, "%s: the applications received other events than expected\n", scenario.c_str());
    std::fprintf(stderr, "  expected (line: event)              received\n");
    for (size_t i = 0; i < std::max(expected.size(), received.size()); ++i) {
        const std::string want = i < expected.size() ? std::to_string(expected[i].line) + ": " + expected[i].describe()
                                                     : "(nothing)";
        char at[32] = "";
        if (i < received.size()) std::snprintf(at, sizeof at, " at %.3f", received[i].time);
        const std::string got = i < received.size() ? received[i].text + at : "(nothing)";
        std::fprintf(stderr, "%s %-44s %s\n", i == same ? ">" : " ", want.c_str(), got.c_str());
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool playOnly = argc == 3 && std::string(argv[1]) == "--play-only";
    if (argc != 2 && !playOnly) {
        std::fprintf(stderr, "usage: qv_scenario_runner [--play-only] FILE\n");
        return 2;
    }
    return play(argv[argc - 1], playOnly);
}
