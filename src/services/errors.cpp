#include "services/errors.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/bundle.h"
#include "platform/foundation/error.h"
#include "platform/foundation/text.h"
#include "platform/platform.h"
#include "platform/system/alerts.h"
#include "platform/system/process.h"
#include "services/format.h"

namespace {

struct ErrorStack {
    std::mutex m;
    VT810ErrorEntries entries;
};

// Pushes come from worker threads as well as the main thread, and a push may
// happen while the process is ending, so the stack is never destroyed.
ErrorStack& errorStack() {
    static ErrorStack* stack = new ErrorStack;
    return *stack;
}

const platform::Bundle* bundleOrMain(const platform::Bundle* bundle) {
    return bundle ? bundle : platform::mainBundle();
}

std::string localized(const platform::Bundle* bundle, std::string_view key, std::string_view table) {
    if (!bundle) return std::string(key);
    return bundle->localizedString(key, table.empty() ? std::string_view("Localizable") : table);
}

void present(const platform::Error& error, const VT810AlertDelegate* delegate) {
    if (delegate)
        platform::alerts().presentErrorSheet(error, delegate->didPresentErrorWithRecovery);
    else
        platform::alerts().presentError(error);
}

void pushPair(int64_t code1, int64_t code2) {
    VT810stackError(nullptr, code1);
    VT810stackError(nullptr, code2);
}

}  // namespace

std::string VT810entryText(const char* domain, int64_t code) {
    std::string text;
    if (domain && *domain)
        // The code is shown as the 32-bit status it is on the platform.
        text = platform::formatC("%s(%d)", domain, static_cast<int32_t>(code));
    else if (code < 10000)
        text = platform::formatC("%lld", static_cast<long long>(code));
    else
        text = platform::formatC("%.4f", static_cast<double>(code) / 10000.0);
    if (text.size() > kVT810entryBytes) text = platform::truncateUtf8(text, kVT810entryBytes);
    return text;
}

VT810ErrorEntries VT810errorBuf(bool clear) {
    ErrorStack& s = errorStack();
    std::lock_guard lock(s.m);
    if (clear)
        for (auto& e : s.entries) e.clear();
    return s.entries;
}

VT810ErrorEntries VT810takeErrorBuf() {
    ErrorStack& s = errorStack();
    std::lock_guard lock(s.m);
    VT810ErrorEntries taken = std::move(s.entries);
    for (auto& e : s.entries) e.clear();  // a moved-from string holds no promise
    return taken;
}

void VT810stackError(const char* domain, int64_t code) {
    if (code == 0) return;
    std::string text = VT810entryText(domain, code);
    ErrorStack& s = errorStack();
    std::lock_guard lock(s.m);
    // Entry 14 falls off; every other entry gets one place older.
    std::move_backward(s.entries.begin(), s.entries.end() - 1, s.entries.end());
    s.entries[0] = std::move(text);
}

void VT810stackError(std::string_view domain, int64_t code) {
    std::string d(domain);
    VT810stackError(d.empty() ? nullptr : d.c_str(), code);
}

void VT810stackNSError(const platform::Error* error) {
    // An error chain is short; the bound only guards against a chain that was
    // built to loop through shared pointers.
    int depth = 0;
    for (const platform::Error* e = error; e && depth < 64; e = e->underlying.get(), ++depth)
        VT810stackError(std::string_view(e->domain), e->code);
}

std::string VT810getErrorString(const platform::Bundle* bundleIn) {
    const platform::Bundle* bundle = bundleOrMain(bundleIn);
    std::string text = formatString(
        localized(bundle, "Error (%@ %@) ", "qvdr"),
        {bundle ? bundle->executableName() : std::string(), bundle ? bundle->version() : std::string()});
    ErrorStack& s = errorStack();
    std::lock_guard lock(s.m);
    for (auto& e : s.entries) {
        if (e.empty()) continue;
        text += formatString("%s, ", {e});
        e.clear();
    }
    return text;
}

void VT810alertApp(std::string_view message, std::string_view table, const platform::Bundle* bundleIn, int64_t code1,
                   int64_t code2, bool showStack, const VT810AlertDelegate* delegate) {
    pushPair(code1, code2);
    platform::alerts().beep();
    const platform::Bundle* bundle = bundleOrMain(bundleIn);
    platform::Error error;
    error.domain = bundle ? bundle->identifier() : std::string();
    error.code = 0;
    error.description = message.empty() ? localized(bundle, "An error occurred.", "qvdr")
                                        : localized(bundle, message, table);
    error.recoverySuggestion = showStack ? VT810getErrorString(bundle) : std::string();
    present(error, delegate);
}

void VT810alertAppNSError(const platform::Error* errorIn, const platform::Bundle* bundleIn, int64_t code1,
                          int64_t code2, bool showStack, const VT810AlertDelegate* delegate) {
    VT810stackNSError(errorIn);
    pushPair(code1, code2);
    const platform::Bundle* bundle = bundleOrMain(bundleIn);
    platform::Error error;
    if (errorIn) {
        error = *errorIn;
    } else {
        error.domain = bundle ? bundle->identifier() : std::string();
        error.code = 0;
    }
    // An alert without any message tells the user nothing: say at least that
    // something failed, as the message-based alert does.
    if (error.description.empty()) error.description = localized(bundle, "An error occurred.", "qvdr");
    if (showStack) error.recoverySuggestion = VT810getErrorString(bundle);
    platform::alerts().beep();
    present(error, delegate);
}

void AbendApp(std::string_view message, std::string_view table, int64_t code1, int64_t code2) {
    VT810alertApp(message, table, platform::mainBundle(), code1, code2, true, nullptr);
    platform::process().requestTerminate();
    platform::process().exit(kVT810fatalExitStatus);
    std::abort();  // an exit that returned: the process must still end
}

void AbendAppNSError(const platform::Error* error, int64_t code1, int64_t code2) {
    VT810alertAppNSError(error, platform::mainBundle(), code1, code2, true, nullptr);
    platform::process().requestTerminate();
    platform::process().exit(kVT810fatalExitStatus);
    std::abort();  // an exit that returned: the process must still end
}
