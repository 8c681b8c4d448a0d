// The other process of the D-Bus tests. It keeps running until its stdin
// closes, so that the bus can still vouch for it when the test asks.
//   dbus_peer [--uid N] MODE ...           runs as user N (the test runs as root)
//   dbus_peer post NAME OBJECT KEY VALUE   posts {KEY: VALUE}
//   dbus_peer post-padded NAME OBJECT BYTES...
//                                          sends, in order, one notification per
//                                          size: {"Order": i, "Padding": BYTES
//                                          characters}, whatever its size
//   dbus_peer serve SERVICE                answers "AXAPIEnabled Req" with YES,
//                                          printing "asked" for every request
//   dbus_peer mute SERVICE                 owns the name and never answers
//   dbus_peer forge                        answers every query it overhears on
//                                          the bus, answered with NO, printing
//                                          "forged" for each
//   dbus_peer flood                        sends such answers blindly to the
//                                          bus's first connections until stdin
//                                          closes, printing "forged" once
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/foundation/plist.h"
#include "platform/platform.h"
#include "platform/runtime/production_runtime.h"

namespace {

void waitForStdinClosed(int seconds) {
    pollfd p{0, POLLIN, 0};
    char buf[64];
    while (poll(&p, 1, seconds * 1000) > 0 && read(0, buf, sizeof buf) > 0) {
    }
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

bool becomeUser(uid_t uid) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) return false;
    // Changing the uid clears the dumpable flag, and with it the sanitizers'
    // access to this process's own /proc files.
    prctl(PR_SET_DUMPABLE, 1);
    return true;
}

// The signal as any process could send it, without the centre's own checks.
bool sendRawNotification(sd_bus* bus, const char* name, const char* object, const platform::Dictionary& info) {
    auto bytes = platform::serializePlist(platform::Value(info), platform::PlistFormat::Binary);
    sd_bus_message* m = nullptr;
    bool sent = bytes &&
                sd_bus_message_new_signal(bus, &m, "/vantorel/Distributed", "vantorel.Distributed", "Notification") >=
                    0 &&
                sd_bus_message_append(m, "ss", name, object) >= 0 &&
                sd_bus_message_append_array(m, 'y', bytes->data(), bytes->size()) >= 0 &&
                sd_bus_send(bus, m, nullptr) >= 0;
    sd_bus_message_unref(m);
    return sent && sd_bus_flush(bus) >= 0;
}

// A filter: sees every message the connection receives, overheard ones too.
int forgeReply(sd_bus_message* call, void* userdata, sd_bus_error*) {
    if (!sd_bus_message_is_method_call(call, "vantorel.Query", "Ask")) return 0;
    auto* bus = static_cast<sd_bus*>(userdata);
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_return(call, &reply) >= 0 && sd_bus_message_append(reply, "bb", 1, 0) >= 0 &&
        sd_bus_send(bus, reply, nullptr) >= 0)
        say("forged");
    sd_bus_message_unref(reply);
    return 1;  // not ours to answer otherwise
}

// Sends a reply as if answering call number cookie of the connection named
// to: what a process that cannot overhear the calls can still try.
bool sendBlindReply(sd_bus* bus, const std::string& to, uint64_t cookie) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    bool sent = sd_bus_message_new_method_call(bus, &call, nullptr, "/vantorel/Query", "vantorel.Query", "Ask") >= 0 &&
                sd_bus_message_set_sender(call, to.c_str()) >= 0 && sd_bus_message_seal(call, cookie, 0) >= 0 &&
                sd_bus_message_new_method_return(call, &reply) >= 0 && sd_bus_message_append(reply, "bb", 1, 0) >= 0 &&
                sd_bus_send(bus, reply, nullptr) >= 0;
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    return sent;
}

bool stdinClosed() {
    pollfd p{0, POLLIN, 0};
    char buf[64];
    return poll(&p, 1, 0) > 0 && read(0, buf, sizeof buf) <= 0;
}

// Turns the connection until stdin closes or ten seconds pass.
void runUntilStdinClosed(sd_bus* bus) {
    for (int turns = 0; turns < 1000; ++turns) {
        int r = sd_bus_process(bus, nullptr);
        if (r < 0) return;
        if (r > 0) continue;
        pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}, {0, POLLIN, 0}};
        if (poll(fds, 2, 10000) <= 0) return;
        char buf[64];
        if (fds[1].revents && read(0, buf, sizeof buf) <= 0) return;
    }
}

int rawPeer(const std::string& mode, int argc, char** argv) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return 3;
    int status = 2;
    if (mode == "post-padded" && argc >= 4) {
        status = 0;
        for (int i = 3; i < argc && status == 0; ++i) {
            platform::Dictionary info{{"Order", int64_t{i - 3}},
                                      {"Padding", std::string(std::strtoul(argv[i], nullptr, 10), 'x')}};
            if (!sendRawNotification(bus, argv[1], argv[2], info)) status = 4;
        }
        if (status == 0) waitForStdinClosed(10);
    } else if (mode == "flood") {
        // Every reply number of the bus's first connections, over and over.
        status = 0;
        for (int round = 0; status == 0 && round < 2000 && !stdinClosed(); ++round) {
            for (int connection = 0; connection < 64 && status == 0; ++connection)
                for (uint64_t cookie = 1; cookie <= 32 && status == 0; ++cookie)
                    if (!sendBlindReply(bus, ":1." + std::to_string(connection), cookie)) status = 4;
            if (sd_bus_flush(bus) < 0) status = 4;
            if (round == 0) say("forged");
            while (sd_bus_process(bus, nullptr) > 0) {
            }
        }
    } else if (mode == "forge") {
        // sd-bus's own match rules know no eavesdropping: the rule goes to
        // the bus as it stands.
        const char* overheard = "type='method_call',interface='vantorel.Query',member='Ask',eavesdrop='true'";
        status = 5;
        if (sd_bus_add_filter(bus, nullptr, &forgeReply, bus) >= 0 &&
            sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch",
                               nullptr, nullptr, "s", overheard) >= 0) {
            say("ready");
            runUntilStdinClosed(bus);
            status = 0;
        }
    }
    sd_bus_flush_close_unref(bus);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--uid") == 0) {
        if (!becomeUser(static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10)))) return 6;
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) return 2;
    std::string mode = argv[1];
    if (mode == "post-padded" || mode == "forge" || mode == "flood") return rawPeer(mode, argc - 1, argv + 1);
    if (argc < 3) return 2;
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
            say("asked");
            if (request == "AXAPIEnabled Req") return true;
            return std::nullopt;
        });
        if (!ok) return 5;
        say("ready");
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
