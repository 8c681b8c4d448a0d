// Quorvel Manager, the agent: installs the platform, starts the controller,
// runs the main loop until SIGTERM or SIGINT (or, on a simulated session, the
// end of its script), then takes the controller's shut-down path.
//
//   Quorvel Manager                   the session of this machine
//   Quorvel Manager --session FILE    a simulated session described by FILE,
//                                     played on the real clock; one log line
//                                     per event the agent handles
//   ... --session FILE --home DIR     the same, in the home DIR
//
// A simulated session gets a temporary home of its own, so the settings its
// file stores never touch the user's. A pane playing the same session file
// names its own home instead, so that both read one settings store; the
// file's settings are then stored only into a home that has no store yet, so
// an agent started again keeps what the pane edited.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "agent/engine/app_controller.h"
#include "agent/session_settings.h"
#include "platform/ax/host.h"
#include "platform/events/event.h"
#include "platform/events/host.h"
#include "platform/foundation/bundle.h"
#include "platform/hid/empty.h"
#include "platform/keyboard/xkb.h"
#include "platform/net/http.h"
#include "platform/platform.h"
#include "platform/runtime/production_runtime.h"
#include "platform/system/host.h"
#include "platform/system/program_start.h"
#include "settings/store.h"
#include "sim/event_stream.h"
#include "sim/machine.h"
#include "sim/session_file.h"
#include "sim/session_player.h"

namespace {

// The controller, for the platform's terminate request (a fatal alert asks
// for the orderly shut-down before the process ends).
AppControllerClass* g_controller = nullptr;
std::optional<std::filesystem::path> g_temporaryHome;

void removeTemporaryHome() {
    if (!g_temporaryHome) return;
    std::error_code ec;
    std::filesystem::remove_all(*g_temporaryHome, ec);
    g_temporaryHome.reset();
}

void terminateRequested() {
    if (g_controller) g_controller->stop();
    removeTemporaryHome();
}

const char* outcomeText(QV130LogEntry::Outcome outcome) {
    switch (outcome) {
        case QV130LogEntry::Outcome::Passed: return "passed on";
        case QV130LogEntry::Outcome::Rewritten: return "rewritten";
        case QV130LogEntry::Outcome::Suppressed: return "suppressed";
        case QV130LogEntry::Outcome::HeldBack: return "held back for a chord";
        case QV130LogEntry::Outcome::Replayed: return "replayed";
    }
    return "?";
}

int usage() {
    std::fprintf(stderr, "usage: Quorvel Manager [--session FILE [--home DIR]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> sessionPath, homePath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--session" && i + 1 < argc)
            sessionPath = argv[++i];
        else if (arg == "--home" && i + 1 < argc)
            homePath = argv[++i];
        else
            return usage();
    }
    if (homePath && !sessionPath) return usage();
    if (homePath && !std::filesystem::is_directory(*homePath)) {
        std::fprintf(stderr, "Quorvel Manager: %s is no folder\n", homePath->c_str());
        return 2;
    }
    std::optional<sim::SessionFile> sessionFile;
    if (sessionPath) {
        std::string error;
        sessionFile = sim::readSessionFile(*sessionPath, &error);
        if (!sessionFile) {
            std::fprintf(stderr, "Quorvel Manager: %s\n", error.c_str());
            return 2;
        }
    }

    if (!platform::catchStopSignals()) {
        std::fprintf(stderr, "Quorvel Manager: pipe: %s\n", std::strerror(errno));
        return 1;
    }
    if (homePath) {
        platform::useHome(std::filesystem::absolute(*homePath));
    } else if (sessionFile && !(g_temporaryHome = platform::makeTemporaryHome("quorvel-session"))) {
        std::fprintf(stderr, "Quorvel Manager: no temporary home: %s\n", std::strerror(errno));
        return 1;
    }
    platform::setMainBundle(platform::bundleOfExecutable());
    if (!platform::mainBundle()) std::fprintf(stderr, "Quorvel Manager: its bundle cannot be read\n");

