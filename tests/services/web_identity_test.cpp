/*
 * Checks the product ID reported for a built-in trackpad and the text that identifies a machine.
 * The trackpad test adds keyboards to a simulated session one after another, and since they stay
 * registered, each expectation depends on those added before it. The machine ID tests cover the
 * formatting from given facts and the value kept for the process.
 */
#include "services/web_identity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/devices.h"
#include "sim/session.h"
#include "sim/system.h"

namespace {

class BuiltInTrackpad : public ::testing::Test {
protected:
    void SetUp() override { session.devices().defineClass("AppleEmbeddedKeyboard", "IOService"); }
    // An empty keyboardType leaves alt_handler_id out of the entry altogether, which is not the
    // same as storing some number there.
    void keyboard(int64_t productID, std::optional<int64_t> keyboardType) {
        platform::Dictionary p{{"ProductID", productID}};
        if (keyboardType) p["alt_handler_id"] = *keyboardType;
        session.devices().addEntry(0, "AppleEmbeddedKeyboard", std::move(p));
    }
    sim::Session session;
};

TEST_F(BuiltInTrackpad, ProductIdFollowsTheLayoutOfItsOwnKeyboard) {
    EXPECT_EQ(VT836pidForAppleInternalTrackpad(0x0262), 0x0262u) << "no built-in keyboard";
    keyboard(0x0263, 42);
    EXPECT_EQ(VT836pidForAppleInternalTrackpad(0x0262), 0x0262u) << "another product's keyboard";
    keyboard(0x0262, 40);
    EXPECT_EQ(VT836pidForAppleInternalTrackpad(0x0262), 0x0262u) << "ANSI";
    // The type 40 keyboard is still registered here, so getting 0x0261 shows that a later match
    // replaces an earlier one.
    keyboard(0x0262, 41);
    EXPECT_EQ(VT836pidForAppleInternalTrackpad(0x0262), 0x0261u) << "ISO, the last keyboard decides";
    keyboard(0x0262, 42);
    EXPECT_EQ(VT836pidForAppleInternalTrackpad(0x0262), 0x0260u) << "JIS, the last keyboard decides";
    keyboard(0x0262, std::nullopt);
    EXPECT_EQ(VT836pidForAppleInternalTrackpad(0x0262), 0x0262u) << "the last one has no type";
}

TEST(MachineID, SerialOrUserNameWithGroupAndUserEscaped) {
    struct Case {
        std::optional<std::string> serial;
        std::string user;
        uint32_t gid, uid;
        std::string want;
    };
    // Group and user ids become four uppercase hex digits joined by escaped colons: 20 gives 0014
    // and 501 gives 01F5. 70000 is 0x11170, so 1170 remains. The user name appears only when there
    // is no serial number.
    const std::vector<Case> cases{
        {"C02SIM000001", "tester", 20, 501, "C02SIM000001%3A0014%3A01F5"},
        {std::nullopt, "tester", 20, 501, "_noMachineID%3Atester%3A0014%3A01F5"},
        {std::nullopt, "Jörg K", 0, 0, "_noMachineID%3AJ%C3%B6rg%20K%3A0000%3A0000"},
        // Only the low 16 bits of an id are written.
        {"X", "", 0x12345, 70000, "X%3A2345%3A1170"},
    };
    for (const Case& c : cases) EXPECT_EQ(VT836machineIDFrom(c.serial, c.user, c.gid, c.uid), c.want) << c.want;
}

TEST(MachineID, MadeOnceForTheProcess) {
    sim::Session session;
    // An earlier test in the same process may already have caused the value to be made, so only
    // its constancy is checked, not its content.
    const std::string first = VT836machineID();
    session.system().facts().setSerialNumber(std::string("OTHER000002"));
    session.system().facts().setUser("someone", 1234, 5678);
    EXPECT_EQ(VT836machineID(), first);
}

}  // namespace
