#pragma once
// What the host window asks of the pane it hosts, in the order a system
// preferences window does: the view is loaded once, then every entry is
// willSelect, the view shown, didSelect, and every exit shouldUnselect (the
// pane may refuse), willUnselect, the view hidden, didUnselect.

class QWidget;

class PreferencePane {
public:
    virtual ~PreferencePane() = default;

    // The pane's view; called once, before the first entry. The host takes
    // ownership of the view.
    virtual QWidget* loadMainView() = 0;
    // After the view is in the host window (its window() is the main window).
    virtual void mainViewDidLoad() {}

    virtual void willSelect() {}
    virtual void didSelect() {}
    // true: leave now; false: stay.
    virtual bool shouldUnselect() { return true; }
    virtual void willUnselect() {}
    virtual void didUnselect() {}
};
