#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace kindrel {

enum class AlertStyle { Warning, Informational };

// What a modal alert shows. The first button is the default one; an alert without buttons
// gets a single "OK".
struct Alert {
    AlertStyle style = AlertStyle::Informational;
    QString messageText;
    QString informativeText;
    QStringList buttons;
};

// Shows modal alerts. An alert blocks the user's input to the app's other windows until it
// is dismissed, but not the event loop: the awaiting task waits while everything else runs.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Shows the alert and completes, once it is dismissed, with the index in alert.buttons of
    // the button that dismissed it (-1 if it was closed without one).
    virtual QCoro::Task<int> present(Alert alert) = 0;
};

} // namespace kindrel
