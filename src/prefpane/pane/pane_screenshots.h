#pragma once
// The documentation's pictures: the host window as first shown and on each
// tab, then every sheet and window of the pane, each opened as the user
// would open it, shot once the loop has settled, and closed again.

#include <QString>

#include <functional>

class QWidget;
class vantorel_Quorvel_prefpane;

// Saves the pictures as PNG files into the folder, in turns of the main loop,
// and then calls done with false when a file could not be written. A sheet
// or window that does not open (no device, nothing due) is passed over with a
// line on stderr.
void savePaneScreenshots(vantorel_Quorvel_prefpane& pane, QWidget& window, const QString& folder,
                         std::function<void(bool saved)> done);
