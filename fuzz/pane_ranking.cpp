// The ranking service's answer comes from the network: whatever it holds, the
// check answers a message, and a table only of rows within the ranges it
// promises.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "prefpane/sheets/recommended_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    for (const bool searchMode : {false, true}) {
        const VT838Ranking ranking = VT838parseRanking(body, searchMode);
        if (ranking.message.empty()) __builtin_trap();
        if (!ranking.rows) continue;
        for (const VT838Row& row : *ranking.rows) {
            if (!(row.acc >= 0 && row.acc <= 20) || !(row.sen >= 5 && row.sen <= 1990)) __builtin_trap();
            if (row.rat < 1 || row.rat > 5) __builtin_trap();
        }
    }
    return 0;
}
