/*
 * Gives a session that discards every handler unstored, so no observer ever runs, and that answers
 * the lock state as unknown.
 */
#include "platform/workspace/session.h"

namespace platform {
namespace {

class QuietSession final : public UserSession {
public:
    ObserverId addObserver(Handler) override { return next_++; }
    void removeObserver(ObserverId) override {}
    std::optional<bool> screenIsLocked() override { return std::nullopt; }

private:
    ObserverId next_ = 1;
};

}  // namespace

std::unique_ptr<UserSession> makeHostUserSession() { return std::make_unique<QuietSession>(); }

}  // namespace platform
