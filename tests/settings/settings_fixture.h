#pragma once
// A simulated session, a fresh home and a bundle that carries the source
// tree's store model, for the settings tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/bundle.h"
#include "services/errors.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"
#include "settings/dictionaries.h"
#include "settings/store.h"
#include "settings/user_info.h"
#include "sim/session.h"
#include "support/bundles.h"
#include "support/buttons.h"
#include "support/test_home.h"

namespace qvtest {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = makeModelBundle(dir.path());
        ASSERT_TRUE(bundle);
        VT810takeErrorBuf();
    }

    std::unique_ptr<VT814Context> open(const std::filesystem::path& file, bool readOnly) {
        std::unique_ptr<VT814Context> moc;
        platform::Error error;
        int status = VT814createMOC(file, &*bundle, readOnly, &moc, &error);
        EXPECT_EQ(status, 0) << error.description;
        return moc;
    }

    std::filesystem::path storeFile() const { return dir.path() / "Device.qvsetting"; }

    TempHome home;
    TempDir dir;
    sim::Session session;
    std::optional<platform::Bundle> bundle;
};

// A store open for writing with one device in it.
class DeviceTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        moc = open(storeFile(), false);
        ASSERT_TRUE(moc);
        device = VT814insertDevice(moc.get());
        ASSERT_TRUE(device);
    }

    std::unique_ptr<VT814Context> moc;
    VT802DeviceClass* device = nullptr;
};

// The device's default application too, and actions made in it with a
// function of the given selector.
class ActionsTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (HasFatalFailure()) return;
        def = device->insertDefApplication();
        ASSERT_TRUE(def);
    }

    VT804ActionClass* make(const char* selector, uint64_t button, std::string_view scroll,
                           platform::Dictionary extra = {}, uint64_t modkeys = 0) {
        VT804ActionClass* a = def->insertActionWithButton(button, scroll, modkeys);
        platform::Dictionary f = std::move(extra);
        f["Selector"] = selector;
        a->setFuncWithDictionary(&f);
        return a;
    }

    VT803AppClass* def = nullptr;
};

}  // namespace qvtest
