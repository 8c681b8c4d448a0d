/*
 * Checks the translation between Mac virtual key codes and Linux evdev codes, first in one
 * direction and then as a round trip. A table pins chosen pairs, a list of unused codes must give
 * an empty optional, and a sweep converts codes to evdev and back to show that the two directions
 * agree.
 */
#include "platform/keyboard/key_codes.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <set>

using namespace platform;

TEST(KeyCodes, MacCodesNameKeyPositions) {
    struct Case {
        uint16_t mac;
        uint16_t evdev;
    };
    // The scan-order block, the ISO and JIS extras, and keys whose Mac
    // names differ from their PC ones.
    const Case cases[] = {
        {0x00, KEY_A},        {0x01, KEY_S},       {0x06, KEY_Z},         {0x0C, KEY_Q},       {0x10, KEY_Y},
        {0x16, KEY_6},        {0x17, KEY_5},       {0x0A, KEY_102ND},     {0x32, KEY_GRAVE},   {0x33, KEY_BACKSPACE},
        {0x75, KEY_DELETE},   {0x72, KEY_INSERT},  {0x47, KEY_NUMLOCK},   {0x4C, KEY_KPENTER}, {0x34, KEY_KPENTER},
        {0x5D, KEY_YEN},      {0x5E, KEY_RO},      {0x5F, KEY_KPJPCOMMA}, {0x66, KEY_HANJA},   {0x68, KEY_HANGEUL},
        {0x37, KEY_LEFTMETA}, {0x3A, KEY_LEFTALT}, {0x3D, KEY_RIGHTALT},  {0x7A, KEY_F1},      {0x5A, KEY_F20},
        {0x7E, KEY_UP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mac);
        EXPECT_EQ(evdevKeyForMacKeyCode(c.mac), c.evdev);
    }
}

TEST(KeyCodes, CodesNoKeyHasAnswerNone) {
    for (uint16_t code : {0x42, 0x44, 0x46, 0x4D, 0x6C, 0x70, 0x7F, 0x80, 0xFFFF})
        EXPECT_FALSE(evdevKeyForMacKeyCode(code).has_value()) << code;
    EXPECT_FALSE(macKeyCodeForEvdevKey(KEY_PRINT).has_value());
}

TEST(KeyCodes, EveryPositionMapsBackToItsOwnCode) {
    std::set<uint16_t> positions;
    int mapped = 0;
    for (uint16_t mac = 0; mac < 0x80; ++mac) {
        auto evdev = evdevKeyForMacKeyCode(mac);
        // 0x34 is left out because it shares KEY_KPENTER with 0x4C: the pair would count as one
        // position used twice, and 0x34 would come back as 0x4C.
        if (!evdev || mac == 0x34) continue;
        ++mapped;
        EXPECT_TRUE(positions.insert(*evdev).second) << "position used twice: " << mac;
        EXPECT_EQ(macKeyCodeForEvdevKey(*evdev), mac);
    }
    // Unmapped codes are skipped above, so an empty mapping would pass the loop unnoticed; this
    // floor catches that.
    EXPECT_GT(mapped, 100);
    // The portable's Enter has no position of its own.
    EXPECT_EQ(macKeyCodeForEvdevKey(KEY_KPENTER), 0x4C);
}
