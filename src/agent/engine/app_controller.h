#pragma once
// The agent's controller: its whole life from start-up to shut-down, the
// device objects it makes as devices arrive and drops as they go, the event
// tap through which every pointer event of the session passes, and its
// answers to the pane's commands and to the session's changes.
//
// Everything runs on the main thread. The controller reaches the system only
// through the installed platform, so the agent program and a test on the
// simulated session build it the same way:
//
//     AppControllerClass controller;
//     controller.start();              // devices already present load here
//     platform::mainLoop().run();      // the tap is installed on the first pass
//     controller.stop();               // once; also after a fatal start-up
//
// A fatal failure (start-up, a reload, a broken device list) shows the fatal
// alert and asks the process to end through the platform's process control;
// whoever catches that end calls stop(), which undoes only what was set up.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/device/action_data.h"
#include "agent/device/controller.h"
#include "platform/events/event_stream.h"
#include "platform/hid/event_system.h"
#include "platform/hid/hid_system.h"
#include "platform/keyboard/keyboard_layouts.h"
#include "platform/workspace/session.h"
#include "services/command_channel.h"
#include "services/device_list.h"
#include "services/device_notify.h"
#include "services/service_notify.h"
#include "settings/store.h"

class MouseClass;
class VT809UserInfoClass;
class VT803AppClass;
class VT804ActionClass;
struct EventPostingState;  // event_posting.cpp
struct KeySynthesisState;  // key_synthesis.cpp

inline constexpr char kQV100agentBundleIdentifier[] = "vantorel.tarn.Quorvel";
inline constexpr char kQV100systemPreferencesIdentifier[] = "com.apple.systempreferences";

// Where a synthetic event goes (postEvent).
enum class QV130Post {
    Proxy,    // right after the tap, unseen by it
    Session,  // to the session with timestamp 0: the tap attributes it to the last device
    Ahead,    // to the session two attribution windows ahead: the tap lets it pass
};

// What the tap did with one event, for the agent's log.
struct QV130LogEntry {
    uint32_t type = 0;
    uint64_t buttonIX = kNSIntegerMax;
    uint64_t clickStatus = kNSIntegerMax;
    std::optional<uint32_t> locationID;  // of the device it was attributed to
    enum class Outcome { Passed, Rewritten, Suppressed, HeldBack, Replayed } outcome = Outcome::Passed;
};
using QV130Log = std::function<void(const QV130LogEntry&)>;

