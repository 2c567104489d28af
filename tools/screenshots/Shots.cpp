/*
 * Drives the app's shared client and services against simulators and photographs its windows. main
 * calls start() once, and only when that succeeds do the shoot functions bring up each window
 * state and pass the widget to save(). Waiting goes through waitFor(), which keeps events running
 * so the client can react. File names and failures pile up in two lists that main reads at the
 * end.
 */
#include "Shots.h"

#include "daemon/DaemonClient.h"
#include "pairing/PairingService.h"
#include "platform/Preferences.h"
#include "reporting/ScreenTimeService.h"
#include "support/DaemonClientHarness.h"
#include "support/StartSimulators.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace kindrel::screenshots {

namespace {

constexpr int kWaitMs = 5000;
// Long enough for the renders of a palette change and for spinners to draw a frame.
constexpr int kSettleMs = 150;

QPalette lightPalette() {
    // The palette is returned by value, so the temporary style can be destroyed on return.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

QPalette darkPalette() {
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor text(0xe8, 0xe8, 0xea);
    const QColor disabledText(0x80, 0x80, 0x84);
    QPalette palette(text, window);
    palette.setColor(QPalette::Base, QColor(0x1f, 0x1f, 0x22));
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0x8b, 0xe6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x6c, 0xb0, 0xff));
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    // The calls above set a role for every colour group, so the disabled colours must come after
    // them or be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

void print(const QString& line) {
    // Messages go to stderr because main lists the saved paths on stdout.
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

} // namespace

Shots::Shots(const QDir& output)
    : m_output(output) {}

Shots::~Shots() {
    // The client stops here, before the members are destroyed and the simulators with them.
    DaemonClient::shared().stop();
}

QString Shots::deviceToken() {
    // start() and storePairing() both use this value, so the stored pairing matches what the
    // backend simulator was given.
    return QString(64, QLatin1Char('d'));
}

bool Shots::start() {
    if (!test::startSimulators(m_daemon, 50, m_backend, kDeviceId, deviceToken())) {
        print(QStringLiteral("screenshots: the simulators did not start"));
        return false;
    }
    DaemonClient::shared().connect();
    if (!waitFor([] { return DaemonClient::shared().connection().isConnected(); })) {
        print(QStringLiteral("screenshots: the app did not connect to the daemon simulator"));
        return false;
    }
    return true;
}

bool Shots::resetState() {
    test::resetStores();
    PairingService::shared().readStoredPairing();
    ScreenTimeService::shared().stopPolling();
    if (!m_daemon.resetStatus())
        return false;
    // A successful reset is not enough: the client's own state must also show it before a new
    // picture is set up.
    return waitFor([] {
        const DaemonState& daemon = DaemonClient::shared().state();
        return !daemon.isConfigured && !daemon.updateAvailable && !daemon.isUpdating;
    });
}

void Shots::storePairing(const std::optional<QString>& memberType) {
    Preferences::set(PreferenceKeys::memberType, memberType);
    test::storePairing(QStringLiteral("mia7f3c2"), deviceToken(), kDeviceId);
}

bool Shots::waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kWaitMs);
}

void Shots::save(QWidget* window, const QString& name) {
    const std::pair<const char*, QPalette> palettes[] = {{"light", lightPalette()},
                                                         {"dark", darkPalette()}};
    for (const auto& [variant, palette] : palettes) {
        QApplication::setPalette(palette);
        // Widgets repaint through the event loop, so grabbing at once could catch the previous
        // palette.
        QTest::qWait(kSettleMs);
        const QString file = QStringLiteral("%1-%2.png").arg(name, QLatin1String(variant));
        if (window->grab().save(m_output.filePath(file)))
            m_saved << file;
        else
            fail(file);
    }
    // The loop ends on dark, which would otherwise carry over to the next window.
    QApplication::setPalette(lightPalette());
}

void Shots::fail(const QString& what) {
    print(QStringLiteral("screenshots: failed: %1").arg(what));
    // Shooting goes on after a failure, but one entry here makes main return 1.
    m_failed << what;
}

} // namespace kindrel::screenshots
