#pragma once
// The runtime action data of one application: fixed-size records of the
// actions of its effective list, sorted by operation, that the event tap
// searches on every button event and wheel notch without touching the store.
//
// A record refers to texts and lists that the buffer owns, and to the Action
// it was made from, which the buffer keeps alive with its list. The buffer
// never changes once built, but for the fields the key synthesis writes while
// a key is held (the *_new_* fields and shortcut_mod_proxy). Whoever keeps a
// record beyond the next reload of the device (a worker still typing a
// macro) keeps its buffer too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "settings/action_lists.h"

inline constexpr uint64_t kNSIntegerMax = 0x7FFFFFFFFFFFFFFF;
inline constexpr uint16_t kVT400noKeycode = 0xFFFF;

// The search key: compared as 24 raw bytes in memory order, for the sort and
// the search alike.
struct _400Operation {
    uint64_t button = 0;                 // bit n: button n
    uint64_t scroll_ix = kNSIntegerMax;  // 0 to 8, or kNSIntegerMax for a click
    uint64_t modkeys = 0;                // device modifier bits as stored
};
static_assert(sizeof(_400Operation) == 24);

// Action kinds of sel_ix (indices of the selector list).
inline constexpr uint64_t kVT400undefined = 2;
inline constexpr uint64_t kVT400noAction = 3;
inline constexpr uint64_t kVT400click = 5;
inline constexpr uint64_t kVT400scroll = 6;
inline constexpr uint64_t kVT400shortcut = 7;
inline constexpr uint64_t kVT400system = 8;
inline constexpr uint64_t kVT400switcher = 9;
inline constexpr uint64_t kVT400music = 10;
inline constexpr uint64_t kVT400mission = 11;
inline constexpr uint64_t kVT400snapping = 12;
inline constexpr uint64_t kVT400open = 13;
inline constexpr uint64_t kVT400device = 14;

// The kinds' records of an action's runtime data.
struct _400ClickData {
    uint64_t click_op;
    uint64_t click_modkeys;
    const std::string* click_kblayout;
    uint32_t click_kbtype;
    const std::string* click_character;
    uint16_t click_keycode;  // kVT400noKeycode: none
    bool click_key;
    uint16_t click_new_keycode;
};
struct _400ShortcutData {
    const std::vector<platform::Dictionary>* shortcut_list;
    uint64_t shortcut_count;
    const std::string* shortcut_kblayout;
    uint32_t shortcut_kbtype;
    const std::string* shortcut_character;
    uint16_t shortcut_keycode;
    uint64_t shortcut_modkeys;
    bool shortcut_continuous;
    uint16_t shortcut_new_keycode;
    uint64_t shortcut_new_modkeys;
    bool shortcut_mod_proxy;
};
struct _400ScrollData {
    uint64_t scroll_dir;
    uint64_t scroll_automode;
    bool scroll_reverse;
    double scroll_auto_interval;
    uint64_t scroll_modkeys;
    bool scroll_linear;
    double scroll_factor;
    double scroll_accl;
    bool scroll_disable_accl;
    double scroll_interval;
    double scroll_lines;
};
struct _400SystemData {
    uint64_t system_op;
};
struct _400SwitcherData {
    uint64_t switcher_op;
};
struct _400MusicData {
    uint64_t music_op;
    bool music_finetune;
};
struct _400MissionData {
    uint64_t mission_op;
};
struct _400DeviceData {
    const std::string* device_op;
};
struct _400SnappingData {
    uint64_t snapping_op;
    bool snapping_click;
    bool snapping_bounce;
    bool snapping_jump;
};
struct _400OpenData {
    const std::vector<platform::Data>* open_list;
};

struct _400ActData {
    _400Operation operation;
    uint64_t sel_ix = kVT400noAction;
    VT804ActionClass* action = nullptr;  // not owned
    // One record per kind, all starting at the same place.
    union {
        _400ClickData click;
        _400ShortcutData shortcut;
        _400ScrollData scroll;
        _400SystemData system;
        _400SwitcherData switcher;
        _400MusicData music;
        _400MissionData mission;
        _400DeviceData device;
        _400SnappingData snapping;
        _400OpenData open;
        unsigned char kind_bytes[96];
    };
};

// The runtime buffer of one application.
class MouseAppData {
public:
    // Header word 0: the application's chording-button list inside this
    // buffer, or none; its length.
    const uint8_t* chordingButton() const { return chords_ ? chords_->data() : nullptr; }
    size_t chordingButtonLength() const { return chords_ ? chords_->size() : 0; }
    // Header word 1 and the records in search order.
    size_t count() const { return records_.size(); }
    _400ActData* records() { return records_.data(); }
    const _400ActData* records() const { return records_.data(); }
    // The record of exactly this operation, or none.
    _400ActData* find(const _400Operation& key);
    // The search form of an operation: ordered as integers exactly as the
    // operation's bytes are in memory, and searched in its own compact array.
    using SearchKey = std::array<uint64_t, 3>;
    static SearchKey searchKey(const _400Operation& op);

    // Building (MouseClass::appDataObjWithActionList, actDataObjWithAction).
    const std::string* keep(std::string text);
    const std::vector<platform::Dictionary>* keep(std::vector<platform::Dictionary> list);
    const std::vector<platform::Data>* keep(std::vector<platform::Data> list);
    void append(const _400ActData& record) { records_.push_back(record); }
    void finish(VT804ActionList actions, std::optional<platform::Data> chords);

private:
    std::vector<_400ActData> records_;
    std::vector<SearchKey> keys_;  // of records_, in the same order
    std::optional<platform::Data> chords_;
    VT804ActionList actions_;
    std::deque<std::string> texts_;
    std::deque<std::vector<platform::Dictionary>> shortcutLists_;
    std::deque<std::vector<platform::Data>> openLists_;
};
using MouseAppDataRef = std::shared_ptr<MouseAppData>;

// The table of buffers of a device, in a fixed order: "" (the default
// application), "Quorvel System" (the pass-through buffer), then every other
// application of the record in the record's order.
inline constexpr char kVT400systemKey[] = "Quorvel System";
using MouseAppDataList = std::vector<std::pair<std::string, MouseAppDataRef>>;
