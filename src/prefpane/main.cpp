// Quorvel, the preference pane in a host window of its own: installs the
// platform with Qt's event loop as the main loop, opens the host window on
// the pane and runs until the window closes, SIGTERM or SIGINT.
//
//   Quorvel                   the session of this machine
//   Quorvel --session FILE    the devices and applications of the simulated
//                             session FILE (its input is the agent's to play),
//                             in a temporary home of its own that the agent
//                             the pane starts shares; that agent is asked to
//                             quit when the pane ends, before the home goes
//   Quorvel ... --screenshots DIR
//                             saves the main window on each tab, then each
//                             sheet and window, as PNG files in DIR once the
//                             pane has settled, then ends (the
//                             documentation's pictures)
//
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY, and no Qt platform
// chosen in QT_QPA_PLATFORM) it says so and ends with status 1.

#include <stdlib.h>

#include <QApplication>
#include <QStyle>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/session_settings.h"
#include "platform/events/host.h"
#include "platform/foundation/bundle.h"
#include "platform/hid/empty.h"
#include "platform/keyboard/xkb.h"
#include "platform/net/http.h"
#include "platform/platform.h"
#include "platform/runtime/production_runtime.h"
#include "platform/system/host.h"
#include "platform/system/program_start.h"
#include "platform/system/programs.h"
#include "prefpane/host/host_window.h"
#include "prefpane/host/qt_alerts.h"
#include "prefpane/host/qt_run_loop.h"
#include "prefpane/pane/agent_control.h"
#include "prefpane/pane/pane.h"
#include "prefpane/pane/pane_screenshots.h"
#include "sim/machine.h"
#include "sim/session_file.h"
#include "sim/session_player.h"
#include "sim/system.h"
#include "sim/window_server.h"

