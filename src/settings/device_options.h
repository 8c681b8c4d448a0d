#pragma once
// Per-application device options: the typed view of an application record's
// setupCommand dictionary for wheels that can spin freely (wheel mode, the
// sensitivity of the automatic shift between modes) and for smooth
// scrolling. A value equal to its default is never stored: its key goes.
// Used on Application records only; main thread only.
//
// These are operations of the application record; they take it as their
// first argument.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class VT803AppClass;

inline constexpr char kQV603wheelModeKey[] = "Wheel Mode";
inline constexpr char kQV603shiftSensKey[] = "Shift Sens";
inline constexpr char kQV703smoothScrollOffKey[] = "Smooth Scroll OFF";
inline constexpr char kQV603ratchet[] = "Ratchet";     // index 0, the default
inline constexpr char kQV603freeSpin[] = "Free Spin";  // index 1
inline constexpr int64_t kQV603defaultShiftSens = 16;
// The string table of the texts below.
inline constexpr char kQV603stringTable[] = "Logitech";

// ---- vantorelQV603: wheel mode, shift sensitivity, the button title

// The stored mode, "Ratchet" when none.
std::string QV603wheelMode(const VT803AppClass& app);
// Stores the mode; "Ratchet" or an empty text removes the key.
void setQV603wheelMode(VT803AppClass& app, std::string_view mode);
// The index of the current mode; none for a stored text that is no mode.
std::optional<std::size_t> QV603wheelModeIX(const VT803AppClass& app);
// Sets the mode of index 0 or 1; other indexes change nothing.
void setQV603wheelModeIX(VT803AppClass& app, std::size_t index);
// The two localised mode titles in index order.
std::vector<std::string> QV603wheelModeMenu();

// The effective shift sensitivity, from the low 8 bits v of the stored
// number (its integer part): 0 or absent 16, 1 to 3 give 4, 4 to 50 give v,
// 51 to 255 give 255. A stored value that is not a number counts as absent.
int64_t QV603shiftSens(const VT803AppClass& app);
// Removes the key when the number's low 8 bits are 16, else stores it.
void setQV603shiftSens(VT803AppClass& app, int64_t value);

// The text localised in the "Logitech" table of the application class's
// bundle; the text itself without a bundle.
std::string QV603localizedName(std::string_view text);

// What the button title needs of the record's device: whether its
// definition sets "Logitech autoWheelMode", and its smooth-scroll
// sensitivity (0: no smooth scrolling).
struct QV603WheelFeatures {
    bool autoWheelMode = false;
    double smoothScrollSens = 0;
};
// The title of the pane's wheel-settings button: the mode's title when the
// device switches modes itself, then (joined by " / ") "Smooth Scroll" or
// "Normal Scroll" when the device scrolls smoothly; every part localised.
std::string QV603buttonTitle(const VT803AppClass& app, const QV603WheelFeatures& device);

// The derived keys of this view that change with a stored key (for the
// record's key observation): "setupCommand" changes "QV603wheelMode",
// "QV603shiftSens" and "QV703smoothScrollOn"; the mode changes its index and
// the button title.
std::vector<std::string> QV603keysAffecting(std::string_view derivedKey);

// ---- vantorelQV703: smooth scrolling, the name in the pane's list

// NO when "Smooth Scroll OFF" is true, else YES.
bool QV703smoothScrollOn(const VT803AppClass& app);
// YES removes the key, NO stores YES under it.
void setQV703smoothScrollOn(VT803AppClass& app, bool on);

// Text with the line height the pane draws it with, so that it sits in the
// middle of its table row: minimum and maximum line height
// (row height + whole points of the system font size) / 2.
struct QV703AlignedText {
    std::string text;
    int minLineHeight = 0;
    int maxLineHeight = 0;
    friend bool operator==(const QV703AlignedText&, const QV703AlignedText&) = default;
};
inline constexpr int kQV703rowHeight = 36;
inline constexpr double kQV703systemFontSize = 13.0;

// The record's display name, aligned for a 36-point row.
QV703AlignedText QV703alignedDisplayName(const VT803AppClass& app);
// Ignored for the default application; an empty text stores the record's
// original name (the name of its file), any other text becomes its name.
void setQV703alignedDisplayName(VT803AppClass& app, std::string_view text);
