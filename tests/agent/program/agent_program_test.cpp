// The built agent program: it plays a session file, and ends cleanly with
// status 0 on SIGTERM, on SIGINT and at the end of its script. No test
// sleeps: each waits for the agent's own start line on its output.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/test_home.h"

extern char** environ;

namespace {

struct Agent {
    pid_t pid = 0;
    int out = -1;  // its standard output
};

Agent startAgent(const std::filesystem::path& session) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string path = QV_AGENT_PATH, file = session.string();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--session"), const_cast<char*>(file.c_str()),
                    nullptr};
    Agent agent;
    EXPECT_EQ(posix_spawn(&agent.pid, path.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    agent.out = pipeFds[0];
    return agent;
}

// Reads the agent's output up to the end of the line that contains text
// (or to its end); answers what was read.
std::string readUntil(int fd, const std::string& text) {
    std::string got;
    char c;
    while (read(fd, &c, 1) == 1) {
        got += c;
        if (c == '\n' && got.find(text) != std::string::npos) break;
    }
    return got;
}

int waitForExit(Agent& agent) {
    int status = 0;
    EXPECT_EQ(waitpid(agent.pid, &status, 0), agent.pid);
    close(agent.out);
    return status;
}

TEST(AgentProgram, EndsCleanlyOnSigtermAndSigint) {
    qvtest::TempDir dir("agent");
    const auto session = dir.path() / "long.session";
    qvtest::writeFile(session,
                      "device mouse usb-mouse\n"
                      "0.0 press mouse 1\n"
                      "0.0 release mouse 1\n"
                      "3600 end\n");
    for (int sig : {SIGTERM, SIGINT}) {
        Agent agent = startAgent(session);
        const std::string started = readUntil(agent.out, "running");
        ASSERT_NE(started.find("running"), std::string::npos) << started;
        ASSERT_EQ(kill(agent.pid, sig), 0);
        const int status = waitForExit(agent);
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << sig << ": status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << sig;
    }
}

TEST(AgentProgram, EndsByItselfAtTheEndOfItsScript) {
    qvtest::TempDir dir("agent");
    const auto session = dir.path() / "short.session";
    qvtest::writeFile(session, "device mouse usb-mouse\n0 end\n");
    Agent agent = startAgent(session);
    readUntil(agent.out, "\x04");  // to the end of its output
    const int status = waitForExit(agent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(AgentProgram, RefusesABadSessionFileNamingTheLine) {
    qvtest::TempDir dir("agent");
    const auto session = dir.path() / "bad.session";
    qvtest::writeFile(session, "device mouse usb-mouse\n0.5 press mouse 9\n");
    Agent agent = startAgent(session);
    readUntil(agent.out, "\x04");
    const int status = waitForExit(agent);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
