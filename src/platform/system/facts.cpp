#include "platform/system/facts.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

// The first line of a small sysfs file, trimmed; "" when it cannot be read
// (the serial number, for one, is readable by root only on most systems).
std::string sysfsLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    const char* ws = " \t\r\n";
    auto b = line.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    auto e = line.find_last_not_of(ws);
    return line.substr(b, e - b + 1);
}

class HostFacts final : public SystemFacts {
public:
    // A Linux machine is no Mac: every threshold the system compares the
    // version against is meant for a current system, so it is told it runs the
    // newest one this code knows.
    SystemVersion systemVersion() const override { return kNewestKnownSystemVersion; }
    double appKitVersionNumber() const override { return kNewestKnownAppKitVersion; }

    // "Linux", followed by the DMI product name where the firmware gives one,
    // so support reports still tell machines apart.
    int modelIdentifier(std::string& out) const override {
        std::string product = sysfsLine("/sys/class/dmi/id/product_name");
        out = product.empty() ? std::string("Linux") : "Linux " + product;
        return 0;
    }
    std::optional<Dictionary> machineAttributes() const override { return std::nullopt; }
    std::optional<std::string> serialNumber() const override {
        std::string s = sysfsLine("/sys/class/dmi/id/product_serial");
        if (s.empty()) return std::nullopt;
        return s;
    }
    std::string userName() const override {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
        passwd pw{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name &&
            *found->pw_name)
            return found->pw_name;
        for (const char* var : {"USER", "LOGNAME"})
            if (const char* v = std::getenv(var); v && *v) return v;
        return std::to_string(::getuid());
    }
    uint32_t userID() const override { return static_cast<uint32_t>(::getuid()); }
    uint32_t groupID() const override { return static_cast<uint32_t>(::getgid()); }
};

}  // namespace

std::unique_ptr<SystemFacts> makeHostFacts() { return std::make_unique<HostFacts>(); }

}  // namespace platform
