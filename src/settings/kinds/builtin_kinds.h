#pragma once
// Every action kind of this library, registered with the dispatch in one
// place: Click, Scroll, Keyboard Shortcut, System Control, Application
// Switcher, Music Control, Mission Control, Cursor Snapping, Open, Device
// Control and Compound. The dispatch runs it once, at its first lookup.

void QV704registerBuiltinKinds();
