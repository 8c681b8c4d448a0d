/*
 * Checks two text windows of the pane: a sheet that lists the HID devices in the registry and a
 * small log viewer. Opening the sheet shows a waiting text, and the listing is built in the next
 * pass of the loop, decoded and put in its place. Closing brings the waiting text back and cancels
 * a listing still due, so tests must run the loop between opening and reading.
 */
#include "prefpane/sheets/registry_dump.h"

#include <QPlainTextEdit>
#include <QWidget>

#include "platform/platform.h"
#include "prefpane/sheets/log_window.h"
#include "sim/catalogue.h"
#include "sim/devices.h"
#include "sim/runtime.h"
#include "sim/system.h"
#include "windows_fixture.h"

namespace {

TEST(RegistryListing, TextOfTheListing) {
    EXPECT_EQ(QV229decodeListing(""), "ioreg error.");
    EXPECT_EQ(QV229decodeListing("caf\xC3\xA9"), QString::fromUtf8("café"));
    // The single byte E9 is not complete UTF-8. Read as Latin-1 it is é, so one odd byte does not
    // cost the whole listing.
    EXPECT_EQ(QV229decodeListing("caf\xE9"), QString::fromUtf8("café")) << "no UTF-8: read byte by byte";
}

class RegistryDump : public qvtest::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        window.resize(400, 300);
        window.show();
    }
    QWidget window;
    // Receives a function, not the window, and asks it for the parent. The window is declared
    // first and so outlives the sheet attached to it.
    QV229IORegWinDelegate dump{[this] { return &window; }};
};

TEST_F(RegistryDump, ShowsTheWaitingTextThenEveryHidDeviceUnwrapped) {
    // The product name contains quotes on purpose: the listing must escape them, or the value
    // would seem to end early. Vendor 0x046D is listed in decimal as 1133.
    sim::plugUsbMouse(session.devices(), 3, {.vendorID = 0x046D, .productID = 0xC077, .product = "Long \"Mouse\""});
    dump.showIORegWindow();
    ASSERT_EQ(attachedSheet(&window), dump.mainWindow());
    EXPECT_EQ(dump.text(), "Please wait...");
    session.runtime().runPending();
    const std::string listing = dump.text().toStdString();
    EXPECT_EQ(listing, QV229registryListing(platform::registry()));
    EXPECT_NE(listing.find("+-o "), std::string::npos) << listing;
    EXPECT_NE(listing.find("\"VendorID\" = 1133\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\"Product\" = \"Long \\\"Mouse\\\"\"\n"), std::string::npos) << listing;
    EXPECT_EQ(dump.mainWindow()->findChild<QPlainTextEdit*>()->lineWrapMode(), QPlainTextEdit::NoWrap);

    qvtest::TempDir out("dump");
    ASSERT_TRUE(dump.save(out.path() / kQV229fileName));
    EXPECT_EQ(qvtest::readFile(out.path() / kQV229fileName), listing);

    EXPECT_TRUE(dump.cancelByPrefPane());
    EXPECT_FALSE(attachedSheet(&window));
    EXPECT_EQ(dump.text(), "Please wait...");

    // Reopening lists again, and a listing due for a closed opening is dropped.
    sim::plugTrackball(session.devices());
    dump.showIORegWindow();
    // Closed before the loop has run, so the scheduled listing finds its opening gone and must not
    // overwrite the waiting text.
    dump.closeIORegWindow();
    session.runtime().runPending();
    EXPECT_EQ(dump.text(), "Please wait...");
    dump.showIORegWindow();
    session.runtime().runPending();
    EXPECT_EQ(dump.text().toStdString(), QV229registryListing(platform::registry()));
    // The trackball plugged in meanwhile makes the difference, which shows that the registry is
    // read anew and the first listing is not kept.
    EXPECT_NE(dump.text().toStdString(), listing);
}

TEST_F(RegistryDump, AnEmptyRegistryAndAFailedSaveAreSaid) {
    // No device is plugged in here, so the listing is empty and the error text takes its place.
    dump.showIORegWindow();
    session.runtime().runPending();
    EXPECT_EQ(dump.text(), "ioreg error.");
    EXPECT_FALSE(dump.save("/nonexistent-folder/IORegistry.txt"));
    const auto shown = session.system().alerts().shown();
    ASSERT_EQ(shown.size(), 1u);
    // The alert names just the last part of the path.
    EXPECT_EQ(shown[0].alert.message, "The file “IORegistry.txt” could not be saved.");
}

// Opening creates no window here, yet text and commands still work on a log whose window stays
// hidden.
TEST_F(RegistryDump, TheLogWindowIsNeverOpenedAndItsCommandsWork) {
    QV219LogWinDelegate log;
    log.openLogViewer();
    EXPECT_FALSE(log.window());
    log.closeLogViewer();  // nothing to close

    log.putLogViewer("one\n");
    // Empty text adds nothing, not even a line end.
    log.putLogViewer("");
    EXPECT_TRUE(log.doCommandBySelector(QV219LogWinDelegate::Command::InsertNewline));
    EXPECT_EQ(log.text(), "one\n---\n");
    qvtest::TempDir out("log");
    ASSERT_TRUE(log.saveLogViewer(out.path() / kQV219fileName));
    EXPECT_EQ(qvtest::readFile(out.path() / kQV219fileName), "one\n---\n");
    // False means the command was not handled; the ones that add a divider or clear the text
    // return true.
    EXPECT_FALSE(log.doCommandBySelector(QV219LogWinDelegate::Command::Other));
    EXPECT_TRUE(log.doCommandBySelector(QV219LogWinDelegate::Command::DeleteBackward));
    EXPECT_EQ(log.text(), "");
    EXPECT_FALSE(log.window()->isVisible());
}

}  // namespace
