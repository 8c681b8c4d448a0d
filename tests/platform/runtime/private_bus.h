#pragma once
// A bus daemon of the test's own. Its configuration lets every user of the
// machine connect, own any name, overhear other connections' messages and
// send replies nobody asked for: as much as a careless or hostile session bus
// could allow, so that only the product's own checks stand in the way.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_home.h"

extern char** environ;

namespace qvtest {

class PrivateBus {
public:
    PrivateBus() {
        // Users other than the test's reach the socket through this folder.
        std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
        const std::filesystem::path config = dir_.path() / "bus.conf";
        writeFile(config,
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n"
                  "  <type>session</type>\n"
                  "  <listen>unix:path=" +
                      (dir_.path() / "bus").string() +
                      "</listen>\n"
                      "  <auth>EXTERNAL</auth>\n"
                      "  <policy context=\"default\">\n"
                      "    <allow user=\"*\"/>\n"
                      "    <allow own=\"*\"/>\n"
                      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                      "    <allow eavesdrop=\"true\"/>\n"
                      "    <allow send_destination=\"*\" eavesdrop=\"true\" send_requested_reply=\"false\"/>\n"
                      "    <allow receive_sender=\"*\" eavesdrop=\"true\" receive_requested_reply=\"false\"/>\n"
                      "  </policy>\n"
                      "</busconfig>\n");
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Closed first: the read end may itself be descriptor 3.
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_adddup2(&fa, out[1], 3);
        std::string configArg = "--config-file=" + config.string();
        char* argv[] = {const_cast<char*>("dbus-daemon"),       configArg.data(),
                        const_cast<char*>("--nofork"),          const_cast<char*>("--nopidfile"),
                        const_cast<char*>("--print-address=3"), nullptr};
        if (posix_spawnp(&pid_, "dbus-daemon", &fa, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        // The daemon prints its address once it listens.
        pollfd p{out[0], POLLIN, 0};
        char c;
        while (pid_ > 0 && poll(&p, 1, 5000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
        close(out[0]);
    }
    ~PrivateBus() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not be started.
    const std::string& address() const { return address_; }

private:
    TempDir dir_{"bus"};
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace qvtest
