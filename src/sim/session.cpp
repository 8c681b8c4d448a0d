#include "sim/session.h"

#include "platform/platform.h"
#include "sim/keyboard.h"
#include "sim/runtime.h"
#include "sim/system.h"

namespace sim {

Session::Session()
    : runtime_(std::make_unique<Runtime>()),
      system_(std::make_unique<System>()),
      keyboard_(std::make_unique<Keyboard>()) {
    platform::Platform p;
    runtime_->fill(p);
    system_->fill(p);
    keyboard_->fill(p);
    platform::install(p);
}

Session::~Session() {
    platform::uninstall();
    // Workers of the runtime may still call into the system part while they
    // wind down, so the runtime goes first.
    runtime_.reset();
    system_.reset();
}

}  // namespace sim
