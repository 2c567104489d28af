// Renders every window of the app in its main states to PNG files, from real widgets whose
// services talk to the daemon and backend simulators:
//   kindrel-screenshots [OUTPUT_DIR]      (default docs/screenshots)
// scripts/screenshots builds and runs it on the offscreen platform, once at scale 1 and once at
// scale 2 (QT_SCALE_FACTOR).
#include "Shots.h"

#include "foundation/Log.h"
#include "support/TestEnvironment.h"

#include <QApplication>

#include <cstdio>

using namespace kindrel::screenshots;

int main(int argc, char** argv) {
    kindrel::installLogHandler();
    // A private home: the pictures' pairings never touch the user's own settings.
    kindrel::test::TestEnvironment environment;
    if (qEnvironmentVariableIsEmpty("KINDREL_DAEMON_SIM"))
        qputenv("KINDREL_DAEMON_SIM", KINDREL_SCREENSHOTS_DAEMON_SIM);
    if (qEnvironmentVariableIsEmpty("KINDREL_BACKEND_SIM"))
        qputenv("KINDREL_BACKEND_SIM", KINDREL_SCREENSHOTS_BACKEND_SIM);

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    app.setQuitOnLastWindowClosed(false);

    const QDir output(argc > 1 ? QString::fromLocal8Bit(argv[1])
                               : QStringLiteral("docs/screenshots"));
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "screenshots: cannot create %s\n", qPrintable(output.path()));
        return 1;
    }

    Shots shots(output);
    if (!shots.start())
        return 1;
    shootMenuWindow(shots);
    shootPairingWindow(shots);
    shootSettingsWindow(shots);
    shootUpdatesSections(shots);

    for (const QString& file : shots.saved())
        std::printf("%s\n", qPrintable(output.filePath(file)));
    return shots.failed().isEmpty() ? 0 : 1;
}
