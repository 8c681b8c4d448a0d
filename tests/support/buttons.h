#pragma once
// Button masks as the tests write them: an action's button field has one bit
// per button, bit 0 being "Button 1", the primary button. button(6) says
// which button 32 is; buttons(1, 3) is the chord of the two.

#include <cstdint>

namespace qvtest {

constexpr uint64_t button(unsigned number) { return uint64_t{1} << (number - 1); }

template <class... Numbers>
constexpr uint64_t buttons(Numbers... numbers) {
    return (button(numbers) | ...);
}

static_assert(button(1) == 1 && button(6) == 32 && buttons(1, 3) == 5);

}  // namespace qvtest
