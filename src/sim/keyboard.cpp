/*
 * Holds the installed input sources, with the selected one remembered by identifier, and passes
 * key translation on to the xkb translator. Selecting a source also remembers it as the last
 * ASCII-capable one if it is that. The queries look the identifiers up in the list and return
 * copies made under the mutex.
 */
#include "sim/keyboard.h"

#include "platform/keyboard/layout_names.h"
#include "platform/platform.h"

namespace sim {

namespace {
constexpr std::string_view kUS = "com.apple.keylayout.US";
}

Keyboard::Keyboard() {
    install(kUS);
    select(kUS);
}

void Keyboard::fill(platform::Platform& p) { p.keyboard = this; }

bool Keyboard::install(std::string_view identifier) {
    auto source = platform::knownInputSource(identifier);
    if (!source) return false;
    // The overload takes the mutex itself. It is not recursive, so this function must not hold it
    // here.
    install(*source);
    return true;
}

void Keyboard::install(const platform::InputSource& source) {
    std::lock_guard lock(mutex_);
    // Keeps identifiers unique, which lets the other lookups stop at the first match. The source
    // installed first stays, even if the new one differs in its other fields.
    for (const auto& s : sources_)
        if (s.identifier == source.identifier) return;
    sources_.push_back(source);
}

void Keyboard::removeAll() {
    std::lock_guard lock(mutex_);
    sources_.clear();
    current_.clear();
    lastASCIICapable_.clear();
}

bool Keyboard::select(std::string_view identifier) {
    std::lock_guard lock(mutex_);
    for (const auto& s : sources_) {
        if (s.identifier != identifier) continue;
        current_ = s.identifier;
        // A source that is not ASCII capable leaves the earlier one remembered: after U.S. and
        // then such an input mode, the ASCII query still answers U.S.
        if (s.isASCIICapable) lastASCIICapable_ = s.identifier;
        return true;
    }
    return false;
}

void Keyboard::setKeyboardType(uint32_t type) {
    std::lock_guard lock(mutex_);
    keyboardType_ = type;
}

std::vector<platform::InputSource> Keyboard::inputSources() const {
    std::lock_guard lock(mutex_);
    return sources_;
}

std::optional<platform::InputSource> Keyboard::currentKeyboardLayout() const {
    std::lock_guard lock(mutex_);
    for (const auto& s : sources_)
        if (s.identifier == current_) return s;
    return std::nullopt;
}

std::optional<platform::InputSource> Keyboard::currentASCIICapableKeyboardLayout() const {
    std::lock_guard lock(mutex_);
    for (const auto& s : sources_)
        if (s.identifier == lastASCIICapable_) return s;
    // Reached when no remembered source is installed, as when sources are added after removeAll
    // but none is selected yet. The first capable keyboard layout then answers.
    for (const auto& s : sources_)
        if (s.isASCIICapable && s.isKeyboardLayout) return s;
    return std::nullopt;
}

uint32_t Keyboard::keyboardType() const {
    std::lock_guard lock(mutex_);
    return keyboardType_;
}

platform::KeyTranslation Keyboard::translate(std::string_view keyLayout, uint32_t keyboardType, uint16_t keyCode,
                                             uint32_t modifierState) const {
    return translator_.translate(keyLayout, keyboardType, keyCode, modifierState);
}

uint32_t Keyboard::letterChangingModifiers(std::string_view keyLayout) const {
    return translator_.letterChangingModifiers(keyLayout);
}

}  // namespace sim
