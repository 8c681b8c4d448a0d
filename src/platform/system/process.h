#pragma once
// Ending the process. A test installs a version that lets it observe a fatal
// end instead of losing the test program.

#include <memory>

namespace platform {

class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Asks the application to terminate in its orderly way (its delegate may
    // still refuse); returns when the request is handed over.
    virtual void requestTerminate() = 0;
    // Ends the process with the status; never returns.
    [[noreturn]] virtual void exit(int status) = 0;
};

// The real process: a request to terminate runs the handler given (the
// deliverable's orderly shut-down), or does nothing without one; exit ends
// the process through std::exit so that static destructors run.
std::unique_ptr<ProcessControl> makeProcessControl(void (*terminateHandler)() = nullptr);

}  // namespace platform
