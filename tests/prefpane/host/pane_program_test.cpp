// The built pane program: without a display it says so and fails; with one
// it hosts the pane on a session file's machine and ends cleanly, quitting
// the agent it started for that machine. Each case waits for the program's
// end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/private_bus.h"
#include "support/test_home.h"

extern char** environ;

namespace {

struct Outcome {
    int status = -1;  // the exit status, or -1 when it did not exit
    std::string errors;
};

// Runs the pane with this process's environment less the display variables,
// with the given ones added or replaced.
Outcome runPane(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                                          [&](const std::string& extra) { return extra.starts_with(name); });
        if (replaced || name == "DISPLAY=" || name == "WAYLAND_DISPLAY=" || name == "QT_QPA_PLATFORM=") continue;
        env.push_back(entry);
    }
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<std::string> args{QV_PANE_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    Outcome outcome;
    int err[2];
    if (pipe(err) != 0) return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    if (spawned == 0) {
        // Up to the pane's end, not the pipe's: the agent it starts shares
        // the pipe. What the pane writes fits in the pipe meanwhile.
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
        fcntl(err[0], F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) outcome.errors.append(buffer, n);
    }
    close(err[0]);
    return outcome;
}

TEST(PaneProgram, RefusesWithoutADisplayAndBadArguments) {
    const Outcome noDisplay = runPane({"--session", QV_DEMO_SESSION}, {});
    EXPECT_EQ(noDisplay.status, 1);
    EXPECT_NE(noDisplay.errors.find("no display"), std::string::npos) << noDisplay.errors;

    const Outcome unknown = runPane({"--verbose"}, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.errors.find("usage: Quorvel"), std::string::npos) << unknown.errors;

    const Outcome missing = runPane({"--session", "/nonexistent/demo.session"}, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(missing.status, 2) << missing.errors;
}

TEST(PaneProgram, HostsThePaneOnTheSessionAndSavesEachTab) {
    // A bus of its own: the agents the pane quits at its end are the ones on
    // its bus, never another test's.
    qvtest::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    qvtest::TempDir dir("pane");
    const std::filesystem::path shots = dir.path() / "shots";
    const Outcome run = runPane({"--session", QV_DEMO_SESSION, "--screenshots", shots.string()},
                                {"QT_QPA_PLATFORM=offscreen", "DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(std::filesystem::exists(shots / "main-window.png"));
    // Then the sheets, each opened from the pane as the user would.
    for (const char* sheet : {"sheet-device-list.png", "sheet-action-editor.png"})
        EXPECT_TRUE(std::filesystem::exists(shots / sheet)) << sheet << "\n" << run.errors;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(shots)) files += entry.is_regular_file();
    // The window as shown, then once for each of the pane's tabs.
    EXPECT_GT(files, 1u);
    EXPECT_EQ(run.errors.find("ERROR: AddressSanitizer"), std::string::npos) << run.errors;
}

}  // namespace
