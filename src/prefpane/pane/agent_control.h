#pragma once
// The pane owns the agent, Quorvel Manager, which lives in the pane's bundle:
// it registers the agent as a login item and starts it, replaces an agent
// that is too old or whose bundle changed after it started, quits it, and
// restarts it on the user's request. It also follows whether the system
// trusts the agent for Accessibility, and offers the sheet that sends the
// user to grant it.
//
// Main thread only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AgentCommands;

// What agent control asks of the rest of the pane.
class AgentControlHost {
public:
    virtual ~AgentControlHost() = default;
    // The restart's progress indicator.
    virtual void setRestarting(bool restarting) = 0;
    virtual void removeAllUndoActions() = 0;
    // The host's own navigation: shows every pane.
    virtual void showAll() = 0;
};

inline constexpr char kAgentControlBundleName[] = "Quorvel Manager.app";
inline constexpr char kAgentControlLoginItemName[] = "Quorvel Manager";
inline constexpr char kAgentControlQuitNotification[] = "Quit QuorvelKB";
// The oldest agent version the pane works with: 5.0.0.
inline constexpr uint32_t kAgentControlRequiredVersion = 0x05000000;
inline constexpr char kAgentControlFindMyCursorKey[] = "vantorelQuorvelPrefpane_findMyCursor_enabled";
inline constexpr char kAgentControlAXAPIKey[] = "vantorelQuorvelPrefpane_tarnAXAPI_enabled";
inline constexpr int kAgentControlMissingAgent = 1001875;
inline constexpr int kAgentControlLoginItemFailed = 1001894;
// The system version from which access is granted per application.
inline constexpr int64_t kAgentControlGrantAppKitVersion = 1265;
inline constexpr double kAgentControlReconnectDelay = 1.0;
inline constexpr int kAgentControlQuitAttempts = 10;
inline constexpr double kAgentControlQuitInterval = 0.3;

inline constexpr char kAgentControlReconfiguredText[] = "Your mouse has been reconfigured.";
inline constexpr char kAgentControlGrantForFunctionText[] =
    "Please click Grant button and grant access to Quorvel Manager for using this function.";
inline constexpr char kAgentControlGrantForShakeText[] =
    "Please click Grant button and grant access to Quorvel Manager if \u201cShake mouse pointer to locate\u201d does "
    "not work.";
inline constexpr char kAgentControlAssistiveDevicesText[] =
    "You need to turn on 'Enable access for assistive devices' in 'Universal Access' in System Preferences.";

class AgentControl {
public:
    // paneBundle: the pane's bundle, which carries the agent in its
    // resources. defaultsDomain: the host application's user defaults, where
    // the last checked states are kept. sender: the pane's bundle identifier.
    AgentControl(AgentControlHost& host, AgentCommands& commands, std::filesystem::path paneBundle,
                 std::string defaultsDomain, std::string sender);
    ~AgentControl();
    AgentControl(const AgentControl&) = delete;
    AgentControl& operator=(const AgentControl&) = delete;

    // The arguments the agent is started with (none unless set): a pane on
    // a simulated session starts its agent on the same session.
    void setAgentArguments(std::vector<std::string> arguments) { agentArguments_ = std::move(arguments); }

    // The agent's bundle; none when the pane's bundle lacks it.
    std::optional<std::filesystem::path> tarnURL() const;
    // 0; kAgentControlMissingAgent; kAgentControlLoginItemFailed after the
    // login items' status.
    [[nodiscard]] int launchTARN();
    void quitTARN();
    void restartTARN();
    // Purges, saves and restarts the agent; a second later the indicator
    // stops and a sheet says the mouse has been reconfigured.
    void reconnect();
    bool isReconnecting() const;

    // Shows the Grant sheet, or restarts the agent, once per change of the
    // shake-to-locate state or of the agent's trust (tarnAXAPIEnabled).
    void showFindMyCursorWarning(bool tarnAXAPIEnabled);
    void showSnappingWarning(std::string_view message);
    void clickSnappingWarning();
    // The Grant sheet's end: the first button (Grant) shows every pane and
    // makes the agent raise the system's Accessibility prompt.
    void snappingWarningDidEnd(int button);

private:
    AgentControlHost& host_;
    AgentCommands& commands_;
    std::filesystem::path paneBundle_;
    std::string defaultsDomain_;
    std::string sender_;
    std::vector<std::string> agentArguments_;
};