namespace {

std::optional<std::filesystem::path> g_temporaryHome;

void removeTemporaryHome() {
    if (!g_temporaryHome) return;
    std::error_code ec;
    std::filesystem::remove_all(*g_temporaryHome, ec);
    g_temporaryHome.reset();
}

bool hasDisplay() {
    const char* platformName = getenv("QT_QPA_PLATFORM");
    if (platformName && *platformName) return true;
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// This machine: no devices on Linux yet, the real session and events.
struct HostMachine {
    platform::HostDevices devices;
    platform::HostEvents events = platform::makeHostEvents();
    void fill(platform::Platform& p) {
        devices.fill(p);
        events.fill(p);
    }
};

// The session's programs, remembering the ones this process starts: on a
// simulated session they end with the pane, before its home is removed.
class StartedPrograms final : public platform::Programs {
public:
    explicit StartedPrograms(platform::Programs& programs) : programs_(programs) {}

    pid_t launch(const std::filesystem::path& bundle, const std::vector<std::string>& arguments) override {
        const pid_t pid = programs_.launch(bundle, arguments);
        if (pid > 0) started_.push_back(pid);
        return pid;
    }
    std::vector<platform::RunningProgram> running(std::string_view bundleIdentifier) const override {
        return programs_.running(bundleIdentifier);
    }
    bool terminate(pid_t pid) override { return programs_.terminate(pid); }

    // Asks each to quit and waits for its end, a few seconds at most.
    void quitStarted() {
        std::erase_if(started_, [this](pid_t pid) { return !programs_.terminate(pid); });
        for (int i = 0; i < 100 && !started_.empty(); ++i) {
            platform::clock().sleepFor(0.05);
            // Asked again, one that has ended answers false.
            std::erase_if(started_, [this](pid_t pid) { return !programs_.terminate(pid); });
        }
    }

private:
    platform::Programs& programs_;
    std::vector<pid_t> started_;
};

int usage() {
    std::fprintf(stderr, "usage: Quorvel [--session FILE] [--screenshots DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> sessionPath;
    std::optional<std::string> screenshots;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--session" && i + 1 < argc)
            sessionPath = argv[++i];
        else if (arg == "--screenshots" && i + 1 < argc)
            screenshots = argv[++i];
        else
            return usage();
    }
    if (!hasDisplay()) {
        std::fprintf(stderr, "Quorvel: no display to open the pane on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return 1;
    }
    std::optional<sim::SessionFile> sessionFile;
    if (sessionPath) {
        std::string error;
        sessionFile = sim::readSessionFile(*sessionPath, &error);
        if (!sessionFile) {
            std::fprintf(stderr, "Quorvel: %s\n", error.c_str());
            return 2;
        }
    }

    // SIGTERM and SIGINT come through the loop, so leaving the pane runs on
    // the main thread like any other work.
    if (!platform::catchStopSignals()) {
        std::fprintf(stderr, "Quorvel: pipe: %s\n", std::strerror(errno));
        return 1;
    }
    if (sessionFile && !(g_temporaryHome = platform::makeTemporaryHome("quorvel-pane"))) {
        std::fprintf(stderr, "Quorvel: no temporary home: %s\n", std::strerror(errno));
        return 1;
    }

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    application.setQuitOnLastWindowClosed(false);

    platform::setMainBundle(platform::bundleOfExecutable());
    if (!platform::mainBundle()) std::fprintf(stderr, "Quorvel: its bundle cannot be read\n");

    auto runtime = platform::ProductionRuntime::create(
        [](platform::Clock& clock) { return std::make_unique<QtRunLoop>(clock); });
    platform::HostSystem host = platform::makeHostSystem();
    QtAlerts alerts;
    platform::XkbKeyboardLayouts keyboard;
    std::unique_ptr<platform::Http> http = platform::makeCurlHttp();
    std::unique_ptr<platform::Programs> hostPrograms = platform::makeHostPrograms();
    StartedPrograms programs(*hostPrograms);
    platform::Platform p;
    runtime->fill(p);
    host.fill(p);
    p.alerts = &alerts;
    p.keyboard = &keyboard;
    p.http = http.get();
    p.programs = &programs;

    std::optional<HostMachine> hostMachine;
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<sim::SessionPlayer> player;
    if (sessionFile) {
        machine = std::make_unique<sim::Machine>(runtime->mainLoop(), runtime->clock());
        machine->fill(p);
    } else {
        hostMachine.emplace().fill(p);
    }
    platform::install(p);
    if (sessionFile) {
        player = std::make_unique<sim::SessionPlayer>(*sessionFile, machine->devices, *machine->windowServer,
                                                      machine->system.workspace(), runtime->mainLoop());
        // The session file's settings go into the store first, so the agent
        // started on the same session and home finds them there.
        std::string error;
        bool stored = true;
        player->setUp([&] { stored = storeSessionSettings(*player, platform::mainBundle(), &error); });
        if (!stored) {
            std::fprintf(stderr, "Quorvel: %s: %s\n", sessionPath->c_str(), error.c_str());
            player.reset();
            platform::uninstall();
            removeTemporaryHome();
            return 2;
        }
    }

    platform::RunLoop& loop = platform::mainLoop();
    int status = 0;
    {
        vantorel_Quorvel_prefpane pane;
        auto hostWindow = std::make_unique<HostWindow>(pane, "Quorvel",
                                                       application.style()->standardIcon(QStyle::SP_ComputerIcon));
        HostWindow& window = *hostWindow;
        if (sessionFile)
            pane.agentControl().setAgentArguments(
                {"--session", std::filesystem::absolute(*sessionPath).string(), "--home", g_temporaryHome->string()});
        platform::watchStopSignals(loop, [&loop] { loop.stop(); });
        QObject::connect(&application, &QGuiApplication::lastWindowClosed, [&loop] { loop.stop(); });
        window.resize(780, 620);
        window.show();
        window.selectPane();
        if (screenshots) {
            // What the pane asks for just after it is shown (the agent's
            // answers, delayed refreshes) lands within the second.
            loop.performAfter(1.0, {&window, "screenshots", {}}, [&] {
                savePaneScreenshots(pane, window, QString::fromStdString(*screenshots), [&](bool saved) {
                    if (!saved) {
                        std::fprintf(stderr, "Quorvel: the screenshots cannot be written to %s\n",
                                     screenshots->c_str());
                        status = 1;
                    }
                    loop.stop();
                });
            });
        }
        loop.run();
        // The window leaves the pane as it goes (sending what the pane still
        // owes the agent), before the agent is asked to quit.
        hostWindow.reset();
        if (sessionFile) programs.quitStarted();
    }
    player.reset();
    platform::uninstall();
    removeTemporaryHome();
    return status;
}
