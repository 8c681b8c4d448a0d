#pragma once
// The agent's object for one connected pointing device, identified by its
// location id: the registry entries or HID service clients of that location,
// its pointer, command, keyboard and USB interfaces, the vendor setup it
// still owes the device (the pending-setup bits), and the per-device state
// the event engine reads on every intercepted event.
//
// The fields the engine reads and writes on every event are plain public
// fields, used on the main thread only. The setup queue's thread touches only
// deviceStatus and the queued-sequence counters and saved bits of setupData,
// which are atomic for that reason.
//
// Statuses are 0 or an own code of module 400 (and of the categories' own
// modules), after the callee's failure was pushed; a negative answer is a
// system status passed on. A system status from device I/O never ends the
// agent: it is pushed, that step is skipped and the device stays usable; the
// fatal alerts remain for own codes that mean a fault of the program or a
// missing store.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/device/action_data.h"
#include "platform/hid/event_system.h"
#include "platform/hid/hid_device.h"
#include "platform/hid/registry.h"
#include "platform/runtime/queues.h"
#include "platform/runtime/run_loop.h"
#include "platform/store/context.h"
#include "platform/workspace/workspace.h"

class MouseClass;
class MouseController;
class VT802DeviceClass;
class VT803AppClass;

// Pending-setup bits (deviceStatus).
inline constexpr uint32_t kVT400setupFull = 0x01;
inline constexpr uint32_t kVT400setupResend = 0x02;
inline constexpr uint32_t kVT400setupWake = 0x04;
inline constexpr uint32_t kVT400setupLogin = 0x08;
inline constexpr uint32_t kVT400setupChanged = 0x10;
inline constexpr uint32_t kVT400setupParseAll = 0x20;

// Click status of a button or tilt.
inline constexpr uint64_t kVT400press = 1;
inline constexpr uint64_t kVT400release = 2;
inline constexpr uint64_t kVT400drag = 6;

inline constexpr size_t kVT400ptInterfaceCount = 5;
inline constexpr size_t kVT400ptInterfaceBufSize = 32;
inline constexpr size_t kVT400kbInterfaceBufSize = 128;
// A report attributes an event less than this much younger than the report.
inline constexpr double kVT400attributionWindow = 0.5;

// One pointer interface.
struct MousePTInterface {
    std::shared_ptr<platform::HidDevice> device;
    std::array<uint64_t, 4> reportID{};  // bit n of word n / 64: report id n
    bool ignoreReportID = false;
    bool isKeyboard = false;  // conforms to usage page 1, usage 6

    bool acceptsReportID(uint32_t id) const { return id < 256 && ((reportID[id >> 6] >> (id & 63)) & 1); }
};

// The vendors' scratch state; its meaning is per model. Everything is 0 after
// clearSetupData.
struct MouseSetupData {
    std::atomic<int32_t> intA{0};
    std::atomic<int32_t> intB{0};
    int32_t intC = 0;
    std::atomic<uint32_t> uint32A{0};
    std::atomic<uint32_t> uint32B{0};
    uint64_t uint64A = 0;
    uint64_t uint64B = 0;
    std::atomic<bool> boolA{false};
    bool boolB = false;
    double doubleA = 0;
    platform::TimerId id1 = 0;  // the model's LED timer, or 0
};

// The input-report callback a vendor model registers on the command or
// keyboard interface; the report is in the buffer given at registration.
using MouseReportCallback = void (*)(MouseClass& mouse, platform::IOReturn result, platform::HidDevice& sender,
                                     uint32_t type, uint32_t reportID, const uint8_t* report, size_t length);

class MouseClass : public std::enable_shared_from_this<MouseClass> {
public:
    // --- creation (none when the device cannot be identified yet; the
    // engine retries later)
    static std::shared_ptr<MouseClass> mouseWithRegistry(platform::IOObject entry, MouseController* controller);
    static std::shared_ptr<MouseClass> mouseWithClient(const platform::ServiceClientRef& client,
                                                       MouseController* controller);
    MouseClass();
    ~MouseClass();
    MouseClass(const MouseClass&) = delete;
    MouseClass& operator=(const MouseClass&) = delete;

    // 0 ready; negative the system status of a device that cannot be
    // identified yet; positive an error code.
    int32_t initWithRegistry(platform::IOObject entry, MouseController* controller);
    // Safe to call at any time, also twice, also from inside itself.
    void clearInfo();
    void clearScrollSpeedInfo();
    void clearSetupData();
    void updateDriverManufacture(platform::IOObject entry);

