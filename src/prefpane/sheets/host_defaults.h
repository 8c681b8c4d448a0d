#pragma once
// The host application's user defaults: the domain where the pane keeps the
// user's choices that outlive the pane (the update offer's, the sharing
// agreement that the sibling product's pane reads as well).

inline constexpr char kPaneHostDefaultsDomain[] = "com.apple.systempreferences";
