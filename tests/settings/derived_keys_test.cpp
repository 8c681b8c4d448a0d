// The pane observes derived keys of devices and applications; each must hear
// of a change to the stored key it is made from, however many levels down.

#include <string>
#include <vector>

#include "settings/device_options.h"
#include "settings/device_settings.h"
#include "settings_fixture.h"

namespace {

class DerivedKeysTest : public qvtest::DeviceTest {};

TEST_F(DerivedKeysTest, ObserversOfDerivedKeysHearOfTheStoredKeysBeneath) {
    VT803AppClass* app = device->insertDefApplication();
    ASSERT_TRUE(app);
    std::vector<std::string> seen;
    auto wheel = app->observe("QV603wheelModeIX",
                              [&](platform::store::Object&, const std::string& k) { seen.push_back("wheel:" + k); });
    auto snapping = app->observe("actualSnapping",
                                 [&](platform::store::Object&, const std::string& k) { seen.push_back("snap:" + k); });
    auto icon = device->observe("QV702statusIcon",
                                [&](platform::store::Object&, const std::string& k) { seen.push_back("icon:" + k); });

    setQV603wheelMode(*app, "Free Spin");
    app->setValue("snapping", "Close Button");
    device->setValue("actionDisabled", true);
    EXPECT_EQ(seen, (std::vector<std::string>{"wheel:setupCommand", "snap:snapping", "icon:actionDisabled"}));
}

}  // namespace
