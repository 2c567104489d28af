// The settings window on real widgets, hosted by the application delegate, against both
// simulators: its tabs and rows as the services change, the links, unpairing, refreshing,
// exporting the diagnostics report and resetting.
#include "app/AppDelegate.h"
#include "daemon/DaemonClient.h"
#include "flows/ServiceCoordinator.h"
#include "foundation/LogCapture.h"
#include "foundation/TimeScale.h"
#include "pairing/PairingService.h"
#include "platform/Preferences.h"
#include "platform/SavePanel.h"
#include "platform/UrlOpener.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/PushTokenService.h"
#include "support/BackendSimProcess.h"
#include "support/DaemonSimProcess.h"
#include "support/FakeAlertPresenter.h"
#include "support/FakePushRegistration.h"
#include "support/FakeSavePanel.h"
#include "support/FakeSleepWakeMonitor.h"
#include "support/FilePermissionsEnforced.h"
#include "support/FileSizeLimitScope.h"
#include "support/LogLine.h"
#include "support/PairEverywhere.h"
#include "support/RecordingUrlOpener.h"
#include "support/ScopedInstall.h"
#include "support/StartSimulators.h"
#include "support/TestEnvironment.h"
#include "ui/display/VersionText.h"
#include "ui/kit/Theme.h"
#include "ui/settings/DiagnosticsReport.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/VersionLabel.h"

#include <QAbstractButton>
#include <QDate>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace kindrel;
using namespace kindrel::test;

namespace {

const SimulatedPairing kBensPairing{QStringLiteral("ben8c1d4"), QStringLiteral("Ben"),
                                    QStringLiteral("child"), QString(64, QLatin1Char('e')), 3003};

using Row = QPair<QString, QString>;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A report without its "Generated: " line, which names the second it was made.
QStringList withoutTime(const QString& report) {
    QStringList lines = report.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines[1].startsWith(QStringLiteral("Generated: ")))
        lines.removeAt(1);
    return lines;
}

} // namespace

class SettingsWindowTest : public QObject {
    Q_OBJECT
private:
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;
    FakePushRegistration m_push;
    FakeAlertPresenter m_alerts;
    FakeSavePanel m_savePanel;
    RecordingUrlOpener m_browser;
    std::unique_ptr<ScopedInstall<PushRegistration>> m_pushOverride;
    std::unique_ptr<ScopedInstall<AlertPresenter>> m_alertOverride;
    std::unique_ptr<ScopedInstall<SavePanel>> m_savePanelOverride;
    std::unique_ptr<ScopedInstall<UrlOpener>> m_browserOverride;
    FakeSleepWakeMonitor m_sleepWake;
    AppDelegate m_delegate{m_sleepWake};
    QStringList m_firstShowLog; // what showing the window the first time logged
    int m_commandsBefore = 0;

    SettingsWindow* window() const { return m_delegate.settingsWindow(); }
    template <typename T = QWidget> T* find(const QString& name) const {
        T* widget = window()->findChild<T*>(name);
        if (!widget)
            qWarning() << "no widget named" << name;
        return widget;
    }
    // The rows a section shows, in order.
    QList<Row> rowsOf(const QString& listName) const {
        QList<Row> rows;
        QWidget* list = find(listName);
        for (QWidget* row : list->findChildren<QWidget*>(QStringLiteral("settingsRow"))) {
            if (row->isHidden())
                continue;
            rows << Row{row->findChild<QLabel*>(QStringLiteral("rowLabel"))->text(),
                        row->findChild<QLabel*>(QStringLiteral("rowValue"))->text()};
        }
        return rows;
    }
    QColor valueColor(const QString& listName, const QString& label) const {
        for (QWidget* row : find(listName)->findChildren<QWidget*>(QStringLiteral("settingsRow")))
            if (!row->isHidden() &&
                row->findChild<QLabel*>(QStringLiteral("rowLabel"))->text() == label)
                return row->findChild<QLabel*>(QStringLiteral("rowValue"))
                    ->palette()
                    .color(QPalette::WindowText);
        return {};
    }
    // Clicks the button on its tab, as the user would: that tab comes to the front first.
    QWidget* firstShownInGeneralTab() const {
        QLayout* layout = find(QStringLiteral("generalContent"))->layout();
        for (int index = 0; index < layout->count(); ++index)
            if (QWidget* widget = layout->itemAt(index)->widget(); widget && !widget->isHidden())
                return widget;
        return nullptr;
    }
    void click(const QString& buttonName) {
        auto* button = find<QAbstractButton>(buttonName);
        QVERIFY(button);
        auto* tabs = find<QTabWidget>(QStringLiteral("settingsTabs"));
        for (int index = 0; index < tabs->count(); ++index)
            if (tabs->widget(index)->isAncestorOf(button))
                tabs->setCurrentIndex(index);
        QVERIFY2(button->isVisibleTo(window()) && button->isEnabled(), qPrintable(buttonName));
        button->click();
    }

