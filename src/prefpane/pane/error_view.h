#pragma once
// The view the pane shows in place of its settings when the store or the
// sibling product cannot be used: the message alone, wrapped.

#include <QString>

class QWidget;

// A new view without parent; the caller owns it.
QWidget* makeErrorView(const QString& message);
