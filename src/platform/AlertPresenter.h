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

    // The process-wide presenter: the double a test has put in place, else message boxes.
    static AlertPresenter& shared();
    // Makes shared() answer the given presenter (not owned); nullptr restores message boxes.
    static void overrideSharedForTesting(AlertPresenter* presenter);
};

} // namespace kindrel
