#pragma once
// The stored settings of a session file: each device's actions per
// application, written into the settings store of the current home before
// the agent starts, as the pane would have saved them.

#include <string>

namespace platform {
class Bundle;
}
namespace sim {
class SessionPlayer;
}

// Runs while the player's devices are plugged (SessionPlayer::setUp). False
// with error set to "line N: what is wrong" (or the store's failure) when a
// setting cannot be stored; nothing is saved then.
[[nodiscard]] bool storeSessionSettings(const sim::SessionPlayer& player, const platform::Bundle* modelBundle,
                                        std::string* error);
