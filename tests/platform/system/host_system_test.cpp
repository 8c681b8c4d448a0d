/*
 * Fills an empty Platform from the Linux host and compares the user and group facts with the
 * system's own, then checks that the workspace and alert slots answer without ending a real
 * process or waiting for a user.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/system/host.h"

namespace {

TEST(HostSystem, FillsTheSlotsWithTheLinuxMachinesFacts) {
    platform::HostSystem host = platform::makeHostSystem();
    platform::Platform p;
    host.fill(p);
    // Fatal on failure, because the checks below dereference these pointers.
    ASSERT_TRUE(p.alerts && p.process && p.facts && p.workspace);

    EXPECT_EQ(p.facts->systemVersion(), platform::kNewestKnownSystemVersion);
    EXPECT_EQ(p.facts->userID(), static_cast<uint32_t>(::getuid()));
    EXPECT_EQ(p.facts->groupID(), static_cast<uint32_t>(::getgid()));
    EXPECT_FALSE(p.facts->userName().empty());
    std::string model;
    EXPECT_EQ(p.facts->modelIdentifier(model), 0);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(model.rfind("Linux", 0), 0u) << model;

    EXPECT_TRUE(p.workspace->runningApplications().empty());
    EXPECT_FALSE(p.workspace->terminate(::getpid())) << "never asks a real process to quit";
    EXPECT_EQ(p.alerts->runModal({platform::AlertStyle::Error, "Test alert", "ignore", {"OK", "Cancel"}}), 0);
}

}  // namespace
