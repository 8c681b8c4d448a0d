#pragma once
// The pane's log window: a text window that can collect output for a
// diagnostic build. This product never opens it (openLogViewer does nothing,
// and nothing redirects the standard descriptors into it); the pane still
// closes it when it is left, which is then nothing to do.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>

class QPlainTextEdit;

inline constexpr char kQV219fileName[] = "Quorvel_Prefpane_Log.txt";
inline constexpr char kQV219separator[] = "---\n";
inline constexpr int kQV219logPoints = 12;
// How near the end the view must be for new text to keep it at the end.
inline constexpr int kQV219followTolerance = 10;

class QV219LogWinDelegate : public QObject {
    Q_OBJECT

public:
    explicit QV219LogWinDelegate(QObject* parent = nullptr);
    ~QV219LogWinDelegate() override;

    void openLogViewer();
    // Cancels a save panel on the window and closes it, when it exists.
    void closeLogViewer();
    void windowWillClose();
    // Appends a non-empty text; follows it to the end only when the view was
    // at the end already (within the tolerance), so reading older output is
    // not disturbed.
    void putLogViewer(const QString& text);
    void clearLogViewer();
    // Writes the log as UTF-8, atomically.
    bool saveLogViewer(const std::filesystem::path& file) const;
    // The text view's commands: Delete backward empties the log, Return
    // appends the separator; answers whether the command was handled.
    enum class Command { DeleteBackward, InsertNewline, Other };
    bool doCommandBySelector(Command command);

    QWidget* window() const { return window_; }
    QPlainTextEdit* logView() const { return logView_; }
    QString text() const;

private:
    void loadWindow();

    QPointer<QWidget> window_;
    QPlainTextEdit* logView_ = nullptr;
};
