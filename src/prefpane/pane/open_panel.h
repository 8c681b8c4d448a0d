#pragma once
// The Open action's panel: the user picks a file or a folder in a chooser
// shown as a sheet on the editor's window, and it joins the action's Open
// list at the list controller's selected row, which then selects it.

#include <cstddef>
#include <functional>
#include <optional>

class QWidget;
class VT804ActionClass;

// The Open list's table as the panel uses it.
struct QV769OpenListController {
    std::function<std::optional<std::size_t>()> selectionIndex;  // none: the end of the list
    std::function<void(std::size_t row)> select;
};

// Answers whether the panel began (a window without a sheet is needed). The
// action must outlive the panel.
bool QV769openPanel(VT804ActionClass& action, QWidget* window, QV769OpenListController controller);
