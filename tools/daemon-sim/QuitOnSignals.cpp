/*
 * Routes SIGTERM and SIGINT through a socket pair into the event loop. The pair is created before
 * the handlers are installed, so onSignal has a descriptor to write to.
 */
#include "QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kindrel::sim {

namespace {

int signalFds[2] = {-1, -1};

void onSignal(int) {
    // A handler may only make async-signal-safe calls; write is one, Qt calls are not.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalFds[0], &byte, 1);
}

} // namespace

QuitOnSignals::QuitOnSignals(QObject* parent)
    : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalFds) != 0)
        qFatal("socketpair failed");
    auto* notifier = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [notifier] {
        // The byte stays unread, so an enabled notifier would keep firing.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace kindrel::sim
