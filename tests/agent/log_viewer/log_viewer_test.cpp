// The agent's log window on Qt's offscreen platform, served by the agent's
// own run loop.

#include "agent/log_viewer/log_viewer.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include "agent/engine/engine_fixture.h"

namespace qvtest {
namespace {

class LogViewer : public EngineFixture {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "log_viewer_test";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);  // for the life of the process
        (void)application;
    }

    void SetUp() override {
        EngineFixture::SetUp();
        if (HasFatalFailure()) return;
        startAgent();
        ASSERT_TRUE(controller->eventTapInstalled());
        ASSERT_TRUE(controller->eventTapEnabled());
        viewerPtr = std::make_unique<QV192LogViewer>(*controller);
    }
    void TearDown() override {
        viewerPtr.reset();
        EngineFixture::TearDown();
    }

    // What the agent's loop hands Qt: at least one pass of its pump.
    void serve() { advance(2 * kQV192pumpInterval); }
    // Another window of the session becomes key.
    void activateOther() {
        other.show();
        other.activateWindow();
        serve();
        EXPECT_EQ(QApplication::activeWindow(), &other);
    }

    std::unique_ptr<QV192LogViewer> viewerPtr;
    QV192LogViewer& viewer() { return *viewerPtr; }
    QWidget other;
};

TEST_F(LogViewer, TheTapStandsAsideOnlyWhileTheWindowIsKey) {
    viewer().openLogViewer();
    serve();
    ASSERT_EQ(QApplication::activeWindow(), viewer().window());
    EXPECT_FALSE(controller->eventTapEnabled()) << "key";

    activateOther();
    EXPECT_TRUE(controller->eventTapEnabled()) << "resigned";

    viewer().window()->activateWindow();
    serve();
    EXPECT_FALSE(controller->eventTapEnabled()) << "key again";

    viewer().closeLogViewer();
    serve();
    EXPECT_FALSE(viewer().isOpen());
    EXPECT_TRUE(controller->eventTapEnabled()) << "closed";

    // Closed, the window no longer decides: another window coming and going
    // leaves the tap on. (The pump stopped with the window, so Qt's events
    // are handed over here.)
    other.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &other);
    other.hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->eventTapEnabled());
}

TEST_F(LogViewer, ShutDownWithTheWindowOpenLeavesNoTapOff) {
    viewer().openLogViewer();
    serve();
    ASSERT_FALSE(controller->eventTapEnabled());
    viewer().closeLogViewer();
    EXPECT_TRUE(controller->eventTapEnabled()) << "before the tap goes";
    controller->stop();
    EXPECT_FALSE(controller->eventTapInstalled());

    // Without a tap the window changes nothing.
    viewer().openLogViewer();
    serve();
    viewer().closeLogViewer();
    serve();
    EXPECT_FALSE(controller->eventTapEnabled());
}

TEST_F(LogViewer, ReturnAddsASeparatorDeleteEmptiesTheView) {
    viewer().openLogViewer();
    serve();
    viewer().putLogViewer("started\n");
    viewer().putLogViewer("");
    QTest::keyClick(viewer().logView(), Qt::Key_Return);
    EXPECT_EQ(viewer().logView()->toPlainText(), "started\n-----\n");
    QTest::keyClick(viewer().logView(), Qt::Key_A);
    EXPECT_EQ(viewer().logView()->toPlainText(), "started\n-----\na") << "other keys are the view's";
    QTest::keyClick(viewer().logView(), Qt::Key_Backspace);
    EXPECT_EQ(viewer().logView()->toPlainText(), "");
}

TEST_F(LogViewer, SavingWritesUtf8AndAFailureIsReported) {
    viewer().openLogViewer();
    serve();
    viewer().putLogViewer(QString::fromUtf8("Maus über Bluetooth\n"));
    const QString path = QString::fromStdString((dir.path() / kQV192proposedFileName).string());
    ASSERT_TRUE(viewer().writeLog(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Maus \xC3\xBC"
                                         "ber Bluetooth\n"));

    EXPECT_FALSE(viewer().writeLog(QString::fromStdString((dir.path() / "missing" / "log.txt").string())));
    serve();
    ASSERT_NE(QApplication::activeWindow(), viewer().window()) << "the alert is a sheet on the window";
    EXPECT_TRUE(controller->eventTapEnabled()) << "the window has a sheet";
    viewer().closeLogViewer();  // also closes the alert on it
    serve();
    EXPECT_FALSE(viewer().isOpen());
    EXPECT_TRUE(controller->eventTapEnabled());
}

}  // namespace
}  // namespace qvtest
