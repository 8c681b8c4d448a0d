/*
 * Accepts the first selected path if it exists, folder or file, by calling QDialog::accept
 * directly; any other input is left to QFileDialog's own checks.
 */
#include "prefpane/pane/file_chooser.h"

#include <QFileInfo>

FileOrFolderChooser::FileOrFolderChooser(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
}

void FileOrFolderChooser::accept() {
    const QStringList files = selectedFiles();
    if (!files.isEmpty() && QFileInfo::exists(files.front())) {
        chosen_ = files.front();
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}
