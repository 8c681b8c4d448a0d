// The other process of the D-Bus tests. It keeps running until its stdin
// closes, so that the bus can still vouch for it when the test asks.
//   dbus_peer post NAME OBJECT KEY VALUE   posts {KEY: VALUE}
//   dbus_peer serve SERVICE                answers "AXAPIEnabled Req" with YES
//   dbus_peer mute SERVICE                 owns the name and never answers
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/runtime/production_runtime.h"

namespace {

void waitForStdinClosed(int seconds) {
    pollfd p{0, POLLIN, 0};
    char buf[64];
    while (poll(&p, 1, seconds * 1000) > 0 && read(0, buf, sizeof buf) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string mode = argv[1];
    auto rt = platform::ProductionRuntime::create();
    platform::Platform slots;
    rt->fill(slots);
    platform::install(slots);
    auto& dc = rt->distributed();
    if (!dc.connected()) return 3;
    if (mode == "post" && argc == 6) {
        if (!dc.post(argv[2], argv[3], platform::Dictionary{{argv[4], argv[5]}})) return 4;
        waitForStdinClosed(10);
        return 0;
    }
    if (mode == "serve" || mode == "mute") {
        bool ok = dc.serveQueries(argv[2], [](const std::string& request, uint32_t) -> std::optional<bool> {
            if (request == "AXAPIEnabled Req") return true;
            return std::nullopt;
        });
        if (!ok) return 5;
        std::printf("ready\n");
        std::fflush(stdout);
        if (mode == "mute") {
            waitForStdinClosed(10);
            return 0;
        }
        auto& loop = rt->mainLoop();
        loop.addSource(0, POLLIN, [&](short) {
            char buf[64];
            if (read(0, buf, sizeof buf) <= 0) loop.stop();
        });
        loop.addTimer(rt->clock().uptime() + 10, std::nullopt, [&] { loop.stop(); });
        loop.run();
        return 0;
    }
    return 2;
}
