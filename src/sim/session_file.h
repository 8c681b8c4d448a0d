#pragma once
// Session files: a simulated session written as plain text, one item to a
// line, so that someone who does not write C++ can read and extend one.
//
//   # A wheel mouse in an editor; the side button types a shortcut there.
//   device  mouse   usb-mouse buttons=5
//   app     editor  com.example.editor /Applications/Editor.app
//   front   editor
//   action  mouse   editor  4  "Keyboard Shortcut"
//   0.10    press   mouse 4
//   0.20    release mouse 4
//   0.50    front   finder
//   expect  left-down via input to editor
//
// Items (words are separated by blanks; "double quotes" hold a word with
// blanks; # starts a comment):
//   device NAME KIND [buttons=N] [vendor=0xVVVV] [product=0xPPPP] [unplugged]
//       KIND: usb-mouse, bluetooth-mouse or trackball. Buttons are numbered
//       from 1 (1 left, 2 right, 3 middle); an unplugged device is plugged by
//       a later step.
//   app NAME BUNDLE-ID PATH [background]
//   front APP              the frontmost application when the session starts
//   action DEVICE APP OPERATION KIND [OP] [KEY=VALUE ...]
//       stored settings: APP is "default" or an app's name; OPERATION is
//       buttons and at most one of roll-up, roll-down, roll-left, roll-right,
//       tilt-left, tilt-right, with modifier keys before them, joined by "+"
//       (3, 3+4, shift+2, 4+roll-up); KIND names the action kind, OP its
//       operation, and KEY=VALUE adds a parameter (a decimal value is a
//       number). keys=ENTRY,ENTRY... is the key list of a Keyboard Shortcut:
//       each ENTRY a key code with its modifier keys before it (command+8,
//       11) or a wait (wait:0.5, in seconds).
//   TIME STEP ...          timed input, TIME in seconds from the start, never
//                          earlier than the line before:
//       press DEVICE BUTTON, release DEVICE BUTTON, move DEVICE DX DY,
//       wheel DEVICE N (up is positive), hwheel DEVICE N (right is positive),
//       tilt DEVICE left|right, modifiers KEY+KEY|none (keys held on the
//       keyboard: shift, control, option, command), front APP, lock, unlock,
//       sleep, wake, logout, login, plug DEVICE, unplug DEVICE, end.
//   expect EVENT via ROUTE [to APP] [at TIME]
//   expect hot-key N [at TIME]
//       an event the applications must receive, or a symbolic hot key the
//       system performs, in the order written, at TIME seconds from the
//       start when one is given (to the millisecond):
//       left-down, left-up, right-down, right-up, left-drag, right-drag,
//       move, other-down N, other-up N, other-drag N (N the button from 1),
//       wheel V H (line deltas: vertical, horizontal to the right),
//       key-down CODE, key-up CODE, flags-changed, system-defined;
//       ROUTE: input, session, hid, tap, keyboard; APP: an app's name, or
//       none.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/event_stream.h"

namespace sim {

struct SessionDevice {
    enum class Kind { UsbMouse, BluetoothMouse, Trackball };
    std::string name;
    Kind kind = Kind::UsbMouse;
    int buttons = 5;
    uint16_t vendorID = 0;  // 0: the catalogue's choice
    uint16_t productID = 0;
    bool pluggedAtStart = true;
    int line = 0;
};

struct SessionApp {
    std::string name;
    std::string bundleID;
    std::string path;
    bool regular = true;
    int line = 0;
};

// One entry of a key list: a key with its modifier keys, or a wait.
struct SessionKey {
    bool wait = false;
    double seconds = 0;  // a wait's length
    uint16_t keyCode = 0;
    uint64_t flags = 0;  // event-flag masks of the modifier keys
    friend bool operator==(const SessionKey&, const SessionKey&) = default;
};

// One stored action, as written; its meaning is the settings model's.
struct SessionAction {
    std::string device;
    std::string app;       // "" for the default application
    uint32_t buttons = 0;  // bit n: button n + 1
    std::string scroll;    // "Roll Up", "Tilt Left" ...; "" for none
    uint64_t modkeys = 0;  // device-dependent left-key bits
    std::string kind;
    std::string op;  // "" for the kind's initial op
    std::map<std::string, std::string> parameters;
    std::vector<SessionKey> keys;  // a key list given with keys=
    int line = 0;
};

struct SessionStep {
    enum class Kind {
        Press,
        Release,
        Move,
        Wheel,
        HWheel,
        Tilt,
        Modifiers,
        Front,
        Lock,
        Unlock,
        Sleep,
        Wake,
        Logout,
        Login,
        Plug,
        Unplug,
        End,
    };
    double time = 0;
    Kind kind = Kind::End;
    std::string target;  // the device or the application
    int button = 0;      // from 1
    int32_t dx = 0;      // move; wheel and hwheel in dy and dx; tilt -1 left, 1 right
    int32_t dy = 0;
    uint64_t flags = 0;  // modifiers: event-flag masks and device-dependent bits
    int line = 0;
};

// An event the applications must receive, in the one printed form of its
// expect line.
struct SessionExpectation {
    std::string text;
    std::optional<double> time;  // seconds from the start
    int line = 0;
    // Whether a received event, printed by describeReceived (or a performed
    // hot key by describeHotKey), at that time from the start, is this one
    // (an expectation without "to APP" takes any receiver).
    bool matches(const std::string& received, double time) const;
    // The expectation as a line prints it back, with its time.
    std::string describe() const;
};

struct SessionFile {
    std::vector<SessionDevice> devices;
    std::vector<SessionApp> apps;
    std::string front;
    std::vector<SessionAction> actions;
    std::vector<SessionStep> steps;  // in time order
    std::vector<SessionExpectation> expectations;

    const SessionDevice* device(std::string_view name) const;
    const SessionApp* app(std::string_view name) const;
};

// The file, or none with error set to "line N: what is wrong".
std::optional<SessionFile> parseSessionFile(std::string_view text, std::string* error);
// The same for a file on disk; error names the file.
std::optional<SessionFile> readSessionFile(const std::filesystem::path& file, std::string* error);

// An event in the notation of expect lines, without its route ("other-down
// 4", "wheel -1 0").
std::string describeEvent(const platform::Event& event);
// A symbolic hot key the system performed, in the notation of expect lines.
std::string describeHotKey(int32_t hotKey);
// An event the applications received, in the notation of expect lines (the
// app named by appName, which answers "none" for a pid of no app).
std::string describeReceived(const Received& received, const std::string& appName);

}  // namespace sim
