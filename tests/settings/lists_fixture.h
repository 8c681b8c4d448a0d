#pragma once
// A store with one device, its default application and one other
// application, for the tests of effective lists, chords and device options.

#include <memory>
#include <set>
#include <string>

#include "settings/action_lists.h"
#include "settings/definitions.h"
#include "settings/device_settings.h"
#include "settings_fixture.h"

namespace qvtest {

class ListsTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        if (HasFatalFailure()) return;
        app = device->insertApplicationWithObject(platform::Dictionary{{"matchingKey", "Safari.app"}});
        ASSERT_TRUE(app);
    }

    static platform::Dictionary func(const char* selector) { return platform::Dictionary{{"Selector", selector}}; }

    VT804ActionClass* add(VT803AppClass* owner, uint64_t button, const std::string& scroll, uint64_t modkeys,
                          const platform::Dictionary& f) {
        VT804ActionClass* a = owner->insertActionWithButton(button, scroll, modkeys);
        a->setFuncWithDictionary(&f);
        return a;
    }

    void define(platform::Dictionary content) {
        device->setDeviceDefinition(std::make_shared<VT834DeviceDefinition>("Test", std::move(content)));
        setQV702baseActionList(*device, std::nullopt);
    }

    // The selector of the operation's entry in a list, "-" when none.
    static std::string kindAt(const VT804ActionList& list, uint64_t button, const std::string& scroll,
                              uint64_t modkeys) {
        for (const auto& a : list)
            if (a->isEqualToButton(button, scroll, modkeys)) return a->selector();
        return "-";
    }

    static std::set<std::string> operations(const VT804ActionList& list) {
        std::set<std::string> ops;
        for (const auto& a : list) ops.insert(a->operation());
        return ops;
    }

    VT803AppClass* app = nullptr;
};

}  // namespace qvtest
