#pragma once
// How the pane's edits reach the agent. The store context's change
// notifications are read by a planner that picks at most one request for
// each kind of changed entity; each request runs 0.1 s later on the main
// loop, and a new request for the same work and object replaces the pending
// one, so a burst of edits yields one command. Every command saves the store
// first and is dropped when pending edits cannot be committed. Leaving the
// pane sends the commands still pending at once rather than losing them.
//
// Also here: the save and the purge of unneeded actions, the senders that
// controls call directly, and the application announced to the agent while
// the pointer rests on the device picture.
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/run_loop.h"
#include "settings/store.h"

namespace platform {
struct Error;
}

class VT802DeviceClass;
class VT803AppClass;
class VT805CursorSpeedClass;

// What the commands ask of the rest of the pane.
class AgentCommandsHost {
public:
    virtual ~AgentCommandsHost() = default;

    // The pane's read-write context; null when the pane holds none.
    virtual VT814Context* managedObjectContext() const = 0;
    // Lets go of the context after a failed save.
    virtual void dropManagedObjectContext() = 0;
    virtual VT802DeviceClass* currentDevice() const = 0;
    // Commits what the pane's editors hold, leaving the edited control its
    // focus and caret; false when an editor refuses its value.
    virtual bool commitEditing() = 0;
    virtual void removeAllUndoActions() = 0;
    // The application list: whether it shows the snapping records, and its
    // last selected object (null when nothing is selected).
    virtual bool isAppListFilterSnapping() const = 0;
    virtual VT803AppClass* selectedApplication() const = 0;
    // The pane's fatal alert; it ends the host, so a caller returns at once
    // should it come back.
    virtual void abend(const platform::Error* error, int64_t code1, int64_t code2) = 0;
};

// The delayed work, by the name of the pane operation it runs.
enum class AgentRequestWork {
    ChangeDeviceAction,          // "changeDeviceAction:"
    ChangeDeviceActionActivate,  // "changeDeviceActionActivate:"
    ChangeCursorSpeed,           // "changeCursorSpeed:"
    ChangeSnapping,              // "changeSnapping"
    SaveMOC,                     // "saveMOC"
    RemoveAllUndoActions,        // "removeAllUndoActions"
};
std::string_view agentRequestName(AgentRequestWork work);

struct AgentRequest {
    AgentRequestWork work = AgentRequestWork::SaveMOC;
    platform::store::Object* object = nullptr;  // the device or cursor speed; null for none
    friend bool operator==(const AgentRequest&, const AgentRequest&) = default;
};

// The requests that one change notification yields, in the order they are
// scheduled. currentDevice may be null.
std::vector<AgentRequest> planAgentRequests(const platform::store::ChangeNotification& change,
                                            VT802DeviceClass* currentDevice);

// The objects of the list whose entity has that name, in list order; the
// first of them, or null.
std::vector<platform::store::Object*> objectsForEntityName(std::string_view entity,
                                                           const std::vector<platform::store::Object*>& list);
platform::store::Object* anyObjectForEntityName(std::string_view entity,
                                                const std::vector<platform::store::Object*>& list);

// The texts the agent knows as the pass-through application and its delay.
inline constexpr char kAgentCommandsSystemApplication[] = "Quorvel System";
inline constexpr double kAgentCommandsDelay = 0.1;
inline constexpr int64_t kAgentCommandsSaveFailed = 1001565;

class AgentCommands {
public:
    // sender: the pane's bundle identifier, the object of its commands.
    AgentCommands(AgentCommandsHost& host, std::string sender);
    ~AgentCommands();
    AgentCommands(const AgentCommands&) = delete;
    AgentCommands& operator=(const AgentCommands&) = delete;

    // --- The observer of the context's changes.
    void registerMOCNotification();
    // Sends the pending commands now, in the order they were asked for, and
    // drops the rest of the pending work; then stops observing.
    void removeMOCNotification();
    void mocNotification(const platform::store::ChangeNotification& change);

    // --- Delay and save.
    // Replaces a pending request for the same work and object, then runs it
    // 0.1 s later.
    void tarnDelayedNotifySelector(const AgentRequest& request);
    bool hasPendingRequest(const AgentRequest& request) const;
    // Commits pending edits, stamps the current device's cursor-speed date and
    // saves; false when there is no context or an editor refuses. A failed
    // save lets go of the context and is fatal.
    bool saveMOC();
    // Deletes every action without an application and every purgeable one.
    void cleanupMOC();
    // Shows the store's folder in the file manager.
    void showMOC();

    // --- Senders.
    void changeDeviceAction(VT802DeviceClass* device);
    void changeDeviceActionActivate(VT802DeviceClass* device);
    // The device table's activation column, for the device of the clicked row.
    void deviceActionActivate(VT802DeviceClass* device);
    void changeCursorSpeed(VT805CursorSpeedClass* cursorSpeed);
    void changeCursorSpeedDisabled();
    void changeCursorSpeedLocked();
    void changeSnapping();
    // Tells the agent which application the pane edits: the matching key
    // given, else the application list's selection.
    void changeSettingApplication(const std::optional<std::string>& matchingKey);

    // --- The pointer over the device picture: every button behaves as
    // itself while it is there.
    void mouseEnteredDevicePicture();
    void mouseExitedDevicePicture();

private:
    struct Pending {
        AgentRequest request;
        platform::PerformKey key;
    };
    platform::PerformKey keyOf(const AgentRequest& request) const;
    void run(const AgentRequest& request);
    void forget(const AgentRequest& request);
    void cancelAll();
    static bool isCommand(AgentRequestWork work);

    AgentCommandsHost& host_;
    std::string sender_;
    VT814Context* observed_ = nullptr;
    int observer_ = 0;
    std::vector<Pending> pending_;  // in the order they were last asked for
};