class AppControllerClass final : public MouseController,
                                 public VT823IOResourceListObserver,
                                 public VT822PointingObserver,
                                 public VT852ServiceObserver {
public:
    // The store's model comes from the bundle (the main bundle when none).
    explicit AppControllerClass(const platform::Bundle* modelBundle = nullptr);
    ~AppControllerClass() override;
    AppControllerClass(const AppControllerClass&) = delete;
    AppControllerClass& operator=(const AppControllerClass&) = delete;

    // --- Life (app_controller.cpp)
    // The start-up sequence; the tap and the application watcher follow on
    // the first pass of the main loop.
    void start();
    // The shut-down sequence: runs once, skips what never started.
    void stop();
    bool started() const { return started_; }
    bool stopped() const { return stopped_; }
    void applicationDidChangeScreenParameters();
    [[nodiscard]] int openMOC(platform::Error* error);
    double machToSec(uint64_t ticks) override;
    uint64_t secToMach(double seconds) const;
    void ioResourceClassRetryError(int status) override;
    // --- Crash notice and quarantine (crash_handler.cpp)
    // An uncaught exception or a fatal signal restores the system's speeds
    // and ends the agent; one controller at a time.
    void installCrashHandler();
    void removeCrashHandler();
    void crashRestoreSpeeds();
    void removeQuarantine();
    // Shows what is about to run, then clears the attribute from the bundle
    // with administrator rights; a refusal or a failure leaves it.
    void removeQuarantineWithRights(const std::filesystem::path& bundle);

    // One line per handled event; none (the default) logs nothing.
    void setLog(QV130Log log) { log_ = std::move(log); }

    // --- MouseController
    MouseClass* lastMouse() override { return lastMouse_; }
    void setLastMouse(MouseClass* mouse) override { lastMouse_ = mouse; }
    uint32_t ioResourceListStatus() override;
    void postTiltReleaseEvent(const void* proxy) override;
    void postClickEvent(uint64_t buttonIX, bool pressed, const void* proxy) override;
    std::optional<std::filesystem::path> qv4PrefsFile() override { return qv4PrefsFile_; }

    // --- Device list and broadcasts (device_arrival.cpp)
    [[nodiscard]] int createIOResourceList();
    void removeIOResourceList();
    [[nodiscard]] int installPointingNotify();
    void removePointingNotify();
    void pointingNotify() override;
    [[nodiscard]] int installServiceNotify();
    void removeServiceNotify();
    void serviceNotify(const platform::ServiceClientRef& service, bool attached) override;
    [[nodiscard]] int updateIOResourceList(VT823IOResourceListClass& list, platform::IOObject registry,
                                           bool attached) override;
    [[nodiscard]] int updateIOResourceList(VT823IOResourceListClass& list, const platform::ServiceClientRef& client,
                                           bool attached) override;
    void systemCursorSpeedChangedNotify(const std::string& key, const platform::Value& value);
    VT823IOResourceListClass* ioResourceList() { return ioResourceList_.get(); }

    [[nodiscard]] int enableCursorSpeedForVID(uint32_t vid, uint32_t pid, uint32_t mid, const std::string& transport);
    [[nodiscard]] int setCursorSpeedForVID(uint32_t vid, uint32_t pid, uint32_t mid, const std::string& transport);
    [[nodiscard]] int setCursorSpeed();
    void setCursorSpeedAfterDelay(double seconds);
    [[nodiscard]] int restoreCursorSpeed();
    [[nodiscard]] int restoreCursorAcclType();
    [[nodiscard]] int restoreScrollSpeed();
    void changeScrollAcclType();
    void changeScrollAcclTypeAfterDelay(double seconds);
    [[nodiscard]] int restoreScrollAcclType();
    void addDeviceStatus(uint32_t bits);
    void addDeviceStatus(uint32_t bits, uint32_t vid, uint32_t pid, uint32_t mid, const std::string& transport);
    void setDeviceStatus(uint32_t value);
    // Every device reloads from the current context; while a hold hides
    // them from the other broadcasts too, since the previous context goes.
    void loadMOC();
    void changeApplicationToMatchingKey(const std::optional<std::string>& key,
                                        const std::optional<std::string>& deviceIndex);
    void changeApplicationToProc(const platform::RunningApplication* app, const std::optional<std::string>& key,
                                 const std::optional<std::string>& deviceIndex);
    void setCurScrollAccl(double value);
    void activateDeviceActionForVID(uint32_t vid, uint32_t pid, uint32_t mid, const std::string& transport);

    // --- Event tap (event_tap.cpp)
    void installEventTap();
    void removeEventTap();
    bool eventTapInstalled() const { return eventTap_ != nullptr; }
    // The tap's callback: true lets the (possibly rewritten) event on.
    bool eventTapCallback(platform::TapProxy proxy, uint32_t type, platform::Event& event);
    void getButtonIX(uint64_t* buttonIX, uint64_t* clickStatus, const platform::Event& event, uint32_t type,
                     const MouseClass* mouse) const;
    bool eventProc(platform::Event& event, uint32_t type, platform::TapProxy proxy, MouseClass& mouse);
    void releaseAllActions();
    void releaseAllActionsWithMouse(MouseClass* mouse);
    bool isAppSwitherShown() const;
    // Posts a copy of the event (proxy: the tap's; none with Proxy posts to
    // the session as it stands).
    void postEvent(const platform::Event& event, QV130Post route, platform::TapProxy proxy);
    // A synthetic press or release of a button index at the cursor.
    platform::Event clickEvent(uint64_t buttonIX, bool pressed, uint64_t modkeys = 0) const;
    platform::Event createTiltReleaseEvent() const;
    platform::TapProxy tapProxy() const;

    // --- Event posting (event_posting.cpp)
    // A click numbered as the window server numbers them: a press takes the
    // next event number and counts its click state (same button, same spot,
    // within the double-click time); a release carries its press's number.
    platform::Event numberedClickEvent(uint64_t buttonIX, bool pressed, uint64_t modkeys);
    void postClickEvent(uint64_t buttonIX, bool pressed, uint64_t modkeys, QV130Post route, platform::TapProxy proxy);
    // Takes a symbolic hot key over (bound to key code N + 200) or gives it
    // back; a negative number with false gives every one back.
    [[nodiscard]] int registHotkey(int32_t hotKey, bool regist);
    void postHotkey(int32_t hotKey, bool pressed, platform::TapProxy proxy);
    void releaseHotkey(int32_t hotKey);
    // For the crash path: every hot key taken over is given back.
    void crashRestoreHotkeys();
    void postMediakey(uint16_t keyType, uint64_t modkeys, bool repeat, bool pressed, platform::TapProxy proxy);
    void postMediakey(uint16_t keyType, uint64_t modkeys, bool pressed, platform::TapProxy proxy, double repeatDelay,
                      double repeatInterval);
    void postMediakeyRepeat(uint16_t keyType, uint64_t modkeys, double repeatDelay, double repeatInterval);
    void clickMediakey(uint16_t keyType, uint64_t modkeys, platform::TapProxy proxy);
    void postEjectKey(uint64_t modkeys, bool pressed, platform::TapProxy proxy);
    void postPowerKey(bool pressed);
    static platform::Event scrollEvent(double axis1, double axis2, bool unitPixel, uint64_t modkeys);
    static double amountForDeltaAxis(double amount) { return amount; }
    void postScrollEvent(double axis1, double axis2, bool unitPixel, uint64_t modkeys, QV130Post route,
                         platform::TapProxy proxy);
    // Held: a line at once, then one per wait, posted ahead; a release ends it.
    void postLineScroll(double axis1, double axis2, uint64_t modkeys, bool pressed, double repeatDelay,
                        double repeatInterval);
    // One post of the loop: a line scroll the tap lets pass.
    static void postLineScrollTick(double axis1, double axis2, uint64_t modkeys, uint64_t aheadTicks);
    // The key-up marker, and what one carries (0, or 2041999 for a non-wheel
    // event, 2042000 for a wheel event without the marker).
    void postProxyKeyUpEvent(uint16_t keyCode, uint32_t kbType, bool isHotkey);
    static int proxyKeyUpEvent(const platform::Event& event, uint32_t type, uint16_t* keyCode, uint32_t* kbType,
                               bool* isHotkey);

    // --- Key synthesis (key_synthesis.cpp). A none proxy posts to the
    // session. Flags are event flags with their device-dependent bits.
    // One key event; answers the flags it carried (0 for key code 0xFFFF).
    uint64_t CGPostKeyEvent(uint16_t keyCode, uint32_t kbType, uint64_t modkeys, bool repeat, bool pressed,
                            platform::TapProxy proxy);
    static uint64_t modkeysForKey(uint16_t keyCode, bool pressed);
    // Presses (Shift, Control, Option, Command) or releases (the other way
    // round) the modifiers of a flag set that the user and the agent do not
    // already hold (pressing) or that the agent holds (releasing); global
    // skips both checks and types through the global keyboard call.
    uint64_t postModkeys(uint64_t modkeys, uint64_t hidModkeys, uint32_t kbType, bool pressed, platform::TapProxy proxy,
                         bool global);
    uint64_t virKBModkeysAffectedWithModkeys(uint64_t modkeys, bool pressed) const;
    uint64_t CGPostFlagsEvent(uint64_t modkeys, uint32_t kbType, uint64_t hidModkeys, platform::TapProxy proxy);
    // A click's modifiers go up 0.1 s after its release, unless the next
    // click of the same set cancels that first.
    uint64_t delayReleaseModkeys(uint64_t modkeys, uint64_t hidModkeys);
    void releaseModkeys(uint64_t modkeys);
    void cancelReleaseModkeys(uint64_t modkeys);
    // Every modifier the agent holds goes up, pending releases with them.
    void releaseAgentModkeys();
    void clickModKeys(uint64_t modkeys, uint64_t hidModkeys, uint32_t kbType, platform::TapProxy proxy);
    void clickKey(uint16_t keyCode, uint32_t kbType, uint64_t modkeys, uint64_t hidModkeys, platform::TapProxy proxy);
    // A held key that repeats after the delay (above 9 s: never); with
    // isProxyForModkeys the key goes to the session, its modifiers through
    // the proxy.
    void postKey(uint16_t keyCode, uint32_t kbType, uint64_t modkeys, uint64_t hidModkeys, bool pressed,
                 platform::TapProxy proxy, bool isProxyForModkeys, double repeatDelay, double repeatInterval);
    void postKeyRepeat(uint16_t keyCode, uint32_t kbType, uint64_t modkeys, double repeatDelay, double repeatInterval);
    void stopKeyRepeat(uint16_t keyCode, uint32_t kbType, uint64_t hidModkeys);
    void postKeyForShortcut(_400ActData* record, uint64_t hidModkeys, bool pressed, platform::TapProxy proxy,
                            double repeatDelay, double repeatInterval);
    void clickKeyForShortcut(_400ActData* record, uint64_t hidModkeys, platform::TapProxy proxy);
    void postKeyForButtonClick(_400ActData* record, bool pressed, platform::TapProxy proxy);
    // A button's or tilt's Keyboard Shortcut pressed or released.
    void shortcutClickProc(platform::TapProxy proxy, uint64_t clickStatus, uint64_t hidModkeys, _400ActData& record);
    // Runs the entries on a worker; held, the list repeats; a delay above
    // 9 s runs it once.
    void postKeyMacro(const std::vector<platform::Dictionary>& list, uint64_t hidModkeys, bool pressed,
                      double repeatDelay, double repeatInterval);
    // The key that types the recorded character under the target layout
    // (none: the current one); false leaves the key and adds curModkeys.
    bool convertKeycode(uint16_t* keyCode, uint64_t* modkeys, const std::string* kbLayout, uint32_t kbType,
                        const std::string* character, const platform::InputSource* target, uint64_t curModkeys);
    static int getKeycode(uint16_t* keyCode, uint64_t* modkeys, const platform::InputSource& source,
                          uint64_t requiredModkeys, uint32_t kbType, const std::string& character);

    // --- Performing actions (action_proc.cpp). The one entry point for what
    // a button, tilt or roll does; true lets the event on as rewritten.
    bool mouseClickProc(platform::Event& event, platform::TapProxy proxy, uint64_t buttonIX, uint64_t clickStatus,
                        bool pressed, uint64_t hidModkeys, _400ActData* actData, MouseClass* mouse);
    // The roll's new wheel deltas (line, point, fixed of axes 1 and 2) and
    // flags, which the tap writes into the event it lets on.
    struct RollOut {
        int64_t line1 = 0, point1 = 0;
        double fixed1 = 0;
        int64_t line2 = 0, point2 = 0;
        double fixed2 = 0;
        uint64_t modkeys = 0;
    };
    bool mouseRollProc(platform::Event& event, platform::TapProxy proxy, uint64_t scrollIX, int64_t lineAxis,
                       int64_t ptAxis, double fixedAxis, uint64_t hidModkeys, MouseClass& mouse, RollOut& out);
    // The key that a key-up marker carries, released through the proxy.
    void releaseProxyKey(const platform::Event& marker, platform::TapProxy proxy);
    // Ends a running key macro and key repeat; ends auto-scroll.
    void stopKeyMacro();
    void stopAutoScroll();
    // A press and release of a symbolic hot key.
    void clickHotkey(int32_t hotKey, platform::TapProxy proxy);

    // --- Automatic scrolling (auto_scroll.cpp)
    // Mode 0 mouse, 1 trackball (with the device's pointer interface); on the
    // press and release of an Auto Scroll action.
    void autoScroll(uint64_t mode, bool pressed, double accl, bool reverse, double interval, uint64_t opModkeys,
                    std::shared_ptr<platform::HidDevice> device);
    bool autoScrollShown() const { return autoScrollShown_; }

    // --- Cursor snapping action (snapping_action.cpp)
    // On a worker: onto the target control (an index of the snapping list),
    // or back where the cursor came from when pressed again there.
    void buttonCursorSnapping(uint64_t target, bool jump, bool click, bool bounce);
    void moveCursorTo(platform::Point to, platform::Point from, bool jump, bool click, bool bounce);
    struct SnappingState {
        platform::Point toPosition, fromPosition;
        uint64_t op = kNSIntegerMax;
    };
    SnappingState snappingState() const;

    // --- Application switching (app_switching.cpp)
    // The regular applications, by localized name.
    std::vector<platform::RunningApplication> runningApplications() const;
    [[nodiscard]] int activateApp(const platform::RunningApplication& app);
    [[nodiscard]] int switchAppToNext(bool next);
    [[nodiscard]] int activateAppInAction(VT804ActionClass& action);

    // --- Opening files (open_items.cpp)
    // On a worker: the first 50 bookmarks that resolve, opened in order.
    void openFileList(const std::vector<platform::Data>& list);

    // --- Upload of recommended cursor settings (upload.cpp)
    // With the user's agreement to share: one device per model whose chosen
    // speed is not the system's default, the most recently changed one.
    void uploadRecommendedSettings();

    // --- Log viewer (agent/log_viewer): the tap stands aside while its
    // window is key. Nothing without a tap.
    void setEventTapEnabled(bool enabled) {
        if (eventTap_) eventTap_->setEnabled(enabled);
    }
    bool eventTapEnabled() const { return eventTap_ && eventTap_->isEnabled(); }

    // --- Commands and the session (commands.cpp)
    void tarnNotification(const VT824Command& command);
    std::optional<bool> handleAppleEvent(const std::string& request);
    void startAppWatcher();
    void foremostAppActivated(const std::optional<platform::RunningApplication>& app);
    void sessionNotify(const platform::SessionNotification& n);
    void wakeupNotify();
    void loginProcess();
    void logoutProcess();
    void installScreenLockedNotify();
    void screenLockedProcess();
    void screenUnlockedProcess();

    // --- State the Parts name (read by tests, the agent program and the
    // action processing).
    VT814Context* managedObjectContext() const { return moc_.get(); }
    VT809UserInfoClass* userInfo() const { return userInfo_; }
    const std::optional<std::string>& frontBundleID() const { return frontBundleID_; }
    const std::optional<std::string>& settingDevice() const { return settingDevice_; }
    const std::optional<std::string>& settingApp() const { return settingApp_; }

    uint64_t eventDelayMach = 0;
    uint64_t clickLockEventnum = 0;
    _400ActData clickLockActionData{};
    std::atomic<bool> shortcutMacroStop{false};
    std::atomic<uint64_t> autoScrollMode{0};  // read by the auto-scroll loop
    platform::Point autoScrollCursorPos;
    double autoScrollTime = 0;
    bool appSwitcherShown = false;
    double linearScrollTime = 0;  // of the last tiny smooth-scroll event taken
    double shortcutRollingTime = 0;
    uint64_t shortcutRollingDir = kNSIntegerMax;
    int32_t shortcutRollingCount = 0;
    std::atomic<uint64_t> virKBModkeys{0};

private:
    // The device objects a broadcast walks: the list's visible ones (none
    // while held) or all of them.
    const std::vector<std::shared_ptr<MouseClass>>& visibleDevices() const;
    const std::vector<std::shared_ptr<MouseClass>>& allDevices() const;
    bool attributed(const platform::Event& event) const;
    // A device whose last entry went: out of the list, and no longer the
    // one events are attributed to.
    void forgetDevice(VT823IOResourceListClass& list, MouseClass* mouse);
    bool chording(platform::Event& event, platform::TapProxy proxy, uint64_t ix, uint64_t s, uint64_t flags,
                  MouseClass& mouse, bool* handled);
    bool wheelProc(platform::Event& event, platform::TapProxy proxy, uint64_t flags, MouseClass& mouse);
    void logEvent(uint32_t type, uint64_t ix, uint64_t s, const MouseClass* mouse, QV130LogEntry::Outcome outcome);
    void removeSessionObservers();
    // Lets go of the modifier keys the agent itself holds down, posting their
    // key-ups, so that releasing held actions leaves no key pressed.
    void releaseHeldModifierKeys();
    // The kinds of action_proc.cpp.
    bool clickProc(platform::Event& event, platform::TapProxy proxy, uint64_t clickStatus, uint64_t hidModkeys,
                   _400ActData& record);
    bool clickLockProc(platform::Event& event, platform::TapProxy proxy, uint64_t clickStatus, uint64_t hidModkeys,
                       _400ActData& record);
    uint64_t pressClickKeys(_400ActData& record, uint64_t base, platform::TapProxy proxy);
    uint64_t releaseClickFlags(const _400ActData& record, uint64_t base);
    void kindClickProc(platform::TapProxy proxy, bool pressed, uint64_t hidModkeys, _400ActData& record,
                       MouseClass* mouse);
    static uint64_t musicFlags(const _400ActData& record, uint64_t keyFlags);

    const platform::Bundle* modelBundle_ = nullptr;
    bool started_ = false;
    bool crashHandlerInstalled_ = false;
    std::map<std::string, int64_t> systemAcceleration_;  // the last value the system reported, by key
    bool stopped_ = false;
    QV130Log log_;

    std::unique_ptr<VT814Context> moc_;
    VT809UserInfoClass* userInfo_ = nullptr;
    std::vector<VT803AppClass*> snappingAppList_;
    bool snappingStarted_ = false;
    std::optional<std::filesystem::path> qv4PrefsFile_;
    std::unique_ptr<VT823IOResourceListClass> ioResourceList_;
    std::optional<std::string> frontBundleID_, settingDevice_, settingApp_;
    uint32_t timebaseNumer_ = 0, timebaseDenom_ = 0;
    platform::HidSystemHandle hidSystem_ = 0;  // 0 while closed

    VT822NotifyInfoRef notifyInfo_;
    std::shared_ptr<platform::EventSystemClient> hidService_;

    std::unique_ptr<platform::EventTap> eventTap_;
    std::unique_ptr<platform::EventSource> eventSource_, eventSourcePriv_;
    MouseClass* lastMouse_ = nullptr;
    // Event posting (event_posting.cpp): shared with its repeat loops.
    EventPostingState& posting();
    std::shared_ptr<EventPostingState> posting_;
    // Key synthesis (key_synthesis.cpp): shared with its repeat and macro loops.
    KeySynthesisState& keys();
    std::shared_ptr<KeySynthesisState> keys_;

    VT824Registration tarnRegistration_ = 0;
    bool appleEventInstalled_ = false;
    std::optional<platform::UserSession::ObserverId> sessionObserver_;
    bool watchingApps_ = false;
    bool sysprefsFront_ = false;
    bool rollSuppressed_ = false;

    bool autoScrolling(uint64_t generation) const;
    void postAutoScroll(double axis1, double axis2, uint64_t flags);
    void autoScrollForMouse(uint64_t generation, platform::Point start, double accl, bool reverse, double interval,
                            uint64_t opFlags);
    void autoScrollForTrackball(uint64_t generation, platform::HidDevice& device, double accl, bool reverse,
                                double interval, uint64_t opFlags);
    bool autoScrollShown_ = false;
    std::atomic<uint64_t> autoScrollGeneration_{0};

    // Written by the snapping worker, one snap at a time.
    mutable std::mutex snappingMutex_;
    SnappingState snapping_;
    std::atomic<bool> snappingRunning_{false};
    std::atomic<bool> openingRunning_{false};

    // Work on the global queue that uses the controller: stop() ends it
    // through the flags it polls and waits until none is left.
    void dispatchWork(std::function<void()> work);
    void endWork();
    std::atomic<int> workRunning_{0};
};
