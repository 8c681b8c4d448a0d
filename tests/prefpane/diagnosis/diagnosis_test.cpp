// Diagnosis: the error-info button and text for each device status and each
// conflict, which event taps conflict, and the conflict probes.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "platform/foundation/defaults.h"
#include "prefpane/pane/diagnosis.h"
#include "services/command_channel.h"
#include "services/errors.h"
#include "sim/session.h"
#include "sim/system.h"

namespace {

// Messages are compared as whole strings, line breaks included, so a change of wording in the pane
// has to be made here as well.
const std::string kDriver =
    "This may be due to the following driver If your mouse does not work. Please contact the manufacturer how to "
    "uninstall it.";
const std::string kApple = "Apple Magic Mouse, Magic Trackpad and internnal trackpad are not supported.";
const std::string kKarabiner =
    "You need to specify this mouse to be ignored in Devices tab of Karabiner-Elements Preferences.";
const std::string kNotConnected = "This mouse is not connected.";
const std::string kDisabled =
    "You have disabled Quorvel for this mouse.\n\nUse System Preferences or the specific driver to configure it.";
const std::string kNotFound = "Configurable mouse is not found.";

// The default vendor serves as a mouse of some other maker. Cases about Microsoft or Logitech mice
// pass their own vendor ID, and the driver fields stay unset unless a case fills them.
DiagnosedDevice device(int status, uint32_t vendorID = 0x1234) {
    DiagnosedDevice d;
    d.status = status;
    d.vendorID = vendorID;
    return d;
}

TEST(Diagnosis, ButtonAndMessageForEachStatusAndConflict) {
    const std::filesystem::path ms = "/Library/Extensions/MicrosoftMouse.kext";
    const std::filesystem::path logi = "/Library/Extensions/LogiMgrDriver.kext";
    // The missing third value appears as three dashes in the expected text, after the identifier
    // and a comma.
    ConflictingApp tool{"/Applications/Smooth.app", "co.smooze.macos", std::nullopt};

    // For status 4 the driver is described by the device itself and not by the probes. The message
    // then gives its path on one line and its identifier in brackets on the next.
    DiagnosedDevice other = device(4);
    other.driverIdentifier = "com.example.driver";
    other.driverPath = "/Library/Extensions/Example.kext";

    struct Case {
        const char* name;
        // The initialisers below are positional: the device, the probe results (Logitech driver,
        // Karabiner, Microsoft driver), a known utility with a tap, and whether an Apple trackpad
        // was seen. Reordering these fields could silently change what a case means.
        DiagnosisFacts facts;
        bool button;
        std::optional<std::string> message;
    };
    // Several cases fix which finding wins. A running Karabiner replaces both the not-connected
    // text and the trackpad text. A Microsoft driver counts for a disconnected device only if that
    // device is Microsoft's, but always when no device is found. A working mouse is blamed on the
    // Logitech driver only if it is a Logitech mouse.
    const Case cases[] = {
        {"Apple gesture device", {device(1), {}, {}, false}, true, kApple},
        {"not connected", {device(2), {}, {}, false}, true, kNotConnected},
        {"not connected, Karabiner runs", {device(2), {std::nullopt, true, std::nullopt}, {}, false}, true, kKarabiner},
        {"not connected Microsoft mouse with its driver",
         {device(2, kMicrosoftVendorID), {std::nullopt, false, ms}, {}, false},
         true,
         kDriver + "\n\n" + ms.string()},
        {"not connected other mouse, Microsoft driver",
         {device(2), {std::nullopt, false, ms}, {}, false},
         true,
         kNotConnected},
        {"switched off", {device(3), {}, {}, false}, true, kDisabled},
        {"other maker's driver",
         {other, {}, {}, false},
         true,
         kDriver + "\n\n/Library/Extensions/Example.kext\n(com.example.driver)\n"},
        {"working, nothing found", {device(5), {}, {}, false}, false, std::nullopt},
        {"working Logitech mouse, Logitech driver",
         {device(5, kLogitechVendorID), {logi, false, std::nullopt}, {}, false},
         true,
         kDriver + "\n\n" + logi.string() + "\n"},
        {"working other mouse, Logitech driver",
         {device(5), {logi, false, std::nullopt}, {}, false},
         false,
         std::nullopt},
        {"working, known utility taps",
         {device(5), {}, tool, false},
         true,
         "This may be due to the following application If your mouse does not work. Please quit it to see if your "
         "mouse works or not.\n\n/Applications/Smooth.app\n(co.smooze.macos, ---)\n"},
        {"no device, trackpad only", {std::nullopt, {}, {}, true}, true, kApple},
        {"no device at all", {std::nullopt, {}, {}, false}, true, kNotFound},
        {"no device, Microsoft driver",
         {std::nullopt, {std::nullopt, false, ms}, {}, true},
         true,
         kDriver + "\n\n" + ms.string()},
        {"no device, Karabiner runs", {std::nullopt, {std::nullopt, true, std::nullopt}, {}, true}, true, kKarabiner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Button and message come from separate functions that have to agree: in the table, a case
        // has no message exactly when its button is hidden.
        EXPECT_EQ(errorInfoButton(c.facts), c.button);
        EXPECT_EQ(errorInfoMessage(c.facts), c.message);
    }
}

// Taps record only the pid of their owner, so these tests need running applications by which a pid
// can be traced to an identifier and a path. The simulated workspace provides them.
class EventTaps : public ::testing::Test {
protected:
    pid_t launch(const std::string& identifier, const std::string& name) {
        platform::RunningApplication app;
        app.bundleIdentifier = identifier;
        app.localizedName = name;
        // The path is built from the name, so launching "Mover" gives /Applications/Mover.app,
        // which the listing test expects back.
        app.bundlePath = "/Applications/" + name + ".app";
        return session.system().workspace().launch(app);
    }
    sim::Session session;
};

TEST_F(EventTaps, OnlyActiveTapsOfOtherApplicationsOnMouseEventsConflict) {
    // A utility named by the setting, beside the one always known.
    ASSERT_TRUE(platform::defaults::set(kKnownConflictingUtilitiesKey,
                                        platform::Value(platform::Array{platform::Value("com.example.touchtool")}),
                                        kQV724agentBundleIdentifier));
    // The identifier is longer than the entry in the setting, com.example.touchtool, so the two
    // can only match if equality is not required.
    const pid_t tool = launch("com.example.touchtool.app", "TouchTool");
    const pid_t other = launch("com.example.mover", "Mover");
    const pid_t system = launch("com.apple.dock", "Dock");
    const pid_t agent = launch("vantorel.tarn.Quorvel", "Quorvel Manager");
    // No application is launched under this pid, so the tap's owner cannot be identified and the
    // tap is passed over.
    const pid_t daemon = 4242;  // no application

    struct Case {
        const char* name;
        // The fields are the tap's options, its event mask, the owner's pid and whether it is
        // enabled. Bit n of the mask stands for event type n, so 1u << 1 is a left click, 1u << 5
        // a mouse move and 1u << 22 the scroll wheel.
        EventTapRecord tap;
        bool conflicts;
    };
    const Case cases[] = {
        {"active on clicks", {0, 1u << 1, other, true}, true},
        {"active on the wheel", {0, 1u << 22, other, true}, true},
        {"disabled", {0, 1u << 1, other, false}, false},
        {"listen-only", {kTapListenOnly, 1u << 1, other, true}, false},
        {"mouse moves only", {0, 1u << 5, other, true}, false},
        {"the system's", {0, 1u << 1, system, true}, false},
        {"the agent's", {0, 1u << 1, agent, true}, false},
        {"a daemon's", {0, 1u << 1, daemon, true}, false},
        {"a known utility's", {0, 1u << 1, tool, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isConflictedEventTap(c.tap).has_value(), c.conflicts);
    }

    EventTapListing listing;
    // All nine taps go into one listing. Three of them conflict, two owned by Mover and one by
    // TouchTool, which leaves two applications once duplicates are folded, in the order of the
    // taps.
    for (const Case& c : cases) listing.taps.push_back(c.tap);
    std::optional<std::vector<ConflictingApp>> apps = allConflictedEventTaps(listing);
    ASSERT_TRUE(apps);
    ASSERT_EQ(apps->size(), 2u);  // each application once
    EXPECT_EQ((*apps)[0].bundleIdentifier, "com.example.mover");
    EXPECT_EQ((*apps)[0].path, "/Applications/Mover.app");
    // Only the known utility counts for the diagnosis.
    std::optional<ConflictingApp> known = conflictedEventTapInList(*apps);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->bundleIdentifier, "com.example.touchtool.app");
    // Mover has a conflicting tap but is not a known utility, so a list with it alone gives the
    // diagnosis nothing.
    EXPECT_FALSE(conflictedEventTapInList({(*apps)[0]}));
    // Without the setting only the fixed prefix is known.
    ASSERT_TRUE(platform::defaults::remove(kKnownConflictingUtilitiesKey, kQV724agentBundleIdentifier));
    // The same list no longer yields a utility, which shows that TouchTool was known through the
    // setting alone.
    EXPECT_FALSE(conflictedEventTapInList(*apps));
}

TEST_F(EventTaps, AFailedListingIsIgnoredWithItsStatusPushed) {
    // Taking the buffer empties it, so the entries checked below start at index 0 whatever was
    // pushed before.
    VT810takeErrorBuf();
    EventTapListing countFailed;
    countFailed.countStatus = 1001;
    // The failure is reported as no list at all, not as an empty one, so callers can tell it from
    // a system without conflicting taps.
    EXPECT_FALSE(allConflictedEventTaps(countFailed));
    VT810ErrorEntries stack = VT810takeErrorBuf();
    // The first entry marks the place that failed and the second carries the status, here 1001. A
    // failed listing has a mark of its own, checked below.
    EXPECT_EQ(stack[0], "100.1486");
    EXPECT_EQ(stack[1], "1001");

    EventTapListing listFailed;
    listFailed.listStatus = 1002;
    EXPECT_FALSE(allConflictedEventTaps(listFailed));
    EXPECT_EQ(VT810takeErrorBuf()[0], "100.1493");
}

// The probes answer from plain containers, so a test decides what the system seems to hold without
// looking at the real one. Event taps and registry services are reported as absent.
class FakeProbes final : public DiagnosisProbes {
public:
    std::map<std::string, std::filesystem::path> kexts;
    std::vector<std::string> processes;
    std::optional<std::filesystem::path> kernelExtension(std::string_view id) const override {
        auto it = kexts.find(std::string(id));
        if (it == kexts.end()) return std::nullopt;
        return it->second;
    }
    bool processNameContains(std::string_view part) const override {
        for (const std::string& p : processes) {
            // A part of the name is enough, so a search matches longer process names as well.
            if (p.find(part) != std::string::npos) return true;
        }
        return false;
    }
    EventTapListing eventTaps() const override { return {}; }
    bool registryHasService(std::string_view) const override { return false; }
};

TEST(ConflictProbes, TheMicrosoftDriverIsLookedForFromTheToolkitVersionOn) {
    FakeProbes probes;
    probes.kexts[kLogitechDriverID] = "/Library/Extensions/LogiMgrDriver.kext";
    probes.kexts[kMicrosoftDriverID] = "/Library/Extensions/MicrosoftMouse.kext";
    probes.processes = {"launchd", "karabiner_grabber"};

    // The version passed is exactly the threshold, so this also checks that the limit is
    // inclusive.
    ConflictProbes found = probeConflicts(probes, kMicrosoftDriverAppKitVersion);
    EXPECT_EQ(found.logitechOptions, probes.kexts[kLogitechDriverID]);
    EXPECT_TRUE(found.karabinerElements);
    EXPECT_EQ(found.microsoftDriver, probes.kexts[kMicrosoftDriverID]);

    // The extension is still in the map. With the lower version 1404 it must go unreported, so the
    // version decides here and not the file.
    EXPECT_FALSE(probeConflicts(probes, 1404).microsoftDriver);
    // A process called just karabiner is expected not to count, unlike karabiner_grabber above.
    probes.processes = {"karabiner"};
    EXPECT_FALSE(probeConflicts(probes, 1404).karabinerElements);
}

}  // namespace
