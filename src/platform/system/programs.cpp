#include "platform/system/programs.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/foundation/bundle.h"
#include "platform/runtime/clock.h"

extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr char kBusDriver[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";
constexpr uint64_t kBusTimeoutMicros = 1000000;

struct Bus {
    sd_bus* bus = nullptr;
    ~Bus() { sd_bus_flush_close_unref(bus); }
};

// One answer of the bus driver about a name, read as Raw and kept as Out
// (a text is copied out before its message goes).
template <class Raw, class Out = Raw>
std::optional<Out> askDriver(sd_bus* bus, const char* member, const std::string& name, const char* type) {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, which is a C compound literal
    sd_bus_message* reply = nullptr;
    std::optional<Out> out;
    if (sd_bus_call_method(bus, kBusDriver, kBusPath, kBusDriver, member, &error, &reply, "s", name.c_str()) >= 0) {
        Raw value{};
        if (sd_bus_message_read(reply, type, &value) >= 0) out = Out(value);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return out;
}

// The process that owns the bus name, when it runs as this user.
std::optional<pid_t> ownerOfName(std::string_view name) {
    Bus b;
    if (sd_bus_open_user(&b.bus) < 0) {
        b.bus = nullptr;
        return std::nullopt;
    }
    sd_bus_set_method_call_timeout(b.bus, kBusTimeoutMicros);
    // Asked of the unique name, so that both answers are about one process.
    const auto owner = askDriver<const char*, std::string>(b.bus, "GetNameOwner", std::string(name), "s");
    if (!owner || owner->empty()) return std::nullopt;
    auto uid = askDriver<uint32_t>(b.bus, "GetConnectionUnixUser", *owner, "u");
    if (!uid || *uid != geteuid()) return std::nullopt;
    auto pid = askDriver<uint32_t>(b.bus, "GetConnectionUnixProcessID", *owner, "u");
    if (!pid || *pid == 0) return std::nullopt;
    return static_cast<pid_t>(*pid);
}

// The bundle whose Contents/MacOS holds the executable; empty for none.
fs::path bundleOfExecutable(const fs::path& executable) {
    const fs::path macos = executable.parent_path();
    const fs::path contents = macos.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents") return {};
    return contents.parent_path();
}

// The fields of /proc/<pid>/stat after the command name (the state first).
std::optional<std::vector<std::string>> statFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
}

std::optional<double> bootTime() {
    std::ifstream in("/proc/stat");
    for (std::string key; in >> key;) {
        if (key == "btime") {
            double seconds = 0;
            if (in >> seconds) return seconds;
            return std::nullopt;
        }
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::nullopt;
}

// When the process started, on the absolute-time scale.
std::optional<double> startDate(pid_t pid) {
    auto fields = statFields(pid);
    // The start time is the 22nd field of the line, the 20th after the name.
    constexpr size_t kStartTime = 19;
    if (!fields || fields->size() <= kStartTime) return std::nullopt;
    const auto boot = bootTime();
    const long ticks = sysconf(_SC_CLK_TCK);
    if (!boot || ticks <= 0) return std::nullopt;
    try {
        const double sinceBoot = std::stod((*fields)[kStartTime]) / static_cast<double>(ticks);
        return *boot + sinceBoot - kUnixToAbsoluteOffset;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Whether the process exists and has not ended (a zombie has ended).
bool isLive(pid_t pid) {
    auto fields = statFields(pid);
    return fields && !fields->empty() && (*fields)[0] != "Z" && (*fields)[0] != "X";
}

class HostPrograms final : public Programs {
public:
    pid_t launch(const fs::path& bundle, const std::vector<std::string>& arguments) override {
        reap();
        auto b = Bundle::open(bundle);
        if (!b) return 0;
        auto executable = b->executablePath();
        if (!executable) return 0;
        std::string program = executable->string();
        std::vector<std::string> args = arguments;
        std::vector<char*> argv{program.data()};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        pid_t pid = 0;
        const int r = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        if (r != 0) return 0;
        std::lock_guard lock(m_);
        children_.insert(pid);
        return pid;
    }

    std::vector<RunningProgram> running(std::string_view bundleIdentifier) const override {
        reap();
        // A bus name has one owner at a time.
        std::vector<RunningProgram> out;
        const auto pid = ownerOfName(bundleIdentifier);
        if (!pid || !isLive(*pid)) return out;
        RunningProgram program;
        program.pid = *pid;
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/" + std::to_string(*pid) + "/exe", ec);
        if (!ec) program.bundlePath = bundleOfExecutable(exe);
        program.launchDate = startDate(*pid);
        out.push_back(std::move(program));
        return out;
    }

    bool terminate(pid_t pid) override {
        reap();
        if (pid <= 0 || !isLive(pid)) return false;
        return kill(pid, SIGTERM) == 0;
    }

private:
    // Collects the programs this process started that have ended, so that
    // none stays behind as a zombie that still looks like it runs.
    void reap() const {
        std::lock_guard lock(m_);
        for (auto it = children_.begin(); it != children_.end();) {
            int status = 0;
            const pid_t r = waitpid(*it, &status, WNOHANG);
            if (r == *it || (r < 0 && errno == ECHILD))
                it = children_.erase(it);
            else
                ++it;
        }
    }

    mutable std::mutex m_;
    mutable std::set<pid_t> children_;
};

}  // namespace

std::unique_ptr<Programs> makeHostPrograms() { return std::make_unique<HostPrograms>(); }

}  // namespace platform
