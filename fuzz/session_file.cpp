// Session files are text a user hands the agent with --session: any bytes
// must be parsed to an answer or a line-numbered error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/session_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto file = sim::parseSessionFile(text, &error);
    if (!file && error.empty()) __builtin_trap();
    return 0;
}
