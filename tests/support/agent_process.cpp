/*
 * Spawns a child process with its standard output on a pipe, reads that pipe through poll, and
 * reaps the child. startAgent fills in the pid and the read end that the other functions work on.
 * waitForExit comes last, since it closes the descriptor.
 */
#include "support/agent_process.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qvtest {

AgentProcess startAgent(const std::string& agentPath, const std::filesystem::path& session,
                        const std::vector<std::string>& more) {
    AgentProcess agent;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return agent;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> words = {agentPath, "--session", session.string()};
    words.insert(words.end(), more.begin(), more.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change from here until the spawn.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (posix_spawn(&agent.pid, agentPath.c_str(), &actions, nullptr, argv.data(), environ) != 0) agent.pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, a reader would see no end of file after the child
    // exits.
    close(pipeFds[1]);
    agent.out = pipeFds[0];
    return agent;
}

std::string readUntil(int fd, const std::string& text) {
    std::string got;
    char c;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 60000) > 0 && read(fd, &c, 1) == 1) {
        got += c;
        // Reading single bytes leaves whatever follows this line in the pipe for the next reader.
        if (c == '\n' && got.find(text) != std::string::npos) break;
    }
    return got;
}

std::string readAvailable(int fd) {
    std::string got;
    char c;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && read(fd, &c, 1) == 1) got += c;
    return got;
}

int waitForExit(AgentProcess& agent) {
    int status = 0;
    // The raw wait status is kept: on Linux exit code 3 arrives as 768, so callers need
    // WEXITSTATUS.
    if (agent.pid <= 0 || waitpid(agent.pid, &status, 0) != agent.pid) status = -1;
    close(agent.out);
    agent.out = -1;
    return status;
}

}  // namespace qvtest