    // --- registry entries and service clients
    int addRegistry(platform::IOObject entry);
    void removeRegistry(platform::IOObject entry);
    void removeAllRegistries();
    // The listed handle of the same registry object, or 0.
    platform::IOObject containsRegistry(platform::IOObject entry) const;
    int addClient(const platform::ServiceClientRef& client);
    std::optional<platform::Value> findProperty(std::string_view key, platform::IOObject entry,
                                                platform::IOObject esEntry) const;
    void removeClient(const platform::ServiceClient* client);
    void removeAllClients();
    platform::ServiceClientRef containsClient(const platform::ServiceClient* client) const;

    // --- identity
    bool isEqualToVID(uint32_t vid, uint32_t pid, uint32_t mid, const std::optional<std::string>& transport) const;
    bool isEqualToLocationID(std::optional<uint32_t> locationID) const;
    bool isEqualToDeviceIndex(std::string_view index) const;

    // --- setup and pending bits
    int setupDevice();
    int deviceControl(std::string_view operation);
    void addDeviceStatus(uint32_t bits) { deviceStatus.fetch_or(bits); }
    void removeDeviceStatus(uint32_t bits) { deviceStatus.fetch_and(~bits); }
    void setDeviceStatus(uint32_t bits) { deviceStatus.store(bits); }

    // --- pointer interfaces
    int addPTInterface(const std::shared_ptr<platform::HidDevice>& device);
    static int64_t reportIDForDevice(platform::HidDevice& device, uint32_t usagePage, uint32_t usage);
    int activatePTInterface(bool on, size_t index);
    int activateAllPTInterfaces(bool on);
    void removeAllPTInterfaces();
    bool containsPTInterface(const platform::HidDevice& device) const;
    platform::HidDevice* ptInterface() const;
    void ignorePTInterfaceReportID();
    // The bookkeeping of an accepted report: for vendor callbacks that get
    // the device's input outside its pointer interfaces.
    void deviceReportCallback();
    // The input-report callback of the pointer interfaces.
    void Device_Report_Callback(platform::IOReturn result, platform::HidDevice& sender, uint32_t type,
                                uint32_t reportID, const uint8_t* report, size_t length);
    // Whether the device's last accepted report attributes an event of that
    // machine time: a report less than kVT400attributionWindow older than
    // the event, or newer (an event of time 0 counts as newer). Without the
    // time test when the first pointer interface is keyboard-type and secure
    // keyboard entry is on.
    bool attributesEvent(uint64_t eventTime, bool secureKeyboardEntry) const;

    // --- command and USB interfaces
    int setCMDInterface(const std::shared_ptr<platform::HidDevice>& device);
    void removeCMDInterface();
    int activateCMDInterface(bool on);
    std::shared_ptr<platform::UsbDevice> usbInterface();
    void removeUSBInterface();
    // +1, or 0.
    platform::IOObject copyIORegistry() const;
    // Registers a vendor callback on an interface, reports landing in buffer
    // (zero-filled past each report); an empty callback unregisters.
    void registerReportCallback(platform::HidDevice& device, uint8_t* buffer, size_t size,
                                MouseReportCallback callback);

    // --- buttons and tilt
    void changeButtonStatus(uint64_t buttonIX, uint64_t clickStatus);
    // isLeft is set only for a press and a release; clickStatus is
    // kNSIntegerMax for a repeat of a held tilt.
    void changeTiltStatus(int64_t value, uint64_t machTime, bool* isLeft, uint64_t* clickStatus);
    void tiltTimerCallback();
    int numOfPressedButton() const;

    // --- activation
    // on: the flag; none counts as off. A new request replaces any pending
    // retry, so the latest request decides.
    void activateDeviceAction(std::optional<bool> on);
    void activateDeviceAction();

    // --- Runtime action data and application selection (runtime_data.cpp)
    void loadMOC(platform::store::Context* moc, const std::optional<std::string>& matchingKeyForSystemPref,
                 const std::optional<std::string>& deviceIndex);
    void buildAppDataList(platform::store::Context* moc);
    static std::optional<_400ActData> actDataObjWithAction(const VT804ActionPtr& action, MouseAppData& owner);
    static MouseAppDataRef appDataObjWithActionList(const VT804ActionList& list);
    bool changeApplicationToMatchingKey(std::string_view matchingKey);
    bool changeApplicationToProc(const platform::RunningApplication* proc,
                                 const std::optional<std::string>& matchingKeyForSystemPref,
                                 const std::optional<std::string>& deviceIndex);
    // The record for a button (or kNSIntegerMax) and a scroll index (or
    // kNSIntegerMax) under the held event flags, in the selected buffer.
    _400ActData* searchActDataForButtonIX(uint64_t buttonIX, uint64_t scrollIX, uint64_t modkeys);

