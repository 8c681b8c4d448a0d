#pragma once
// The D-Bus tests' helper process (tests/platform/runtime/peer), with a pipe
// to its stdin (closing it ends the helper) and one from its stdout.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace qvtest {

class Peer {
public:
    explicit Peer(std::vector<std::string> args) {
        int in[2], out[2];
        if (pipe(in) != 0) return;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        args.insert(args.begin(), QV_DBUS_PEER);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, QV_DBUS_PEER, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Peer() { finish(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // The next line the helper prints ("ready" once it serves); "" at its end.
    std::string line() {
        std::string s;
        char c;
        while (read(stdout_, &c, 1) == 1 && c != '\n') s += c;
        return s;
    }
    // Ends the helper and answers its exit status; rest receives what it
    // printed that was not read yet.
    int finish(std::string* rest = nullptr) {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
        if (rest && stdout_ >= 0) {
            char buf[256];
            for (ssize_t n; (n = read(stdout_, buf, sizeof buf)) > 0;) rest->append(buf, static_cast<size_t>(n));
        }
        if (stdout_ >= 0) close(stdout_);
        stdout_ = -1;
        int status = -1;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

}  // namespace qvtest
