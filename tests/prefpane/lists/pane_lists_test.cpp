// The real pane with its view: a device that arrives while it is shown
// appears in the device table with its applications, and the selection
// survives leaving and entering again.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QWidget>

#include <memory>

#include "platform/foundation/defaults.h"
#include "prefpane/pane/device_records.h"
#include "prefpane/pane/main_list_selection.h"
#include "prefpane/pane/pane.h"
#include "prefpane/qt_application.h"
#include "prefpane/real_pane_fixture.h"
#include "services/errors.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"
#include "settings/store.h"
#include "settings/user_info.h"
#include "sim/catalogue.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/system.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace qvtest {
namespace {

// Leaves and enters the same pane object within one test, so what is remembered has to outlive the
// records.
class PaneLists : public RealPaneTest {
protected:
    sim::PlugOptions ids(uint16_t vendorID) {
        sim::PlugOptions o;
        o.vendorID = vendorID;
        // The product is the same for both devices, so only the vendor tells them apart.
        o.productID = 1;
        return o;
    }

    // The machine's shared folders, inside the test's folder.
    ScopedEnv local{"QV_LOCAL_DOMAIN", dir.path().c_str()};
};

TEST_F(PaneLists, ADeviceShownWhileSelectedIsListedAndRememberedAcrossEntries) {
    // The device records exist from here until willUnselect(), which drops them.
    pane->willSelect();
    pane->didSelect();
    ASSERT_TRUE(pane->deviceRecords());
    ASSERT_TRUE(pane->deviceTable && pane->appPopupButton);
    EXPECT_EQ(pane->deviceTable->model()->rowCount(), 0);

    sim::plugUsbMouse(session.devices(), 5, ids(0x0701));
    sim::plugUsbMouse(session.devices(), 5, ids(0x0702));
    // Plugging only queues the arrival; the records and the table learn of both devices when the
    // queue runs.
    session.runtime().runPending();
    ASSERT_EQ(pane->deviceTable->model()->rowCount(), 2);
    // The first device to arrive is selected without a user's choice, which also gives the pane
    // its current device.
    EXPECT_EQ(pane->deviceTable->currentIndex().row(), 0);
    ASSERT_TRUE(pane->currentDevice);
    EXPECT_EQ(pane->appPopupButton->count(), 1) << "the new device's default application";

    VT802DeviceClass* second = pane->deviceRecords()->deviceList().arrangedObjects()[1];
    // Picks the row that is not selected by default, so finding it again later can't be mere
    // chance.
    pane->deviceRecords()->deviceList().setSelectionIndex(1);
    EXPECT_EQ(pane->currentDevice, second);
    // Copied as a string, because the device pointer belongs to the entry that ends below and
    // can't be compared after it.
    const std::string remembered = second->index();
    ASSERT_TRUE(pane->shouldUnselect());
    pane->willUnselect();
    EXPECT_FALSE(pane->deviceRecords());
    EXPECT_EQ(pane->currentDevice, nullptr);

    pane->willSelect();
    pane->didSelect();
    ASSERT_TRUE(pane->currentDevice);
    // The device object may be a new one after entering again, so the stored identity is compared
    // and not the address.
    EXPECT_EQ(pane->currentDevice->index(), remembered);
    EXPECT_EQ(pane->deviceTable->currentIndex().row(), 1);
    EXPECT_TRUE(session.system().alerts().shown().empty());
    // Ends the second entry, so every willSelect() here has its willUnselect().
    pane->willUnselect();
}

}  // namespace
}  // namespace qvtest