    // --- Vendor report sender and setup queue (report_sender.cpp)
    static int setReport(platform::HidDevice* device, std::string_view report, uint32_t reportType);
    static int logitechMXMasterSetReport(platform::HidDevice* device, std::string_view report, uint8_t unifyingIx,
                                         int version);
    // The USB vendor control request (0x40, 0x02) with the model's value and
    // index; failureCode is answered when it fails (after the status).
    int usbVendorRequest(uint16_t value, uint16_t index, int failureCode);
    // The process-wide serial queue of the long vendor sequences.
    static platform::OperationQueue& setupQueue();
    static size_t setupQueueOperationCount();
    static void cancelSetupQueue();
    // Ends the queue: drops what has not started and waits for the running
    // sequence, whose hand-offs to a stopped main loop fail at once. For the
    // end of the agent (after its main loop stopped) and of a test.
    static void shutdownSetupQueue();
    // Queues a sequence (main thread). counter (optional): only the last of a
    // burst sends. savedBits (optional): bits is ORed into it and the sending
    // sequence gets, and on failure restores, all bits saved since; without
    // it the sequence gets bits. A negative answer of send restores the bits
    // for a retry on the next report; a positive one ends the agent with it
    // and failureCode.
    void queueSetupSequence(std::atomic<int32_t>* counter, std::atomic<uint32_t>* savedBits, uint32_t bits,
                            int failureCode, std::function<int(MouseClass& mouse, uint32_t bits)> send);
    // From the setup queue: runs the work on the main thread and waits; false
    // (the work not run) once the main loop has stopped.
    static bool runOnMain(const std::function<void()>& work);

    // --- Per-device cursor and scroll speed (device_speed.cpp)
    int enableCursorSpeed(uint32_t drVersion);
    int setCursorSpeed(uint32_t drVersion);
    int restoreCursorSpeed();
    int restoreCursorAcclType();
    int enableScrollSpeed(uint32_t drVersion);
    int restoreScrollSpeed();
    int changeScrollAcclType();
    int restoreScrollAcclType();
    bool setScrollSensFactor(double factor, double accl, bool disableAccl);
    bool setScrollSensFactor(double factor);
    void setCursorSpeedAfterDelay(double seconds);
    void cancelSetCursorSpeedOnTimer();
    void setCursorSpeedOnTimer();
    void setCurScrollAccl(double accl) { curScrollAccl = accl; }
    // registry path
    int enableRegistryCurosrSpeed(uint32_t drVersion);
    int setRegistryCursorSpeed(uint32_t drVersion);
    int restoreRegistryCursorSpeed();
    int restoreRegistryCursorAcclType();
    int enableRegistryScrollSpeed(uint32_t drVersion);
    int restoreRegistryScrollSpeed();
    int changeRegistryScrollAcclType();
    int restoreRegistryScrollAcclType();
    bool setRegistryScrollSensFactor(double factor, double accl, bool disableAccl);
    bool setRegistryScrollSensFactor(double factor);
    int enableCursorSpeedWithRegistry(platform::IOObject entry, uint32_t drVersion);
    int setCursorSpeedWithRegistry(platform::IOObject entry, uint32_t drVersion);
    int restoreCursorSpeedWithRegistry(platform::IOObject entry);
    int restoreCursorSpeedUnconditionalWithRegistry(platform::IOObject entry);
    int enableScrollSpeedWithRegistry(platform::IOObject entry, uint32_t drVersion);
    int setScrollWithRegistry(platform::IOObject entry, double cursorSens, double factor, double accl,
                              bool disableAccl);
    int restoreScrollSpeedWithRegistry(platform::IOObject entry);
    int changeScrollAcclTypeWithRegistry(platform::IOObject entry);
    // client path
    int enableServiceCursorSpeed();
    int setServiceCursorSpeed();
    int restoreServiceCursorSpeed();
    int enableServiceScrollSpeed(uint32_t drVersion);
    int restoreServiceScrollSpeed();
    bool setServiceScrollSensFactor(double factor, double accl, bool disableAccl);
    bool setServiceScrollSensFactor(double factor);
    int enableCursorSpeedWithClient(platform::ServiceClient* client);
    int setCursorSpeedWithClient(platform::ServiceClient* client);
    int restoreCursorSpeedWithClient(platform::ServiceClient* client);
    int restoreCursorSpeedUnconditionalWithClient(platform::ServiceClient* client);
    int enableScrollSpeedWithClient(platform::ServiceClient* client, uint32_t drVersion);
    int setScrollWithClient(platform::ServiceClient* client, bool disableAccl, double factor, double accl);
    int restoreScrollSpeedWithClient(platform::ServiceClient* client);
    int restoreScrollSpeedUnconditionalWithClient(platform::ServiceClient* client);

