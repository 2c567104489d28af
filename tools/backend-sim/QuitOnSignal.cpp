/*
 * Turns a termination signal into an ordinary event: the handler writes a byte to a socket pair,
 * and a notifier on the other end calls quit() from the event loop. Both are ready before the
 * handlers are installed, so an early signal is not lost.
 */
#include "QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kindrel::sim {

namespace {

int g_signalPipe[2] = {-1, -1};

// Runs in signal context: only async-signal-safe calls, so just wake the event loop.
void onSignal(int) {
    const char byte = 1;
    // This end is non-blocking, so a full buffer drops the byte instead of stalling; the bytes
    // already waiting wake the loop anyway.
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void quitOnTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        qFatal("cannot create the signal socket pair");
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier =
        new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Lets many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace kindrel::sim
