/*
 * Plays the authorization sequence with scripted answers: create hands out a Token, copyAdminRight
 * marks it granted when the answer is 0, and execute accepts only a granted one. Queued answers
 * are used up in order, and an empty queue answers 0. One mutex guards scripts and records; the
 * live count is an atomic shared with the tokens.
 */
#include "sim/admin_rights.h"

namespace sim {

// Counts itself among the live authorizations while it exists, so a test sees
// whether the product freed what it was given. The count outlives the
// session part, since the product may free an authorization late.
class AdminRights::Token final : public platform::Authorization {
public:
    explicit Token(std::shared_ptr<std::atomic<int>> live) : live_(std::move(live)) { ++*live_; }
    ~Token() override { --*live_; }
    bool granted = false;

private:
    std::shared_ptr<std::atomic<int>> live_;
};

int AdminRights::create(std::unique_ptr<platform::Authorization>& out) {
    // Frees any earlier authorization first, so a failed create leaves the output empty.
    out.reset();
    int status = 0;
    {
        std::lock_guard lock(m_);
        status = createStatus_;
    }
    if (status == 0) out = std::make_unique<Token>(live_);
    return status;
}

int AdminRights::copyAdminRight(platform::Authorization& authorization) {
    std::lock_guard lock(m_);
    ++requests_;
    int status = 0;
    if (!requestAnswers_.empty()) {
        status = requestAnswers_.front();
        requestAnswers_.pop_front();
    }
    // The cast relies on the authorization having come from create. A later refusal does not take
    // the grant back.
    if (status == 0) static_cast<Token&>(authorization).granted = true;
    return status;
}

int AdminRights::execute(platform::Authorization& authorization, const std::string& tool,
                         const std::vector<std::string>& arguments) {
    std::lock_guard lock(m_);
    // A refused run is not recorded and leaves the scripted answers for the next one.
    if (!static_cast<Token&>(authorization).granted) return platform::kErrAuthorizationDenied;
    runs_.push_back({tool, arguments});
    if (runAnswers_.empty()) return 0;
    const int status = runAnswers_.front();
    runAnswers_.pop_front();
    return status;
}

void AdminRights::setCreateStatus(int status) {
    std::lock_guard lock(m_);
    createStatus_ = status;
}

void AdminRights::answerNextRequest(int status) {
    std::lock_guard lock(m_);
    requestAnswers_.push_back(status);
}

void AdminRights::answerNextRun(int status) {
    std::lock_guard lock(m_);
    runAnswers_.push_back(status);
}

int AdminRights::requests() const {
    std::lock_guard lock(m_);
    return requests_;
}

std::vector<AdminRights::Run> AdminRights::runs() const {
    std::lock_guard lock(m_);
    return runs_;
}

int AdminRights::liveAuthorizations() const { return *live_; }

}  // namespace sim
