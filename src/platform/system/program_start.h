#pragma once
// What each of the two programs does as it starts: find its own bundle, take
// SIGTERM and SIGINT through its main loop, and, for a simulated session,
// live in a home of its own.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/foundation/bundle.h"

namespace platform {

class RunLoop;

// The bundle of the running program, whose executable sits in
// <bundle>/Contents/MacOS; none when it cannot be read.
std::optional<Bundle> bundleOfExecutable();

// SIGTERM and SIGINT as work on the main loop: the handler only writes a byte
// into a pipe that the loop watches, so the program's shut-down runs on the
// main thread like any other work. (A handler, not a blocked mask: the
// programs started later must not inherit the signals blocked.)
// False, with errno set, when the pipe cannot be made.
bool catchStopSignals();
// Runs stop on the loop for each signal caught; after catchStopSignals.
void watchStopSignals(RunLoop& loop, std::function<void()> stop);

// HOME and the XDG base folders below it.
void useHome(const std::filesystem::path& home);
// A new folder under TMPDIR (or /tmp) named prefix-XXXXXX, used as the home;
// none, with errno set, when it cannot be made.
std::optional<std::filesystem::path> makeTemporaryHome(std::string_view prefix);

}  // namespace platform