    // The daemon commands since markDaemonCommands(), without the status queries (which only
    // read; the app may send one of its own at any time).
    QByteArrayList newDaemonCommands() {
        return m_daemon.commandNamesButStatus().mid(m_commandsBefore);
    }
    void markDaemonCommands() {
        m_commandsBefore = static_cast<int>(m_daemon.commandNamesButStatus().size());
    }
    // Paired everywhere, with the names a finished pairing stores.
    bool pairWithNames() {
        Preferences::set(PreferenceKeys::pairedDeviceName, QStringLiteral("Ben's laptop"));
        Preferences::set(PreferenceKeys::pairedProfileName, QStringLiteral("Ben"));
        return pairEverywhere(m_daemon, kBensPairing);
    }

private slots:
    void initTestCase() {
        setTimeScaleForTesting(0.05);
        qputenv("KINDREL_WEBSITE_URL", "https://www.kindrel.test/");
        qputenv("KINDREL_SUPPORT_URL", "https://www.kindrel.test/contact");
        qputenv("KINDREL_ACCOUNT_URL", "https://account.kindrel.test/");
        // Plain http is refused for a link the browser opens.
        qputenv("KINDREL_PRIVACY_URL", "http://www.kindrel.test/app-privacy");
        QVERIFY(startSimulators(m_daemon, 20, m_backend, kBensPairing.deviceId,
                                kBensPairing.deviceToken));
        m_pushOverride = std::make_unique<ScopedInstall<PushRegistration>>(m_push);
        m_alertOverride = std::make_unique<ScopedInstall<AlertPresenter>>(m_alerts);
        m_savePanelOverride = std::make_unique<ScopedInstall<SavePanel>>(m_savePanel);
        m_browserOverride = std::make_unique<ScopedInstall<UrlOpener>>(m_browser);
        ServiceCoordinator::install();
        LogCapture log;
        DaemonClient::shared().connect();
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(QStringLiteral("info DaemonClient: Connected to daemon")), kWaitMs);

