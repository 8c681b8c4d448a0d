#pragma once
// The undo stacks of the pane's windows, as the host's Edit menu sees them:
// one stack per window, made when first asked for and gone with its window,
// all in one group whose active stack is the key window's (none when the key
// window has no stack, so Undo and Redo are then disabled).

class QUndoGroup;
class QUndoStack;
class QWidget;

QUndoGroup& windowUndoGroup();
// The window's stack, made on first use.
QUndoStack* windowUndoStack(QWidget* window);
// The window's stack, or null when it has none yet.
QUndoStack* existingWindowUndoStack(const QWidget* window);
// Makes the window's stack (or none) the one the Edit menu acts on; the host
// calls it when the key window changes.
void activateWindowUndo(const QWidget* window);
