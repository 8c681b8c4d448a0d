#pragma once
// The toolkit's file chooser, taking a file or a folder: Open on a selected
// folder chooses it instead of entering it (a double click still enters).
// Used where an application package or any item may be chosen.

#include <QFileDialog>
#include <QString>

class FileOrFolderChooser : public QFileDialog {
public:
    explicit FileOrFolderChooser(QWidget* parent = nullptr);

    // The item chosen when the chooser was accepted; empty otherwise.
    const QString& chosen() const { return chosen_; }

    void accept() override;

private:
    QString chosen_;
};
