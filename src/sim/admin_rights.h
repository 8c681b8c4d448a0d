#pragma once
// The simulated session's administrator rights: the user's answers to the
// authentication dialog and the privileged tools' exit statuses are what a
// test scripts; every request and every argument vector is recorded. Nothing
// is ever run.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/admin_rights.h"

namespace sim {

class AdminRights final : public platform::AdminRights {
public:
    int create(std::unique_ptr<platform::Authorization>& out) override;
    int copyAdminRight(platform::Authorization& authorization) override;
    int execute(platform::Authorization& authorization, const std::string& tool,
                const std::vector<std::string>& arguments) override;

    // Test side. A status other than 0 makes every create fail with it.
    void setCreateStatus(int status);
    // The answer to the next request of the right (granted, 0, when none is
    // scripted): platform::kErrAuthorizationDenied, ...Canceled, or any status.
    void answerNextRequest(int status);
    // The status of the next privileged run (0 when none is scripted).
    void answerNextRun(int status);

    struct Run {
        std::string tool;
        std::vector<std::string> arguments;
        friend bool operator==(const Run&, const Run&) = default;
    };
    int requests() const;            // how often the dialog was shown
    std::vector<Run> runs() const;   // every privileged run asked for, in order
    int liveAuthorizations() const;  // created and not yet freed

private:
    class Token;
    mutable std::mutex m_;
    int createStatus_ = 0;
    std::deque<int> requestAnswers_;
    std::deque<int> runAnswers_;
    int requests_ = 0;
    std::vector<Run> runs_;
    std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace sim
