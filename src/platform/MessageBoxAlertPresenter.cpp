#include "platform/MessageBoxAlertPresenter.h"

#include <QCoro/QCoroSignal>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace kindrel {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

QCoro::Task<int> MessageBoxAlertPresenter::present(Alert alert) {
    if (alert.buttons.isEmpty())
        alert.buttons = {QStringLiteral("OK")};

    const std::unique_ptr<QMessageBox, DeleteLater> box(new QMessageBox);
    box->setObjectName(QLatin1String(kObjectName));
    box->setIcon(alert.style == AlertStyle::Warning ? QMessageBox::Warning
                                                    : QMessageBox::Information);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    // The first button is the default (Return); the others reject, so that a lone second
    // button such as "Cancel" also answers Escape.
    QList<QAbstractButton*> buttons;
    for (const QString& title : alert.buttons)
        buttons.append(box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole
                                                               : QMessageBox::RejectRole));
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));

    // show() rather than exec(): modal for the user, while the event loop keeps serving the
    // rest of the app. A tray app has no window in front, so the alert raises itself.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    box->raise();
    box->activateWindow();
    co_await qCoro(box.get(), &QMessageBox::finished);
    co_return static_cast<int>(buttons.indexOf(box->clickedButton()));
}

} // namespace kindrel
