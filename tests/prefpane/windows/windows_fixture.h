#pragma once
// The simulated session with a store holding one device, a local web
// service that the pane's web requests go to, and Qt's offscreen platform.

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/defaults.h"
#include "platform/foundation/plist.h"
#include "platform/net/http_test_server.h"
#include "prefpane/qt_application.h"
#include "services/command_channel.h"
#include "services/web_requests.h"
#include "settings/settings_fixture.h"

namespace qvtest {

class WindowsTest : public DeviceTest {
protected:
    // Before any widget of a derived fixture is made.
    WindowsTest() { qtApplication(); }

    void SetUp() override {
        DeviceTest::SetUp();
        if (HasFatalFailure()) return;
        platform::defaults::set(kVT836uploadBaseURLKey, server.url(), kQV724agentBundleIdentifier);
        platform::defaults::set(kVT836updateBaseURLKey, server.url(), kQV724agentBundleIdentifier);
    }

    static HttpTestServer::Reply plistReply(const platform::Value& value) {
        return {200, *platform::serializePlist(value, platform::PlistFormat::Xml), "application/xml", false};
    }

    HttpTestServer server;
};

}  // namespace qvtest