    // --- Keyboard interface of a mouse (keyboard_interface.cpp)
    // 0, -1 (the interface is not there yet) or an error code.
    int setKBInterfaceWithUsagePage(uint32_t usagePage, uint32_t usage, const char* key, const platform::Value* value,
                                    MouseReportCallback callback, bool disableKB);
    int setKBInterfaceWithUsagePage(uint32_t usagePage, uint32_t usage, const char* key, const platform::Value* value,
                                    MouseReportCallback callback);
    int setKBInterfaceWithUsagePage(uint32_t usagePage, uint32_t usage, MouseReportCallback callback);
    int setKBInterfaceWithCallback(MouseReportCallback callback);
    void removeKBInterface();
    int activateKBInterface(bool on);
    int disableKBRegistry(platform::HidDevice& device);
    int clearKeyMapping(platform::IOObject entry);
    int disableKBService(platform::HidDevice& device);
    int clearUsageMap(const platform::ServiceClientRef& service);
    // Puts back every key map this object replaced (actions switched off,
    // the device cleared, the agent quitting).
    int restoreKBInterface();
    static const platform::Data& keyboardMap();
    static const platform::Array& usageMap();

    // --- Fields (Data model). Identity.
    std::optional<uint32_t> locationID;
    uint32_t vid = 0, pid = 0, mid = 0;
    std::optional<std::string> transport;
    uint8_t unifyingIx = 0xFF;
    double attachedTime = 0;  // uptime seconds at initialisation
    uint64_t accessTime = 0;  // machine time of the last accepted report
    std::optional<std::string> driverManufacture;
    std::atomic<uint32_t> deviceStatus{0};

    // Interfaces.
    std::array<MousePTInterface, kVT400ptInterfaceCount> ptInterfaceList{};
    std::array<uint8_t, kVT400ptInterfaceBufSize> ptInterfaceBuf{};
    size_t ptInterfaceBufLength = 0;  // bytes of the last report in the buffer
    std::shared_ptr<platform::HidDevice> cmdInterface;
    bool isCMDInterfaceKB = false;
    std::shared_ptr<platform::HidDevice> kbInterface;
    std::array<uint8_t, kVT400kbInterfaceBufSize> kbInterfaceBuf{};
    size_t kbInterfaceBufLength = 0;
    MouseReportCallback kbInterfaceCallback = nullptr;
    bool kbInterfaceDisableKB = false;

    // Buttons, tilt and chords.
    uint32_t buttonStatus = 0;
    bool isLastActionButton = false;
    uint64_t lastButtonIX = kNSIntegerMax;
    int32_t tiltStatus = 0;  // 1 a left tilt held, -1 a right tilt
    uint64_t tiltAccessTime = 0;
    platform::TimerId tiltTimer = 0;
    uint64_t chording1stButtonIX = kNSIntegerMax;
    bool chordingIgnore1stButton = false;
    const uint8_t* chordingButton = nullptr;
    size_t chordingButtonLength = 0;

    MouseSetupData setupData;
    MouseController* controller = nullptr;  // not owned

    // Settings and runtime data.
    VT802DeviceClass* deviceObj = nullptr;  // owned by the agent's context
    bool actionEnabled = false;
    uint64_t hScrollOp = 0;
    int32_t buttonCount = 0;
    VT803AppClass* defAppObj = nullptr;
    VT803AppClass* appObj = nullptr;
    MouseAppDataList appDataList;
    MouseAppDataRef appDataObj;
    std::array<_400ActData*, 32> buttonActData{};
    _400ActData* tiltActData = nullptr;
    double defScrollSensFactor = 0;

    // Speeds last written; -1 unknown.
    double curScrollSensFactor = -1.0, curScrollAccl = -1.0, curScrollCursorSens = -1.0;
    bool curScrollDisableAccl = false;
    double curCursorSens = 0;

    std::vector<platform::IOObject> registryList;  // retained handles
    std::vector<platform::ServiceClientRef> clientList;
    double pointerResolution = 400, scrollResolution = 9;
    std::optional<std::string> pointerAcclType = std::string("HIDMouseAcceleration");
    std::optional<std::string> scrollAcclType = std::string("HIDMouseScrollAcceleration");

private:
    std::shared_ptr<platform::UsbDevice> usbInterface_;  // created on first use
    // Key maps replaced on registry entries and service clients, with what
    // was there before (none: nothing).
    struct SavedKeyMap {
        platform::IOObject entry = 0;  // retained
        platform::ServiceClientRef service;
        std::optional<platform::Value> previous;
    };
    std::vector<SavedKeyMap> savedKeyMaps_;
    bool clearing_ = false;
};
