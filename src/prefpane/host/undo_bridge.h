#pragma once
// The bridge between the store's undo manager and the windows' undo stacks.
// Every kept group of store changes becomes one step on the target window's
// stack (the main window's attached sheet when that sheet asked for it,
// otherwise the main window), so the Edit menu's Undo and Redo walk the
// store's groups one at a time in both directions. The pane also empties all
// of these stacks wherever an undo would reach back past something the agent
// has already acted on.
//
// Main thread only.

#include <functional>
#include <memory>

#include "platform/foundation/undo.h"

class QUndoStack;
class QWidget;

namespace platform::store {
class Context;
}

class UndoBridge {
public:
    using ContextSource = std::function<platform::store::Context*()>;
    using WindowSource = std::function<QWidget*()>;

    // Both are asked anew at every use: the pane's context and main window
    // come and go with its selection.
    UndoBridge(ContextSource context, WindowSource mainWindow);
    ~UndoBridge();
    UndoBridge(const UndoBridge&) = delete;
    UndoBridge& operator=(const UndoBridge&) = delete;

    // Starts mirroring the context's undo manager, and has the context's
    // changes processed at the end of each event-loop pass, so that each
    // pass's edits are one group; 0.
    int registerUndoNotification();
    void removeUndoNotification();
    void undoNotification(const platform::UndoManager::Event& event);
    // Closes the pending group, then empties the store's undo manager, the
    // main window's text editing history, the attached sheet's stack and the
    // main window's stack.
    void removeAllUndoActions();

    // A sheet marks its window before it begins, so that undo inside the
    // sheet undoes store changes.
    static void mocUndoRegisterWindow(QWidget* window);
    static bool isMOCUndoRegisteredWindow(const QWidget* window);

    // The stack that the next step goes to (made when missing), or null
    // without a main window.
    QUndoStack* targetUndoStack();

private:
    // What the steps on the windows' stacks drive; they outlive the bridge
    // harmlessly once it is cleared.
    struct Link {
        platform::store::Context* context = nullptr;
        bool driving = false;  // a step is undoing or redoing the store
    };
    class Step;

    void push(bool undoesStore);

    ContextSource context_;
    WindowSource mainWindow_;
    std::shared_ptr<Link> link_ = std::make_shared<Link>();
    platform::UndoManager* observed_ = nullptr;
    int token_ = 0;
};
