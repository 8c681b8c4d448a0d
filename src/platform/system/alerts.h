#pragma once
// Alerts, notices and the beep: how the system shows something to the user.
// The pane shows them with its toolkit, the agent on stderr and as a desktop
// notice, the simulated session records them for tests.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Error;

enum class AlertStyle { Informational, Error, Fatal };

struct Alert {
    AlertStyle style = AlertStyle::Informational;
    std::string message;
    std::string informativeText;
    // Titles, the default button first; an alert without buttons shows "OK".
    std::vector<std::string> buttons;
};

// The index of the button an alert was closed with (0 the first).
using AlertButton = int;

class Alerts {
public:
    virtual ~Alerts() = default;

    virtual void beep() = 0;
    // Shows the alert application-modally and answers the button chosen.
    virtual AlertButton runModal(const Alert& alert) = 0;
    // Shows the alert as a sheet on the key window (application-modally when
    // there is none); the completion, if any, hears the button chosen.
    virtual void runSheet(const Alert& alert, std::function<void(AlertButton)> completion) = 0;

    // Presents an error object: its description as the message, its recovery
    // suggestion as the informative text.
    virtual void presentError(const Error& error) = 0;
    // The same as a sheet on the key window; the completion, if any, hears
    // whether a recovery was attempted (an error without recovery options
    // always answers false).
    virtual void presentErrorSheet(const Error& error, std::function<void(bool didRecover)> completion) = 0;

    // A notice that does not wait for the user (the agent's crash notice).
    virtual void notice(std::string_view title, std::string_view text) = 0;
};

// Alerts on the standard error stream, for a process without a window: every
// modal alert answers its default button at once.
std::unique_ptr<Alerts> makeStderrAlerts();

}  // namespace platform
