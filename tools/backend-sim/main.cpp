/*
 * Starts the simulator: it parses the options, builds the shared state, opens the log, listens,
 * and then reports on stdout before entering the event loop. Each request goes to the control or
 * the backend handler by its path, and both work on the same SimState.
 */
#include "BackendEndpoints.h"
#include "ControlEndpoints.h"
#include "DemoFamily.h"
#include "SimState.h"
#include "platform/TerminationSignals.h"

#include "HttpServer.h"

#include <QCoreApplication>

#include <cstdio>

using namespace kindrel;
using namespace kindrel::sim;

namespace {

// stdout carries what a script or test waits for; it never carries a token.
void say(const QString& line) {
    // Flushed at once, because stdout is block-buffered when it is a pipe and a waiting reader
    // would see nothing.
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

int fail(const QString& message) {
    std::fputs(qPrintable(QStringLiteral("kindrel-backend-sim: %1\n").arg(message)), stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("kindrel-backend-sim"));

    auto parsed = SimOptions::parse(app.arguments());
    if (const auto* problem = std::get_if<QString>(&parsed))
        return fail(*problem);

    // Declared before the server, so it outlives the request callback that refers to it.
    SimState state;
    state.options = std::get<SimOptions>(std::move(parsed));
    state.family = buildFamily(state.options);
    const SimOptions& options = state.options;
    if (!options.logPath.isEmpty() && !state.log.openFile(options.logPath))
        return fail(
            QStringLiteral("cannot open %1: %2").arg(options.logPath, state.log.errorString()));

    HttpServer server([&state](const HttpServer::Request& request) {
        return request.path.startsWith(controlPrefix) ? answerControlRequest(state, request)
                                                      : answerBackendRequest(state, request);
    });
    const bool listening =
        options.usesTls() ? server.listenTls(options.certificatePath, options.keyPath, options.port)
                          : server.listen(options.port);
    if (!listening)
        return fail(QStringLiteral("cannot listen: %1").arg(server.errorString()));
    kindrel::quitOnTerminationSignals();

    if (options.seedDemoFamily)
        say(QStringLiteral("pairing code: %1").arg(QString::fromStdString(options.demoCode)));
    for (const auto& device : options.devices)
        say(QStringLiteral("registered device %1").arg(device.id));
    // Printed last: whoever waits for this line has already received the pairing code and device
    // lines.
    say(QStringLiteral("listening %1").arg(server.baseUrl()));
    return app.exec();
}
