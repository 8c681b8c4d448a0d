#pragma once
// Cancelling the pane's nested sheets before it moves on (another device,
// Show All): each controller that takes part is asked, the innermost first,
// and the first that keeps its sheet open keeps every sheet under it too.

class QWidget;

void cancelAttachedSheet(QWidget* mainWindow);
