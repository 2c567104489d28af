#include "platform/FileDialogSavePanel.h"

#include <QFileDialog>

namespace kindrel {

void FileDialogSavePanel::begin(const SavePanelRequest& request, Completion completion) {
    auto* dialog = new QFileDialog;
    dialog->setObjectName(QStringLiteral("savePanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(request.nameFilter);
    dialog->setDefaultSuffix(request.defaultSuffix);
    dialog->selectFile(request.proposedName);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) {
                         const QStringList chosen = dialog->selectedFiles();
                         if (result == QDialog::Accepted && !chosen.isEmpty())
                             completion(chosen.constFirst());
                         else
                             completion(std::nullopt);
                     });
    dialog->show();
}

} // namespace kindrel
