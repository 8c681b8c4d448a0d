/*
 * Turns alerts, errors and notices into lines of text on stderr. Errors first become an Alert,
 * print lays alerts out, and everything, the beep included, leaves through write, which holds the
 * lock. Nothing here waits for the user, so a completion runs before the call that took it
 * returns.
 */
#include "platform/system/alerts.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/foundation/error.h"

namespace platform {
namespace {

const char* styleWord(AlertStyle s) {
    switch (s) {
        case AlertStyle::Informational: return "Note";
        case AlertStyle::Error: return "Error";
        case AlertStyle::Fatal: return "Fatal error";
    }
    return "Note";
}

// Every alert is printed whole under one lock, so alerts from two threads do
// not interleave line by line.
class StderrAlerts final : public Alerts {
public:
    void beep() override {
        // The bell byte goes out only when stderr is a terminal, so a log file or pipe does not
        // collect it.
        if (::isatty(STDERR_FILENO)) write("\a");
    }
    AlertButton runModal(const Alert& alert) override {
        print(alert);
        return 0;
    }
    void runSheet(const Alert& alert, std::function<void(AlertButton)> completion) override {
        print(alert);
        // The lock is released by now, so the completion may raise another alert; the mutex is not
        // recursive.
        if (completion) completion(0);
    }
    void presentError(const Error& error) override { print(errorAlert(error)); }
    void presentErrorSheet(const Error& error, std::function<void(bool)> completion) override {
        print(errorAlert(error));
        if (completion) completion(false);
    }
    void notice(std::string_view title, std::string_view text) override {
        std::string s(title);
        // Title "A" with text "b" prints "A: b"; with empty text, just "A".
        if (!text.empty()) s.append(": ").append(text);
        s.push_back('\n');
        write(s);
    }

private:
    static Alert errorAlert(const Error& e) {
        return Alert{AlertStyle::Error, e.description, e.recoverySuggestion, {}};
    }
    void print(const Alert& a) {
        std::string s = styleWord(a.style);
        s.append(": ").append(a.message).push_back('\n');
        if (!a.informativeText.empty()) s.append(a.informativeText).push_back('\n');
        write(s);
    }
    void write(std::string_view s) {
        std::lock_guard lock(m_);
        std::fwrite(s.data(), 1, s.size(), stderr);
        std::fflush(stderr);
    }
    std::mutex m_;
};

}  // namespace

std::unique_ptr<Alerts> makeStderrAlerts() { return std::make_unique<StderrAlerts>(); }

}  // namespace platform
