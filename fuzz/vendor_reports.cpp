// Extra-button reports come from devices: every parser must read only the
// bytes it received, whatever their length, and answer only buttons of its
// own model.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "agent/device/extra_buttons.h"

namespace {

namespace eb = extra_buttons;

// Sets bits first to last, both included: range(5, 7) is 0x100 - 0x20 = 0xE0, and range(3, 3) is
// 0x8. The 64-bit shift keeps last = 31 defined, where a 32-bit value would be shifted by its
// whole width.
constexpr uint32_t range(unsigned first, unsigned last) {
    return uint32_t((uint64_t(1) << (last + 1)) - (uint64_t(1) << first));
}

// No answer passes, and so does a zero mask; a single bit outside allowed traps.
void check(std::optional<uint32_t> buttons, uint32_t allowed) {
    if (buttons && (*buttons & ~allowed)) __builtin_trap();
}

}  // namespace

// Every input goes through all the parsers, so each one also meets reports of lengths and layouts
// that belong to other models.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const eb::Report report(data, size);
    // The report with and without an id, as each interface may deliver it.
    for (const uint32_t id : {uint32_t(0), size > 0 ? uint32_t(data[0]) : 3u}) {
        check(eb::razerNaga2014(report, id), range(5, 16));
        for (uint32_t pid : {0x0036u, 0x0050u}) check(eb::razerNagaHex(report, id, pid), range(5, 11));
        check(eb::allreliM910(report, id), range(5, 7));
        check(eb::etekcityM910(report, id), range(5, 6));
        for (uint32_t pid : {0xFC01u, 0xFC0Bu}) check(eb::redragonM902(report, id, pid), range(3, 7));
        check(eb::steelSeries(report, id), range(5, 6));
        (void)eb::microsoftSurfacePrecision(report, id);
    }
    check(eb::razerMamba2012(report), range(5, 6));
    check(eb::asusSpatha(report), range(6, 11));
    check(eb::contourRollerMouseRed(report), range(3, 4));
    check(eb::funtech19Keys(report), range(5, 14));
    check(eb::roccatNyth(report), range(5, 16));
    check(eb::speedLinkDecus(report), range(3, 4));

    check(eb::corsairScimitar(report), range(3, 16));
    check(eb::samsungETMP900D(report), range(3, 3));
    check(eb::rgoTools(report), range(3, 4));
    check(eb::platinumBT8Button(report), range(5, 6));
    check(eb::steelSeriesRival500(report), range(8, 12));
    check(eb::steelSeriesRival700(report), range(2, 7));
    check(eb::madCatzCyborgMMO7(report), range(18, 23));
    check(eb::kensingtonSlimbladeTB(report), range(2, 3));
    // The mask is both handed in and checked against, so an answer under 0x00 must have no bit
    // set.
    for (int32_t byteIndex : {0, 1})
        for (uint32_t mask : {0x00u, 0xE0u, 0xFFu}) check(eb::elecom(report, byteIndex, mask), mask);

    // This parser takes the earlier state as well; started from {3, true}, any report, even an
    // empty one, must leave a button from 3 to 5.
    const eb::SculptState next = eb::microsoftSculptComfort(report, {3, true});
    if (next.button < 3 || next.button > 5) __builtin_trap();
    return 0;
}