        m_delegate.showSettingsWindow();
        QVERIFY(window());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        m_firstShowLog = log.lines();
    }

    void init() {
        QVERIFY(m_daemon.controlOk({{"request", "listen"}, {"on", true}}));
        resetStores();
        PairingService::shared().readStoredPairing();
        QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().connection().isConnected(), kWaitMs);
    }

    void windowIsHostedOnceAndKeepsItsState() {
        SettingsWindow* settings = window();
        QCOMPARE(settings->windowTitle(), QStringLiteral("Kindrel Settings"));
        QCOMPARE(settings->size(), QSize(450, 420));
        QCOMPARE(settings->minimumSize(), settings->maximumSize());
        QVERIFY(!(settings->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(settings->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(settings->windowFlags() & Qt::WindowCloseButtonHint);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred when created, give or take the window manager's frame (unknown before the
        // window is first shown).
        const QRect frame = settings->frameGeometry();
        const int frameMargin =
            std::max(frame.width() - settings->width(), frame.height() - settings->height());
        QVERIFY((frame.center() - screen.center()).manhattanLength() <= 2 * frameMargin + 2);

        auto* tabs = find<QTabWidget>(QStringLiteral("settingsTabs"));
        QCOMPARE(tabs->size(), QSize(450, 390));
        QCOMPARE(tabs->count(), 3);
        const QStringList labels{QStringLiteral("General"), QStringLiteral("Diagnostics"),
                                 QStringLiteral("About")};
        for (int index = 0; index < tabs->count(); ++index) {
            QCOMPARE(tabs->tabText(index), labels[index]);
            QVERIFY(!tabs->tabIcon(index).isNull());
        }
        auto* general = find<QScrollArea>(QStringLiteral("generalTab"));
        QCOMPARE(general->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        // Closing keeps the window and what the user left in it.
        tabs->setCurrentIndex(2);
        settings->close();
        QVERIFY(!settings->isVisible());
        settings->move(settings->pos() + QPoint(30, 20));
        const QPoint moved = settings->pos();
        m_delegate.showSettingsWindow();
        QCOMPARE(window(), settings);
        QVERIFY(settings->isVisible());
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(settings->pos(), moved);
        tabs->setCurrentIndex(0);
    }

    // The version text's shortcut works while the About tab shows it: there Ctrl+Shift+Alt+B
    // unlocks the beta channel, whose section then opens the General tab under its own
    // divider; locking hides both again. On the other tabs the keys do nothing. Whatever
    // shows, the General tab begins with a divider.
    void betaUnlockShortcutShowsTheChannelSection() {
        QWidget* channel = find(QStringLiteral("updateChannelSection"));
        QWidget* channelDivider = find(QStringLiteral("channelDivider"));
        QVERIFY(channel->isHidden() && channelDivider->isHidden());
        QCOMPARE(firstShownInGeneralTab()->objectName(), QStringLiteral("divider"));

        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        auto* tabs = find<QTabWidget>(QStringLiteral("settingsTabs"));
        const auto all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
        for (const int tab : {0, 1}) {
            tabs->setCurrentIndex(tab);
            QTest::keyClick(window(), Qt::Key_B, all);
            QCoreApplication::processEvents();
            QCOMPARE(Preferences::value(PreferenceKeys::betaChannelUnlocked), false);
        }
        tabs->setCurrentIndex(2);
        auto* version = find<VersionLabel>(QStringLiteral("versionLabel"));
        QTest::keyClick(window(), Qt::Key_B, all);
        QTRY_VERIFY(!channel->isHidden());
        QVERIFY(version->isHighlighted());
        QCOMPARE(firstShownInGeneralTab(), channelDivider);
        QCOMPARE(Preferences::value(PreferenceKeys::betaChannelUnlocked), true);

        QTest::keyClick(window(), Qt::Key_B, all);
        QTRY_VERIFY(channel->isHidden());
        QVERIFY(channelDivider->isHidden());
        QCOMPARE(firstShownInGeneralTab()->objectName(), QStringLiteral("divider"));
        tabs->setCurrentIndex(0);
    }

    // Tests find controls by objectName; screen readers read their accessible names.
    void everyControlIsNamed() {
        auto* tabs = find<QTabWidget>(QStringLiteral("settingsTabs"));
        for (int index = 0; index < tabs->count(); ++index) {
            QWidget* page = tabs->widget(index);
            QVERIFY(!page->objectName().isEmpty() && !page->accessibleName().isEmpty());
            for (auto* button : page->findChildren<QAbstractButton*>()) {
                if (qobject_cast<QScrollBar*>(button->parentWidget()))
                    continue;
                QVERIFY2(!button->objectName().isEmpty(), qPrintable(button->text()));
                QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
            }
        }
    }

    void pairingSectionFollowsThePairing() {
        QCOMPARE(rowsOf(QStringLiteral("pairingRows")),
                 (QList<Row>{{QStringLiteral("Status"), QStringLiteral("Not paired")}}));
        QVERIFY(find(QStringLiteral("unpairButton"))->isHidden());
        QVERIFY(find(QStringLiteral("manageAccountLink"))->isHidden());

        QVERIFY(pairWithNames());
        QTRY_COMPARE_WITH_TIMEOUT(
            rowsOf(QStringLiteral("pairingRows")),
            (QList<Row>{{QStringLiteral("Status"), QStringLiteral("Paired")},
                        {QStringLiteral("Device"), QStringLiteral("Ben's laptop")},
                        {QStringLiteral("Profile"), QStringLiteral("Ben")},
                        {QStringLiteral("Config Code"), QStringLiteral("ben8c1d4")},
                        {QStringLiteral("Device ID"), QString::number(kBensPairing.deviceId)}}),
            kWaitMs);
        QCOMPARE(valueColor(QStringLiteral("pairingRows"), QStringLiteral("Status")),
                 themeColor(ThemeColor::green));
        QVERIFY(!find(QStringLiteral("unpairButton"))->isHidden());
        QCOMPARE(find<QAbstractButton>(QStringLiteral("unpairButton"))
                     ->palette()
                     .color(QPalette::ButtonText),
                 themeColor(ThemeColor::red));
    }

    void linksOpenTheirPages_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("url");
        QTest::newRow("Manage Account") << "manageAccountLink"
                                        << "https://account.kindrel.test/";
        QTest::newRow("Website") << "websiteLink"
                                 << "https://www.kindrel.test/";
        QTest::newRow("Support") << "supportLink"
                                 << "https://www.kindrel.test/contact";
    }
    void linksOpenTheirPages() {
        QFETCH(QString, link);
        QFETCH(QString, url);
        QVERIFY(pairWithNames());
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("manageAccountLink"))->isHidden(), kWaitMs);
        const qsizetype before = m_browser.opened().size();
        click(link);
        QCOMPARE(m_browser.opened().mid(before), QList<QUrl>{QUrl(url)});
    }

    // An invalid link is shown disabled, logged once, and opens nothing.
    void invalidLinkIsDisabledAndLoggedOnce() {
        const QString line = logLine("error", "SettingsView",
                                     QStringLiteral("Link disabled: KINDREL_PRIVACY_URL "
                                                    "\"http://www.kindrel.test/app-privacy\" must "
                                                    "use https"));
        QCOMPARE(m_firstShowLog.count(line), 1);
        auto* privacy = find<QAbstractButton>(QStringLiteral("privacyLink"));
        QVERIFY(!privacy->isEnabled());
        LogCapture log;
        SettingsWindow another;
        QVERIFY(!another.findChild<QAbstractButton*>(QStringLiteral("privacyLink"))->isEnabled());
        QVERIFY(!log.lines().join('\n').contains(QStringLiteral("Link disabled")));
    }

    // The sequence runs to its end even when the window is closed right after the click.
    void unpairDeviceUnpairsEverywhere_data() {
        QTest::addColumn<bool>("closeAtOnce");
        QTest::newRow("window stays open") << false;
        QTest::newRow("window closed right after the click") << true;
    }
    void unpairDeviceUnpairsEverywhere() {
        QFETCH(bool, closeAtOnce);
        QVERIFY(pairWithNames());
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("unpairButton"))->isHidden(), kWaitMs);
        PushTokenService::shared().setEnabled(true);
        PushTokenService::shared().setLocalToken(QStringLiteral("0aff"));
        const QString pushToken =
            QStringLiteral("/api/devices/%1/push-token").arg(kBensPairing.deviceId);
        const int deletesBefore = m_backend.countRequests("DELETE", pushToken);
        const int unregistersBefore = m_push.unregisterCount();
        markDaemonCommands();

        click(QStringLiteral("unpairButton"));
        if (closeAtOnce)
            window()->close();

        QTRY_COMPARE_WITH_TIMEOUT(m_push.unregisterCount(), unregistersBefore + 1, kWaitMs);
        QVERIFY(!PairingService::shared().isPaired());
        QCOMPARE(newDaemonCommands(), (QByteArrayList{"disable", "clear_credentials"}));
        QCOMPARE(m_backend.countRequests("DELETE", pushToken), deletesBefore + 1);
        if (closeAtOnce) {
            m_delegate.showSettingsWindow();
            QVERIFY(QTest::qWaitForWindowExposed(window()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(
            rowsOf(QStringLiteral("pairingRows")),
            (QList<Row>{{QStringLiteral("Status"), QStringLiteral("Not paired")}}), kWaitMs);
        QVERIFY(find(QStringLiteral("unpairButton"))->isHidden());
    }

    void unpairWhileTheDaemonIsUnreachable() {
        QVERIFY(pairWithNames());
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("unpairButton"))->isHidden(), kWaitMs);
        QVERIFY(m_daemon.controlOk({{"request", "listen"}, {"on", false}}));
        markDaemonCommands();
        LogCapture log;

        click(QStringLiteral("unpairButton"));

        QTRY_COMPARE_WITH_TIMEOUT(
            rowsOf(QStringLiteral("pairingRows")),
            (QList<Row>{{QStringLiteral("Status"), QStringLiteral("Not paired")}}), kWaitMs);
        QStringList failures;
        for (const QString& line : log.lines())
            if (line.startsWith(
                    logLine("error", "SettingsView", QStringLiteral("Unpair failed: "))))
                failures << line;
        QCOMPARE(failures.size(), 1);
        QVERIFY(!newDaemonCommands().contains("clear_credentials"));
    }

    void protectionStatusFollowsTheServices() {
        auto* tabs = find<QTabWidget>(QStringLiteral("settingsTabs"));
        tabs->setCurrentIndex(1);
        QVERIFY(pairWithNames());
        QVERIFY(m_daemon.controlOk({{"request", "tamper"}}));
        QVERIFY(m_daemon.controlOk({{"request", "captive_portal"}}));
        AppHeartbeatService::shared().start();
        QTRY_COMPARE_WITH_TIMEOUT(
            rowsOf(QStringLiteral("protectionRows")),
            (QList<Row>{{QStringLiteral("Status"), QStringLiteral("Enabled")},
                        {QStringLiteral("Tampered"), QStringLiteral("Yes")},
                        {QStringLiteral("Captive Portal"), QStringLiteral("Active")},
                        {QStringLiteral("App Heartbeat"), QStringLiteral("Running")}}),
            kWaitMs);
        QCOMPARE(valueColor(QStringLiteral("protectionRows"), QStringLiteral("Tampered")),
                 themeColor(ThemeColor::red));
        QCOMPARE(valueColor(QStringLiteral("protectionRows"), QStringLiteral("Captive Portal")),
                 themeColor(ThemeColor::orange));

        AppHeartbeatService::shared().stop();
        QVERIFY(m_daemon.controlOk({{"request", "tamper"}, {"active", false}}));
        QVERIFY(m_daemon.controlOk({{"request", "captive_portal"}, {"active", false}}));
        QTRY_COMPARE_WITH_TIMEOUT(
            rowsOf(QStringLiteral("protectionRows")).mid(1),
            (QList<Row>{{QStringLiteral("Tampered"), QStringLiteral("No")},
                        {QStringLiteral("Captive Portal"), QStringLiteral("No")},
                        {QStringLiteral("App Heartbeat"), QStringLiteral("Stopped")}}),
            kWaitMs);
        tabs->setCurrentIndex(0);
    }

    void refreshStatusAsksTheDaemon() {
        const auto statusQueries = [this] { return m_daemon.commandNames().count("status"); };
        const auto before = statusQueries();
        markDaemonCommands();
        click(QStringLiteral("refreshStatusButton"));
        QTRY_VERIFY_WITH_TIMEOUT(statusQueries() > before, kWaitMs);
        QCOMPARE(newDaemonCommands(), QByteArrayList{});
    }

    // The report shows the state when the user confirms the panel, not when the button was
    // pressed, and replaces whatever file was there.
    void exportWritesTheReportAsConfirmed_data() {
        QTest::addColumn<QByteArray>("existing");
        QTest::newRow("new file") << QByteArray();
        QTest::newRow("over an existing, longer file") << QByteArray(64 * 1024, 'x');
    }
    void exportWritesTheReportAsConfirmed() {
        QFETCH(QByteArray, existing);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("report.txt"));
        if (!existing.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(existing);
        }
        const qsizetype requestsBefore = m_savePanel.requests().size();

        click(QStringLiteral("exportDiagnosticsButton"));

        QCOMPARE(m_savePanel.openCount(), 1);
        const SavePanelRequest request = m_savePanel.requests().at(requestsBefore);
        QCOMPARE(request.proposedName, QStringLiteral("kindrel-diagnostics.txt"));
        QCOMPARE(request.nameFilter, QStringLiteral("Text files (*.txt)"));
        QVERIFY(!QFile::exists(path) || !existing.isEmpty());

        QVERIFY(pairWithNames());
        LogCapture log;
        m_savePanel.answerOldest(path);

        const QString written = QString::fromUtf8(fileBytes(path));
        QCOMPARE(withoutTime(written),
                 withoutTime(generateDiagnosticsReport(currentDiagnosticsState())));
        QVERIFY(written.contains(QStringLiteral("\nPaired: true\nDevice: Ben's laptop\n")));
        QVERIFY(!written.endsWith(QLatin1Char('\n')));
        QCOMPARE(QDir(directory.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("report.txt")});
        // The export's own lines: the services go on logging beside it.
        QVERIFY(log.lines(QStringLiteral("SettingsView")).isEmpty());
        QVERIFY(m_alerts.presented().isEmpty());
    }

    void exportCancelledWritesNothing() {
        QTemporaryDir directory;
        m_savePanel.answerNext(std::nullopt);
        LogCapture log;
        click(QStringLiteral("exportDiagnosticsButton"));
        QTRY_COMPARE(m_savePanel.openCount(), 0);
        QTest::qWait(50);
        QVERIFY(QDir(directory.path()).isEmpty());
        // The export's own lines: the services go on logging beside it.
        QVERIFY(log.lines(QStringLiteral("SettingsView")).isEmpty());
        QVERIFY(m_alerts.presented().isEmpty());
    }

    // The user asked for the file: a failed write is told and logged, and leaves no partial
    // file and the old one as it was.
    void failedExportIsToldAndLogged_data() {
        QTest::addColumn<QString>("sabotage");
        QTest::newRow("read-only directory") << "read-only directory";
        QTest::newRow("disk full") << "disk full";
        QTest::newRow("directory is a file") << "directory is a file";
    }
    void failedExportIsToldAndLogged() {
        QFETCH(QString, sabotage);
        QTemporaryDir directory;
        QString path = directory.filePath(QStringLiteral("kindrel-diagnostics.txt"));
        const QByteArray old("the previous report");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        std::optional<FileSizeLimitScope> sizeLimit;
        std::optional<FilePermissionsEnforced> ordinaryUser;
        if (sabotage == QLatin1String("read-only directory")) {
            QCOMPARE(::chmod(QFile::encodeName(directory.path()).constData(), 0500), 0);
            ordinaryUser.emplace();
            QVERIFY(ordinaryUser->holds());
        } else if (sabotage == QLatin1String("disk full"))
            sizeLimit.emplace(64);
        else
            path = directory.filePath(QStringLiteral("kindrel-diagnostics.txt/report.txt"));
        const qsizetype alertsBefore = m_alerts.presented().size();
        m_alerts.answerNext(0);
        m_savePanel.answerNext(path);
        LogCapture log;

        click(QStringLiteral("exportDiagnosticsButton"));

        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.presented().size(), alertsBefore + 1, kWaitMs);
        sizeLimit.reset();
        ordinaryUser.reset();
        ::chmod(QFile::encodeName(directory.path()).constData(), 0700);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(
                     logLine("error", "SettingsView",
                             QStringLiteral("Diagnostics export failed: %1: ").arg(path))),
                 qPrintable(log.lines().first()));
        const QString reason = log.lines().first().section(QStringLiteral(": "), -1);
        QVERIFY(!reason.isEmpty());
        const Alert alert = m_alerts.presented().last();
        QCOMPARE(alert.style, AlertStyle::Warning);
        QCOMPARE(alert.messageText, QStringLiteral("The diagnostics report could not be saved."));
        QVERIFY2(alert.informativeText.contains(path) && alert.informativeText.contains(reason),
                 qPrintable(alert.informativeText));
        QCOMPARE(fileBytes(directory.filePath(QStringLiteral("kindrel-diagnostics.txt"))), old);
        QCOMPARE(QDir(directory.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("kindrel-diagnostics.txt")});
    }

    // Reset runs the unpair sequence and nothing else, whether paired or not.
    void resetWhileNotPaired() {
        Preferences::set(PreferenceKeys::betaChannelUnlocked, true);
        // The user's removal of the login item is a choice about the computer, not a setting.
        Preferences::set(PreferenceKeys::loginItemRegistered, true);
        Preferences::set(PreferenceKeys::loginItemRemovalNoticed, true);
        const QString pushToken =
            QStringLiteral("/api/devices/%1/push-token").arg(kBensPairing.deviceId);
        const int deletesBefore = m_backend.countRequests("DELETE", pushToken);
        const int unregistersBefore = m_push.unregisterCount();
        markDaemonCommands();
        LogCapture log;

        click(QStringLiteral("resetButton"));

        QTRY_COMPARE_WITH_TIMEOUT(m_push.unregisterCount(), unregistersBefore + 1, kWaitMs);
        QCOMPARE(newDaemonCommands(), (QByteArrayList{"disable", "clear_credentials"}));
        QCOMPARE(m_backend.countRequests("DELETE", pushToken), deletesBefore);
        QVERIFY(log.contains(QStringLiteral("info Pairing: Credentials cleared")));
        QCOMPARE(Preferences::value(PreferenceKeys::betaChannelUnlocked), true);
        QCOMPARE(Preferences::value(PreferenceKeys::loginItemRegistered), true);
        QCOMPARE(Preferences::value(PreferenceKeys::loginItemRemovalNoticed), true);
        QVERIFY(!PairingService::shared().isPaired());
    }

    void aboutTabShowsVersionUpdateAndYear() {
        QCOMPARE(find<QLabel>(QStringLiteral("versionLabel"))->text(), appVersionText());
        QVERIFY(find<QLabel>(QStringLiteral("rightsNotice"))
                    ->text()
                    .contains(QString::number(QDate::currentDate().year())));
        QVERIFY(m_daemon.controlOk({{"request", "set_update"},
                                    {"version", "9.9.1"},
                                    {"mandatory", false},
                                    {"announce", true}}));
        QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(QStringLiteral("updateStatusText"))->text(),
                                  QStringLiteral("Version 9.9.1 available"), kWaitMs);
        QVERIFY(!find(QStringLiteral("updateStatusLine"))->isHidden());
        QVERIFY(!find(QStringLiteral("updateStatusSymbol"))->isHidden());
        QVERIFY(find(QStringLiteral("updateStatusProgress"))->isHidden());
        QVERIFY(m_daemon.controlOk({{"request", "set_update"}, {"version", nullptr}}));
    }
};

KINDREL_TEST_MAIN(SettingsWindowTest)
#include "test_settings_window.moc"
