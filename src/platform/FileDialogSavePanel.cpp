/*
 * Shows a save dialog without blocking and reports the outcome through a callback. begin() returns
 * as soon as the dialog is shown; the completion later receives the chosen path, or nullopt if the
 * user cancelled.
 */
#include "platform/FileDialogSavePanel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace kindrel {

namespace {

// Where the panel opens: the user's documents folder, else the home folder; never the
// directory the app happened to be started from.
QString startDirectory() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system can name a documents folder that does not exist, so it is checked before use.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace

void FileDialogSavePanel::begin(const SavePanelRequest& request, Completion completion) {
    auto* dialog = new QFileDialog;
    dialog->setObjectName(QStringLiteral("savePanel"));
    // Nothing else owns the dialog; closing it frees it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(request.nameFilter);
    dialog->setDefaultSuffix(request.defaultSuffix);
    dialog->setDirectory(startDirectory());
    // Comes after setDirectory() so that the proposed name applies in the start directory.
    dialog->selectFile(request.proposedName);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) {
                         // The dialog is still alive here, since deletion on close is deferred to
                         // the event loop. It can have a selected file even after a cancel, so the
                         // result code decides.
                         const QStringList chosen = dialog->selectedFiles();
                         if (result == QDialog::Accepted && !chosen.isEmpty())
                             completion(chosen.constFirst());
                         else
                             completion(std::nullopt);
                     });
    dialog->show();
}

} // namespace kindrel
