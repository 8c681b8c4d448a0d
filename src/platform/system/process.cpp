/*
 * Puts a shut-down callback and std::exit behind ProcessControl. The callback runs on the caller's
 * thread, and the process goes on after requestTerminate unless the callback itself ends it.
 */
#include "platform/system/process.h"

#include <cstdlib>

namespace platform {
namespace {

class HostProcessControl final : public ProcessControl {
public:
    explicit HostProcessControl(void (*handler)()) : handler_(handler) {}
    void requestTerminate() override {
        if (handler_) handler_();
    }
    [[noreturn]] void exit(int status) override { std::exit(status); }

private:
    void (*handler_)();
};

}  // namespace

std::unique_ptr<ProcessControl> makeProcessControl(void (*terminateHandler)()) {
    return std::make_unique<HostProcessControl>(terminateHandler);
}

}  // namespace platform
