#pragma once
// The built agent program run by a test as a process of its own, on a
// session file, with its standard output read back. Nothing here sleeps: a
// reader waits for the agent's own lines, at most a minute of silence.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

struct AgentProcess {
    pid_t pid = 0;
    int out = -1;  // its standard output
};

// Starts the agent at agentPath with --session FILE and the further
// arguments, in this process's environment (its home and its bus).
AgentProcess startAgent(const std::string& agentPath, const std::filesystem::path& session,
                        const std::vector<std::string>& more = {});
// Reads the agent's output up to the end of the line that contains text (or
// to its end, or a minute of silence); answers what was read.
std::string readUntil(int fd, const std::string& text);
// What the agent has written so far and not yet read.
std::string readAvailable(int fd);
// Waits for the agent to end; answers its wait status.
int waitForExit(AgentProcess& agent);

}  // namespace qvtest
