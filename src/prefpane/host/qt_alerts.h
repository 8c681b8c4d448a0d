#pragma once
// The pane's alerts: message boxes, the modal ones run application-modally,
// the sheets attached to the key window's innermost sheet and opened with
// open(). Button indexes are the alert's, the default button 0.

#include "platform/system/alerts.h"

class QMessageBox;
class QWidget;

class QtAlerts final : public platform::Alerts {
public:
    void beep() override;
    platform::AlertButton runModal(const platform::Alert& alert) override;
    void runSheet(const platform::Alert& alert, std::function<void(platform::AlertButton)> completion) override;
    void presentError(const platform::Error& error) override;
    void presentErrorSheet(const platform::Error& error, std::function<void(bool didRecover)> completion) override;
    void notice(std::string_view title, std::string_view text) override;
};

// The message box of an alert, with its buttons in the alert's order.
QMessageBox* makeAlertBox(const platform::Alert& alert, QWidget* parent);
// Shows the alert as a sheet on the window (application-modally without
// one); the completion, if any, hears the button chosen.
void openAlertSheet(const platform::Alert& alert, QWidget* window,
                    std::function<void(platform::AlertButton)> completion);
// The alert's index of the button the box was closed with (Escape: the
// Cancel button when there is one, else the last).
platform::AlertButton alertButton(const QMessageBox& box);
