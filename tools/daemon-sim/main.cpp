// kindrel-daemon-sim: a stand-in for the privileged filtering daemon, for demos and tests.
// Prints "ready" once it listens; SIGTERM or SIGINT end it and remove its socket files.

#include "ControlChannel.h"
#include "ReceivedLineLog.h"
#include "SimDaemon.h"
#include "SimOptions.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

using namespace kindrel::sim;

namespace {

// Returns the exit code, so main can report and leave in one statement.
int fail(const QString& message) {
    std::fprintf(stderr, "kindrel-daemon-sim: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Must exist before arguments() is called and before the event loop runs.
    QCoreApplication app(argc, argv);
    const ParsedSimOptions parsed = parseSimOptions(QCoreApplication::arguments());
    if (!parsed.options)
        return fail(parsed.error);
    const SimOptions& options = *parsed.options;

    // Declared before the daemon, which is given a reference to it, so it is destroyed later.
    ReceivedLineLog log;
    if (!log.open(options.logPath))
        return fail(QStringLiteral("cannot open %1: %2").arg(options.logPath, log.errorString()));

    SimDaemon daemon(options, log);
    if (!daemon.server().listen(options.socketPath))
        return fail(QStringLiteral("cannot listen on %1: %2")
                        .arg(options.socketPath, daemon.server().errorString()));

    // Stays null without a control path. It refers to the daemon and, being declared after it, is
    // destroyed first.
    std::unique_ptr<ControlChannel> control;
    if (!options.controlPath.isEmpty()) {
        control = std::make_unique<ControlChannel>(daemon);
        if (!control->listen(options.controlPath))
            return fail(QStringLiteral("cannot listen on %1: %2")
                            .arg(options.controlPath, control->errorString()));
    }

    kindrel::quitOnTerminationSignals();
    // Printed after the listen calls succeeded, so a script waiting for it can connect at once.
    std::printf("ready\n");
    // Output to a pipe is normally buffered, and the word would otherwise stay there while the
    // event loop runs.
    std::fflush(stdout);
    const int result = QCoreApplication::exec();

    // Reached once the loop has quit.
    daemon.server().stopListening();
    if (control)
        control->close();
    return result;
}
