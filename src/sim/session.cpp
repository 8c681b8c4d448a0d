#include "sim/session.h"

#include "platform/net/http.h"
#include "platform/platform.h"
#include "sim/accessibility.h"
#include "sim/admin_rights.h"
#include "sim/devices.h"
#include "sim/keyboard.h"
#include "sim/local_distributed.h"
#include "sim/programs.h"
#include "sim/runtime.h"
#include "sim/system.h"
#include "sim/virtual_clock.h"
#include "sim/virtual_run_loop.h"
#include "sim/window_server.h"

namespace sim {

Session::Session()
    : runtime_(std::make_unique<Runtime>()),
      system_(std::make_unique<System>()),
      keyboard_(std::make_unique<Keyboard>()),
      devices_(std::make_unique<Devices>()),
      windowServer_(std::make_unique<WindowServer>(runtime_->mainLoop(), runtime_->clock(), system_->workspace())),
      accessibility_(std::make_unique<Accessibility>(windowServer_->windows())),
      adminRights_(std::make_unique<AdminRights>()),
      programs_(std::make_unique<Programs>(system_->workspace(), runtime_->clock())),
      http_(platform::makeCurlHttp()) {
    platform::Platform p;
    runtime_->fill(p);
    system_->fill(p);
    keyboard_->fill(p);
    devices_->fill(p);
    windowServer_->fill(p);
    accessibility_->fill(p);
    p.http = http_.get();
    p.adminRights = adminRights_.get();
    p.programs = programs_.get();
    // Notifications posted in this session come from the simulated user, so
    // a sender check sees the same uid the system facts report.
    runtime_->distributed().setUid(system_->facts().userID());
    // The platform expert carries the machine's serial, as the registry of a
    // Mac does; the facts stay the one place a test changes it.
    devices_->defineClass("IOPlatformExpertDevice", "IOService");
    platform::Dictionary expert;
    if (auto serial = system_->facts().serialNumber()) expert["IOPlatformSerialNumber"] = *serial;
    const EntryId expertEntry = devices_->addEntry(0, "IOPlatformExpertDevice", std::move(expert));
    system_->facts().observeSerialNumber([this, expertEntry](const std::optional<std::string>& serial) {
        if (serial)
            devices_->setProperty(expertEntry, "IOPlatformSerialNumber", *serial);
        else
            devices_->removeProperty(expertEntry, "IOPlatformSerialNumber");
    });
    platform::install(p);
}

Session::~Session() {
    system_->facts().observeSerialNumber(nullptr);
    platform::uninstall();
    // Workers of the runtime may still call into the other parts while they
    // wind down, so the runtime goes first and the rest after it.
    runtime_.reset();
    windowServer_.reset();
    accessibility_.reset();
    devices_.reset();
    keyboard_.reset();
    system_.reset();
}

}  // namespace sim