    auto runtime = platform::ProductionRuntime::create();
    platform::HostSystem host = platform::makeHostSystem(&terminateRequested);
    platform::XkbKeyboardLayouts keyboard;
    std::unique_ptr<platform::Http> http = platform::makeCurlHttp();
    platform::Platform p;
    runtime->fill(p);
    host.fill(p);
    p.keyboard = &keyboard;
    p.http = http.get();

    std::optional<platform::HostDevices> hostDevices;
    std::optional<platform::HostEvents> hostEvents;
    std::optional<platform::HostAccessibility> hostAccessibility;
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<sim::SessionPlayer> player;
    if (sessionFile) {
        machine = std::make_unique<sim::Machine>(runtime->mainLoop(), runtime->clock());
        machine->fill(p);
    } else {
        hostDevices.emplace().fill(p);
        hostEvents = platform::makeHostEvents();
        hostEvents->fill(p);
        hostAccessibility = platform::makeHostAccessibility();
        hostAccessibility->fill(p);
    }
    platform::install(p);

    if (sessionFile) {
        player = std::make_unique<sim::SessionPlayer>(*sessionFile, machine->devices, *machine->windowServer,
                                                      machine->system.workspace(), runtime->mainLoop());
        std::string error;
        bool stored = true;
        bool storeExists = false;
        (void)VT814prefsFileURL(&storeExists);
        player->setUp([&] {
            if (!storeExists) stored = storeSessionSettings(*player, platform::mainBundle(), &error);
        });
        if (!stored) {
            std::fprintf(stderr, "Quorvel Manager: %s: %s\n", sessionPath->c_str(), error.c_str());
            platform::uninstall();
            removeTemporaryHome();
            return 2;
        }
    }

    AppControllerClass controller;
    g_controller = &controller;
    double started = platform::clock().uptime();  // of the script
    if (player) {
        // Device names by location id, for the log.
        std::map<uint32_t, std::string> names;
        for (const sim::SessionDevice& d : player->file().devices) names[player->device(d.name)->locationID] = d.name;
        controller.setLog([names, &started](const QV130LogEntry& e) {
            platform::Event event;
            event.type = e.type;
            event.buttonNumber = e.buttonIX == kNSIntegerMax ? 0 : static_cast<int64_t>(e.buttonIX);
            const std::string what = e.type == platform::kCGEventScrollWheel ? "wheel" : sim::describeEvent(event);
            std::string device = "-";
            if (e.locationID) {
                auto it = names.find(*e.locationID);
                device = it != names.end() ? it->second : "?";
            }
            std::printf("%7.3f  %-8s %-16s %s\n", platform::clock().uptime() - started, device.c_str(), what.c_str(),
                        outcomeText(e.outcome));
            std::fflush(stdout);
        });
    }
    controller.start();

    platform::RunLoop& loop = platform::mainLoop();
    platform::watchStopSignals(loop, [&loop] { loop.stop(); });
    // What the simulated applications received, under the agent's lines.
    auto printReceived = [&] {
        if (!machine) return;
        sim::EventStream& stream = machine->windowServer->stream();
        for (const sim::Received& r : stream.received()) {
            const std::string app = player->appName(r.pid);
            std::string what = sim::describeReceived(r, app);
            what.resize(what.size() - app.size() - 4);  // without " to <app>"
            std::printf("%7.3f  %-8s receives %s\n", r.time - started, app.c_str(), what.c_str());
        }
        stream.clearReceived();
        std::fflush(stdout);
    };
    if (player) {
        loop.addTimer(platform::clock().uptime(), 0.02, printReceived);
        started = platform::clock().uptime();
        player->start([&loop] { loop.stop(); });
        std::printf("Quorvel Manager: running on %s, %.1f s of input (Ctrl-C ends it)\n", sessionPath->c_str(),
                    player->duration());
    } else {
        std::printf("Quorvel Manager: running (SIGTERM or Ctrl-C ends it)\n");
    }
    std::fflush(stdout);
    loop.run();

    controller.stop();
    printReceived();
    g_controller = nullptr;
    player.reset();
    platform::uninstall();
    removeTemporaryHome();
    return 0;
}
