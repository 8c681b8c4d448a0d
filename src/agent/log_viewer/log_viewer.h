#pragma once
// The agent's diagnostic window: a text view for the agent's log. Nothing in
// the agent fills it; it is shown only when asked for.
//
// While the window is key the agent's event tap stands aside, so the mouse
// works in the window as the system has it; the tap is on again as soon as
// the window resigns or closes. The shut-down closes the window before the
// controller removes its tap:
//
//     QV192LogViewer viewer(controller);
//     viewer.openLogViewer();          // on request
//     ...
//     viewer.closeLogViewer();
//     controller.stop();
//
// The agent's run loop is its own, not Qt's: while the window is open a
// repeating timer on the main run loop hands Qt its pending events (a window
// that is closed costs nothing). A QApplication is made on first open when the
// process has none.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "platform/runtime/run_loop.h"

class AppControllerClass;
class QEvent;
class QPlainTextEdit;
class QWidget;

inline constexpr char kQV192proposedFileName[] = "Quorvel_Manager_Log.txt";
inline constexpr char kQV192separator[] = "-----\n";
// How often Qt's events are served while the window is open.
inline constexpr double kQV192pumpInterval = 0.02;

class QV192LogViewer final : public QObject {
public:
    explicit QV192LogViewer(AppControllerClass& controller);
    ~QV192LogViewer() override;
    QV192LogViewer(const QV192LogViewer&) = delete;
    QV192LogViewer& operator=(const QV192LogViewer&) = delete;

    // Shows the window and makes it key.
    void openLogViewer();
    // Closes a sheet on the window, then the window.
    void closeLogViewer();
    bool isOpen() const;

    // Appends the text (nothing for an empty one); the view follows the end
    // when it was showing it.
    void putLogViewer(const QString& text);
    void clearLogViewer();
    // Return adds a separator line, Delete empties the view; true for both.
    bool textView(int key);
    // Writes the view's text as UTF-8, atomically; false (after an alert on
    // the window) when it could not be written.
    bool writeLog(const QString& path);
    // A save panel as a sheet on the window; the choice is written.
    void saveLogViewer();

    QWidget* window() const { return window_.get(); }
    QPlainTextEdit* logView() const { return logView_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidBecomeKey();
    void windowDidResignKey();
    void windowWillClose();
    bool hasSheet() const;

    AppControllerClass& controller_;
    std::unique_ptr<QWidget> window_;
    QPlainTextEdit* logView_ = nullptr;  // owned by the window
    bool tapStoodAside_ = false;
    std::optional<platform::TimerId> pump_;
};
