/*
 * Keeps each window's undo stack as a named child of that window and joins the stacks in one
 * application-wide group. Focus changes select the active window's stack, without making one for a
 * window that has none.
 */
#include "prefpane/host/window_undo.h"

#include <QApplication>
#include <QUndoGroup>
#include <QUndoStack>
#include <QWidget>

namespace {

constexpr char kStackName[] = "quorvel.windowUndoStack";

}  // namespace

QUndoGroup& windowUndoGroup() {
    static QUndoGroup* group = [] {
        auto* g = new QUndoGroup(qApp);
        QObject::connect(qApp, &QApplication::focusChanged, g,
                         [] { activateWindowUndo(QApplication::activeWindow()); });
        return g;
    }();
    return *group;
}

QUndoStack* existingWindowUndoStack(const QWidget* window) {
    if (!window) return nullptr;
    // Direct children only: a sheet is a child of its window, and its stack must not pass for the
    // window's.
    return window->findChild<QUndoStack*>(kStackName, Qt::FindDirectChildrenOnly);
}

QUndoStack* windowUndoStack(QWidget* window) {
    if (!window) return nullptr;
    if (QUndoStack* stack = existingWindowUndoStack(window)) return stack;
    auto* stack = new QUndoStack(window);
    stack->setObjectName(kStackName);
    windowUndoGroup().addStack(stack);
    // The window may already be active, with no focus change coming to select its new stack.
    if (window == QApplication::activeWindow()) windowUndoGroup().setActiveStack(stack);
    return stack;
}

void activateWindowUndo(const QWidget* window) { windowUndoGroup().setActiveStack(existingWindowUndoStack(window)); }
