#pragma once
// Error codes, the per-process error stack and the error alerts.
//
// Every operation answers an integer status: 0 for success, an own code
// (module * 10000 + call site, 8230451 is site 0451 of module 823), or a
// system status passed on unchanged. A caller that receives a non-zero code
// pushes it here before answering its own code, so an alert can show the
// whole path of a failure, newest first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {
class Bundle;
struct Error;
}  // namespace platform

inline constexpr std::size_t kVT810stackDepth = 15;
// Bytes of one entry's text (the terminator of the original storage aside).
inline constexpr std::size_t kVT810entryBytes = 99;

// A copy of the stack, entry 0 newest; an empty entry is an empty text.
using VT810ErrorEntries = std::array<std::string, kVT810stackDepth>;

// The stack as it stands; with clear, every entry is emptied first (so the
// answer is all empty). The stack lives for the whole process.
VT810ErrorEntries VT810errorBuf(bool clear);
// The stack as it stood, emptied in the same step (for tests and diagnostics
// that read what a call pushed and start the next check from nothing).
VT810ErrorEntries VT810takeErrorBuf();

// Pushes one code; 0 is ignored. With a domain the entry reads "domain(code)"
// (the code as a 32-bit number), without one a code below 10000 reads as a
// plain decimal and a larger one as module.site ("823.0451"). Entries longer
// than kVT810entryBytes are cut on a character boundary. Safe from any thread.
void VT810stackError(const char* domain, int64_t code);
void VT810stackError(std::string_view domain, int64_t code);

// Pushes the status a callee answered and answers the caller's own code, the
// way a failed step is passed on:
//     if (int s = step()) return VT810failed(s, 8230161);
[[nodiscard]] inline int VT810failed(int64_t status, int code) {
    VT810stackError(nullptr, status);
    return code;
}

// Pushes an error's domain and code, then those of its underlying error and so
// on, so the innermost error ends up newest. Nothing for no error.
void VT810stackNSError(const platform::Error* error);
inline void VT810stackNSError(const platform::Error& error) { VT810stackNSError(&error); }

// "Error (<executable> <version>) " (localized, table "qvdr" of the bundle;
// the main bundle when none is given) followed by "<entry>, " for every
// non-empty entry, newest first. Reading empties the stack.
std::string VT810getErrorString(const platform::Bundle* bundle);

// The object an error alert reports to when it is shown as a sheet. Its
// callback may be empty: the alert is then still a sheet, but nobody hears of
// its end (the original passes a delegate on only when it answers the call).
struct VT810AlertDelegate {
    std::function<void(bool didRecover)> didPresentErrorWithRecovery;
};

// Pushes code1, then code2 (either may be 0), beeps, and presents an error
// whose description is the message localized in the table of the bundle
// ("An error occurred." from "qvdr" for an empty message) and whose recovery
// suggestion is the error string when showStack is set. With a delegate the
// error is a sheet on the key window, else an application-modal alert.
void VT810alertApp(std::string_view message, std::string_view table, const platform::Bundle* bundle, int64_t code1,
                   int64_t code2, bool showStack, const VT810AlertDelegate* delegate = nullptr);

// As VT810alertApp for an error object: its chain is pushed first, then the two
// codes; its own description stays, and showStack replaces its recovery
// suggestion with the error string.
void VT810alertAppNSError(const platform::Error* error, const platform::Bundle* bundle, int64_t code1, int64_t code2,
                          bool showStack, const VT810AlertDelegate* delegate = nullptr);

// The fatal alerts: the alert with the main bundle and the whole stack, then a
// request to terminate and the end of the process with a non-zero status.
[[noreturn]] void AbendApp(std::string_view message, std::string_view table, int64_t code1, int64_t code2);
[[noreturn]] void AbendAppNSError(const platform::Error* error, int64_t code1, int64_t code2);

// The status the fatal alerts end the process with.
inline constexpr int kVT810fatalExitStatus = 1;

// The text one push writes into an entry (exposed for tests and for the
// pane's alert variants).
std::string VT810entryText(const char* domain, int64_t code);
