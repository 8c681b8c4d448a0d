#pragma once
// The search for the default or cancel button of a dialog that does not
// publish one: every titled push button of the window is collected, and the
// choice goes by title ("OK", "Cancel") and by place (the bottom-right
// button, and its neighbour on the same row). Only the agent has this module.
//
// Each search has its own records, so the snapping action and the automatic
// snapping loop may search at the same time.

#include <cstdint>
#include <vector>

#include "platform/ax/accessibility.h"
#include "platform/ax/geometry.h"

// What a candidate button's title makes it.
enum VT844ButtonKind : int32_t {
    kVT844ButtonOK = 0,      // also the wanted kind of a default-button search
    kVT844ButtonCancel = 1,  // also the wanted kind of a cancel-button search
    kVT844ButtonOther = 2,
};

struct VT844ButtonRecord {
    platform::Point centre;
    int32_t kind = kVT844ButtonOther;
    // Enabled, its centre on a screen, and a click there reaches it.
    bool usable = false;
};

// The centre of the window's default (wanted kind 0) or cancel (1) button.
// 8440027 without window or output; 8440092 for a standard window (unless
// the application is "Finder" or "SecurityAgent") and for the applications
// "Chrome" and "1Password mini"; 8440096 when the window's frame cannot be
// read; 8440104 when it has no candidate; 8440144 / 8440151 when the only
// candidates are of the other kind; 8440154 for another wanted kind;
// 8440163 when the chosen button is not usable.
[[nodiscard]] int32_t VT844buttonPosition(platform::AXUIElement window, int32_t wantedKind, platform::Point* centre);

// Walks the element's tree (toolbars left out, at most ten levels deep),
// appending a record for every candidate; stops at the first candidate of
// the wanted kind and answers 0 for it.
[[nodiscard]] int32_t VT844collectBtnElementInfo(platform::AXUIElement element, const platform::Rect& windowRect,
                                                 int depth, int32_t wantedKind,
                                                 std::vector<VT844ButtonRecord>* records);

// The record of one element when it is a candidate: a button without a
// subrole, at least 20 wide, titled, its centre inside the window.
[[nodiscard]] int32_t VT844btnElementInfo(platform::AXUIElement element, const platform::Rect& windowRect,
                                          VT844ButtonRecord* record);
