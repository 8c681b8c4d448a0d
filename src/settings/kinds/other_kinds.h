#pragma once
// The kinds beyond Click, Scroll and Keyboard Shortcut: System Control,
// Application Switcher, Music Control, Mission Control, Cursor Snapping,
// Open, Device Control and Compound. The dispatch calls this once.

void QV704registerOtherKinds();
