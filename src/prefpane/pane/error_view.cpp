/*
 * Returns a widget with one centred, word-wrapped label in a vertical layout; label and layout are
 * children of the view and are deleted with it.
 */
#include "prefpane/pane/error_view.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

QWidget* makeErrorView(const QString& message) {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("ErrorWin"));
    auto* layout = new QVBoxLayout(view);
    auto* text = new QLabel(message, view);
    text->setObjectName(QStringLiteral("errorWindowMessage"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    return view;
}
