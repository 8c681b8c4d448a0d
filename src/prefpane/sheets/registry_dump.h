#pragma once
// The registry dump: a sheet listing every HID device object of the I/O
// registry with its properties, for the user to send to support, saved as a
// text file. The listing is laid out as the system's registry tool prints
// it (class, entry id and the properties one a line), and is made from the
// registry the system sees rather than by starting a program.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

#include "prefpane/host/sheet_host.h"

class QPlainTextEdit;

namespace platform {
class Registry;
}

inline constexpr char kQV229waitingText[] = "Please wait...";
inline constexpr char kQV229failureText[] = "ioreg error.";
inline constexpr char kQV229fileName[] = "IORegistry.txt";

// Every service that conforms to "IOHIDDevice", in publication order, as
// "+-o <class>  <class <class>, id 0x<id>>" and its properties in name order
// between braces.
std::string QV229registryListing(platform::Registry& registry);
// The listing's bytes as text: UTF-8, else (bytes that are no UTF-8) Latin-1;
// nothing at all gives the failure text.
QString QV229decodeListing(std::string_view bytes);

class QV229IORegWinDelegate : public QObject, public SheetController {
    Q_OBJECT

public:
    // The dump is a sheet on the window that window() answers.
    explicit QV229IORegWinDelegate(std::function<QWidget*()> window, QObject* parent = nullptr);
    ~QV229IORegWinDelegate() override;

    // Begins the sheet with the waiting text; the listing replaces it at the
    // next pass of the run loop.
    void showIORegWindow();
    void closeIORegWindow();
    bool answersCancelByPrefPane() const override { return true; }
    bool cancelByPrefPane() override;
    // Writes the shown text as UTF-8, atomically; a failure is shown as an
    // alert on the sheet and answered false.
    bool save(const std::filesystem::path& file);

    QDialog* mainWindow() const { return sheet_; }
    QString text() const;

private:
    void loadWindow();
    void fill();

    std::function<QWidget*()> window_;
    QPointer<QDialog> sheet_;
    QPlainTextEdit* textView_ = nullptr;
    // Counts openings, so a listing scheduled for an earlier one is dropped.
    unsigned generation_ = 0;
};
