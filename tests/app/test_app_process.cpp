// The built kindrel binary, started as a user would start it, against the daemon simulator.
#include "app/InstanceChannel.h"
#include "credentials/CredentialStore.h"
#include "platform/LoginItem.h"
#include "platform/Preferences.h"
#include "support/FullListenQueue.h"
#include "support/ProcessRunner.h"
#include "support/ScriptedDaemon.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

using namespace kindrel;
using namespace kindrel::test;

namespace {

// Compared with a whole line of the simulator's log, so key order and spacing must match what the
// app writes.
const QString kSubscribeLine = QStringLiteral("{\"command\":\"status\",\"subscribe\":true}");

// Starts from the test's own environment, so the app inherits the daemon socket path that
// socketPath() reads. The scale shortens the app's waits: one of 5 s lasts 0.1 s. The loopback
// backend URL keeps these runs from contacting a remote server.
QProcessEnvironment appEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KINDREL_TIME_SCALE"), QStringLiteral("0.02"));
    environment.insert(QStringLiteral("KINDREL_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
    return environment;
}

QString app() {
    return builtProgram("KINDREL_APP_BINARY");
}

// Starts another process of the binary, which asks the running one. Output that isn't a JSON
// object gives an empty object and the exit code is ignored, so callers can poll until the key
// they want appears.
QJsonObject statusOfRunningApp() {
    const FinishedProcess status = runToEnd(app(), {QStringLiteral("--status")}, appEnvironment());
    return QJsonDocument::fromJson(status.standardOutput.toUtf8()).object();
}

// The status line of the daemon link that the running app reports.
QString daemonStatusOfRunningApp() {
    // A missing key at either level ends as an empty string, which matches no expected status, so
    // a poll simply goes on.
    return statusOfRunningApp()
        .value(QStringLiteral("daemonClient"))
        .toObject()
        .value(QStringLiteral("status"))
        .toString();
}

} // namespace

// Runs the real binary as child processes. They share the socket path, the stores and the login
// item with the test process, which is how a test prepares the state that the app finds at its
// start, and why cleanup() has to clear it.
class AppProcessTest : public QObject {
    Q_OBJECT
private:
    // Simulator, scripted daemons and app all meet at this path.
    QString socketPath() const { return qEnvironmentVariable("KINDREL_DAEMON_SOCKET"); }
    QString simLogPath() const {
        return TestEnvironment::current().path(QStringLiteral("daemon-sim.log"));
    }

    // Returns after waiting for the simulator's ready line, so callers start the app only then.
    // The caller owns the process and keeps the pointer for as long as the app needs a daemon.
    std::unique_ptr<ChildProcess> startSimulator() {
        auto sim =
            std::make_unique<ChildProcess>(builtProgram("KINDREL_DAEMON_SIM"),
                                           QStringList{QStringLiteral("--socket"), socketPath(),
                                                       QStringLiteral("--log"), simLogPath()});
        sim->waitForOutput(QStringLiteral("ready"));
        return sim;
    }

    // Handles both shapes the tests leave behind. A real autostart folder goes with all it
    // contains, including a folder at the entry's own path; a plain file in the folder's place is
    // left by the first call and removed by the second. The whole parent folder goes, so the entry
    // path must lie in the test's own configuration.
    static void removeLoginItem() {
        const QString folder = QFileInfo(LoginItem::entryPath()).absolutePath();
        QDir(folder).removeRecursively();
        QFile::remove(folder);
    }

    // Starts the app, waits until the launch has gone past the login item and returns its log.
    QString launchLog(const QProcessEnvironment& environment) {
        ChildProcess kindrel(app(), {}, environment);
        // In the launch order this line comes after the end of the login item step, so that step's
        // lines are in the log by now. An empty result stands for a launch that did not get here
        // or an app that has already exited.
        if (!kindrel.waitForOutput(QStringLiteral("info DaemonClient: Connecting to daemon")))
            return {};
        return kindrel.isRunning() ? kindrel.standardError() : QString();
    }

private slots:
    // Qt Test calls this after each test function and each data row, failed ones included, so a
    // stored pairing or a blocked autostart folder doesn't reach the next one.
    void cleanup() {
        resetStores();
        removeLoginItem();
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        // Empty keeps the loopback URL of appEnvironment(); it does not clear the setting.
        QTest::addColumn<QString>("backendUrl");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::newRow("help lists every setting")
            << QStringList{"--help"} << "http://127.0.0.1:9" << 0
            << "KINDREL_BACKEND_URL = http://127.0.0.1:9";
        QTest::newRow("version") << QStringList{"--version"} << "" << 0 << "Kindrel ";
        QTest::newRow("unknown argument")
            << QStringList{"--frobnicate"} << "" << 2 << "unknown arguments";
        QTest::newRow("show needs a known window")
            << QStringList{"--show", "dock"} << "" << 2 << "--show takes one of";
        // Without arguments this is an ordinary launch, so the refused URL itself has to end the
        // process. Plain http passes for the loopback address, which the other rows use, but not
        // for a remote host name.
        QTest::newRow("plain http to a remote host refused")
            << QStringList{} << "http://api.kindrel.example" << 2 << "only https is allowed";
        // Exit code 1 is for a valid request that found no instance, 2 for refused arguments or
        // settings.
        QTest::newRow("status without a running instance")
            << QStringList{"--status"} << "" << 1 << "no running Kindrel instance";
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, backendUrl);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QProcessEnvironment environment = appEnvironment();
        if (!backendUrl.isEmpty())
            environment.insert(QStringLiteral("KINDREL_BACKEND_URL"), backendUrl);
        const FinishedProcess run = runToEnd(app(), arguments, environment);
        QCOMPARE(run.exitCode, exitCode);
        // Both streams are searched together, so a row need not say which of them carries its
        // text.
        QVERIFY2((run.standardOutput + run.standardError).contains(output),
                 qPrintable(run.standardOutput + run.standardError));
    }

    void helpNamesEverySettingAndFile() {
        const FinishedProcess run = runToEnd(app(), {QStringLiteral("--help")}, appEnvironment());
        for (const char* name :
             {"KINDREL_DAEMON_SOCKET", "KINDREL_BACKEND_URL", "KINDREL_DNS_SERVER_HOST",
              "KINDREL_EXTRA_CA_CERTS", "KINDREL_TIME_SCALE", "KINDREL_NO_AUTOSTART",
              "KINDREL_WEBSITE_URL", "KINDREL_SUPPORT_URL", "KINDREL_PRIVACY_URL",
              "KINDREL_ACCOUNT_URL"})
            QVERIFY2(run.standardOutput.contains(QLatin1String(name)), name);
        // The values checked from here on belong to this test environment, so the help has to
        // print the paths in effect and not just the names of the settings.
        QVERIFY(run.standardOutput.contains(socketPath()));
        QVERIFY(run.standardOutput.contains(QStringLiteral("Kindrel/gui-credentials.json")));
        QVERIFY(run.standardOutput.contains(LoginItem::entryPath()));
        QVERIFY(
            run.standardOutput.contains(TestEnvironment::current().path(QStringLiteral("config"))));
    }

    // One app process lives through the whole test. The status, show and second-start runs are
    // short processes of the same binary that talk to it, so their exit codes tell how the
    // hand-over went, and the checks on the first process tell that it survived.
    void launchesConnectsAndReportsStatus() {
        auto sim = startSimulator();
        ChildProcess kindrel(app(), {}, appEnvironment());
        QVERIFY2(kindrel.waitForOutput(QStringLiteral("info DaemonClient: Connected to daemon")),
                 qPrintable(kindrel.standardError()));

        // The launch steps run in order.
        const QStringList expectedOrder{
            QStringLiteral("begin AppLaunch"),
            QStringLiteral("info App: Kindrel macOS app launched"),
            QStringLiteral("begin LoginItemRegister"),
            QStringLiteral("end LoginItemRegister"),
            QStringLiteral("info DaemonClient: Connecting to daemon"),
            QStringLiteral("event DaemonConnectInitiated"),
            QStringLiteral("info App: Push notifications are not available on this platform"),
            QStringLiteral("end AppLaunch"),
        };
        // Read once: the whole launch sequence has to be in the log by the time the connection is
        // reported.
        const QString log = kindrel.standardError();
        qsizetype position = 0;
        for (const QString& step : expectedOrder) {
            // Searching from the previous match makes a step that was logged too early count as
            // missing. Starting at the match itself is enough, because no step begins with the
            // text of the one after it.
            const qsizetype found = log.indexOf(step, position);
            QVERIFY2(found >= 0,
                     qPrintable(step + QStringLiteral(" missing or out of order in:\n") + log));
            position = found;
        }
        // Without a system bus, the sleep monitor says so while the app launches, not before.
        const qsizetype noBus = log.indexOf(QStringLiteral("No system bus: sleep and wake"));
        // Where a system bus exists the line is not logged, the index is -1 and there is no order
        // to check.
        if (noBus >= 0) {
            QVERIFY2(noBus > log.indexOf(QStringLiteral("begin AppLaunch")), qPrintable(log));
            QVERIFY2(noBus < log.indexOf(QStringLiteral("end AppLaunch")), qPrintable(log));
        }
        // Linux has no push service: said once as a fact, never reported as a failure.
        QCOMPARE(log.count(QStringLiteral("Push notifications are not available")), 1);
        QVERIFY2(!log.contains(QStringLiteral("APNs registration failed")), qPrintable(log));

        // The app logs "Connected" once the line is written; the simulator records it when it
        // has read it, a moment later.
        const auto simulatorReceived = [this] {
            // Opened anew at each poll, as another process is writing it. A file that can't be
            // opened yet counts as not received, and comparing whole lines keeps a half-written
            // one from matching.
            QFile simLog(simLogPath());
            return simLog.open(QIODevice::ReadOnly) && QString::fromUtf8(simLog.readAll())
                                                           .split(QLatin1Char('\n'))
                                                           .contains(kSubscribeLine);
        };
        QTRY_VERIFY(simulatorReceived());

        // --status shows the state the menu window shows; the unconfigured daemon of an
        // unpaired computer reads "Not paired".
        QTRY_COMPARE_WITH_TIMEOUT(daemonStatusOfRunningApp(), QStringLiteral("Not paired"),
                                  kWaitMs);
        QVERIFY(QFile::exists(LoginItem::entryPath()));

        // The settings window opens in the running app.
        const FinishedProcess showSettings =
            runToEnd(app(), {QStringLiteral("--show"), QStringLiteral("settings")},
                     appEnvironment(), kWaitMs);
        QCOMPARE(showSettings.exitCode, 0);

        // A second start hands over to the first and leaves.
        const FinishedProcess second = runToEnd(app(), {}, appEnvironment(), kWaitMs);
        QCOMPARE(second.exitCode, 0);
        // Together with the exit code above, this shows that it was the newcomer that left.
        QVERIFY(kindrel.isRunning());

        // --show pairing opens the running app's pairing window.
        const FinishedProcess showPairing = runToEnd(
            app(), {QStringLiteral("--show"), QStringLiteral("pairing")}, appEnvironment());
        QVERIFY2(showPairing.exitCode == 0, qPrintable(showPairing.standardError));
        QVERIFY(kindrel.isRunning());
    }

    // Two starts at the same moment: one runs, the other hands over to it and leaves. A few
    // rounds, as the moment the two meet differs from run to run.
    void twoStartsAtOnceLeaveOneRunning() {
        for (int round = 0; round < 3; ++round) {
            ChildProcess first(app(), {}, appEnvironment());
            ChildProcess second(app(), {}, appEnvironment());
            QTRY_VERIFY_WITH_TIMEOUT(!first.isRunning() || !second.isRunning(), kWaitMs);
            // Either start may win, so the roles are taken from who is still alive. Had both
            // ended, left would be first and running would be second, and the check that running
            // is alive would fail.
            ChildProcess& left = first.isRunning() ? second : first;
            ChildProcess& running = first.isRunning() ? first : second;
            QVERIFY2(left.process().exitStatus() == QProcess::NormalExit &&
                         left.process().exitCode() == 0,
                     qPrintable(left.standardError()));
            // The answer comes through a third process, so the survivor must also be serving the
            // instance channel, not merely be alive.
            QVERIFY(statusOfRunningApp().contains(QStringLiteral("daemonClient")));
            QVERIFY2(running.isRunning(), qPrintable(running.standardError()));
            // Ends the survivor before the next round; otherwise both new starts would find it and
            // leave.
            QCOMPARE(running.terminate(), 0);
        }
    }

    void demoBuildWritesNoLoginItem() {
        QProcessEnvironment environment = appEnvironment();
        environment.insert(QStringLiteral("KINDREL_NO_AUTOSTART"), QStringLiteral("1"));
        const QString log = launchLog(environment);
        // The end signpost shows that the launch went through the login item step, so the missing
        // folder below isn't due to an app that stopped earlier.
        QVERIFY2(log.contains(QStringLiteral("end LoginItemRegister")), qPrintable(log));
        // Checks the folder and not just the entry: cleanup() removed it, so any attempt to write
        // would have left it behind.
        QVERIFY(!QFileInfo::exists(QFileInfo(LoginItem::entryPath()).absolutePath()));
    }

    // The user removes the login item in the desktop's settings, which deletes the file: no
    // later start brings it back, and only the first of them mentions it, at info.
    void removedLoginItemStaysRemoved() {
        QVERIFY(!launchLog(appEnvironment()).isEmpty());
        // remove() succeeds only for an existing file, so this also proves that the first launch
        // wrote the entry.
        QVERIFY(QFile::remove(LoginItem::entryPath()));
        const QString removedNote = QStringLiteral("info App: Login item removed by the user");

        // The stores are not reset between the launches. A removed entry and one never written
        // look the same on disk, so the app can tell them apart only by what the earlier launch
        // stored.
        const QString first = launchLog(appEnvironment());
        QVERIFY2(first.count(removedNote) == 1, qPrintable(first));
        QVERIFY(!QFileInfo::exists(LoginItem::entryPath()));
        const QString second = launchLog(appEnvironment());
        // Guards the check below, which an empty log would pass. The signposts say
        // LoginItemRegister in one word, so they don't match the searched text with its space.
        QVERIFY2(second.contains(QStringLiteral("end LoginItemRegister")), qPrintable(second));
        QVERIFY2(!second.contains(QStringLiteral("Login item")), qPrintable(second));
        QVERIFY(!QFileInfo::exists(LoginItem::entryPath()));
    }

    // The launch goes on, and between the two signposts there is not a word.
    void failingLoginItemRegistrationStaysSilent_data() {
        QTest::addColumn<bool>("folderIsAFile");
        QTest::newRow("the autostart folder is a file") << true;
        QTest::newRow("the entry is a folder") << false;
    }
    void failingLoginItemRegistrationStaysSilent() {
        QFETCH(bool, folderIsAFile);
        // Two ways to make the write fail: with a file in the folder's place no entry can be
        // created inside it, and with a folder at the entry's path no file can be written there.
        if (folderIsAFile) {
            QFile blocker(QFileInfo(LoginItem::entryPath()).absolutePath());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(LoginItem::entryPath()));
        }
        const QStringList lines = launchLog(appEnvironment()).split(QLatin1Char('\n'));
        const auto begin = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.contains(QStringLiteral("begin LoginItemRegister"));
        });
        // Both conditions are needed before begin + 1 is read below. An empty launch log splits
        // into a single empty string, finds no begin line and fails here with the log as its
        // message.
        QVERIFY2(begin != lines.end() && begin + 1 != lines.end(),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        // The end line has to be the very next one, so a single warning between the two signposts
        // fails the test.
        QVERIFY2((begin + 1)->contains(QStringLiteral("end LoginItemRegister")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    }

    void keepsRunningWithoutDaemon() {
        ChildProcess kindrel(app(), {}, appEnvironment());
        QVERIFY(kindrel.waitForOutput(QStringLiteral("info DaemonClient: Connecting to daemon")));
        QTRY_COMPARE_WITH_TIMEOUT(daemonStatusOfRunningApp(), QStringLiteral("Daemon not running"),
                                  kWaitMs);
        // At a time scale of 0.02, half a second covers 25 s of the waits that the scale shortens,
        // so the app must also outlast its early attempts to connect.
        QTest::qWait(500);
        QVERIFY(kindrel.isRunning());
    }

    // A cache written two hours ago, a run without the daemon, a quit: the cache keeps its
    // age, so the next start does not take the daemon's old state for fresh.
    void runWithoutDaemonKeepsTheCachesAge() {
        // 7200 s is the two hours.
        const auto written = static_cast<double>(QDateTime::currentSecsSinceEpoch() - 7200);
        Preferences::set(PreferenceKeys::cachedDaemonTimestamp, written);
        Preferences::set(PreferenceKeys::cachedDaemonConfigCode, QStringLiteral("mia7f3c2"));
        Preferences::set(PreferenceKeys::cachedDaemonIsConfigured, true);
        ChildProcess kindrel(app(), {}, appEnvironment());
        QVERIFY(kindrel.waitForOutput(QStringLiteral("info DaemonClient: Connecting to daemon")));
        QTRY_COMPARE_WITH_TIMEOUT(daemonStatusOfRunningApp(), QStringLiteral("Daemon not running"),
                                  kWaitMs);

        // The app has to be gone before the file is read, so that whatever it writes on its way
        // out is included.
        QCOMPARE(kindrel.terminate(), 0);

        QVERIFY2(kindrel.standardError().contains(
                     QStringLiteral("info App: Kindrel macOS app terminating")),
                 qPrintable(kindrel.standardError()));
        const QSettings onDisk(Preferences::filePath(), QSettings::IniFormat);
        // QCOMPARE allows doubles a relative difference of 1e-12, about 0.002 s for a present-day
        // timestamp, so a stamp renewed during the run can't pass.
        QCOMPARE(onDisk.value(QStringLiteral("cachedDaemonTimestamp")).toDouble(), written);
    }

    // SIGTERM ends the app promptly whatever the daemon does: nothing of the daemon link (the
    // subscription's reader, a connect on the thread pool) holds the process.
    void quitsPromptlyWhateverTheDaemonDoes_data() {
        QTest::addColumn<bool>("queueFull"); // else the daemon accepts and never answers
        QTest::addColumn<bool>("paired");
        // The log line that marks the moment to quit. With a full queue the connection is never
        // reported as made, so those rows wait for an earlier or different line.
        QTest::addColumn<QString>("terminateAfter");
        QTest::newRow("silent daemon, subscribed")
            << false << false << "info DaemonClient: Connected to daemon";
        QTest::newRow("full listen queue, subscription connecting")
            << true << false << "info DaemonClient: Connecting to daemon";
        // The first heartbeat's daemon probe waits in its connect on the thread pool.
        QTest::newRow("full listen queue, heartbeat probe connecting")
            << true << true << "info DaemonClient: Starting deferred services";
    }
    void quitsPromptlyWhateverTheDaemonDoes() {
        QFETCH(bool, queueFull);
        QFETCH(bool, paired);
        QFETCH(QString, terminateAfter);
        // Stored before the app starts, because it picks up its pairing from the stores at launch;
        // the row needs a paired app for the heartbeat to run.
        if (paired) {
            QVERIFY(CredentialStore::shared().save(QString(64, QLatin1Char('e')),
                                                   CredentialKey::deviceToken));
            QVERIFY(
                CredentialStore::shared().save(QStringLiteral("CFG-1"), CredentialKey::configCode));
            Preferences::setInteger(QStringLiteral("deviceId"), 7);
        }
        // Declared before the child process, so destroyed after it: the stuck or silent daemon is
        // there for the app's whole life. Just one of the two is filled.
        std::optional<FullListenQueue> stuckDaemon;
        std::optional<ScriptedDaemon> silentDaemon;
        if (queueFull) {
            stuckDaemon.emplace(socketPath());
        } else {
            silentDaemon.emplace(socketPath());
            // Several handlers, so that further connections of the app meet the same silence as
            // the first. Each reads one request, sends no answer and waits until the app closes
            // the connection.
            for (int i = 0; i < 4; ++i)
                silentDaemon->serveNext([](ScriptedDaemon::Connection& connection) {
                    connection.readLine();
                    connection.waitForClose();
                });
        }

        // Real time: every wait of the daemon link lasts seconds, as it does for a user.
        QProcessEnvironment environment = appEnvironment();
        environment.insert(QStringLiteral("KINDREL_TIME_SCALE"), QStringLiteral("1"));
        ChildProcess kindrel(app(), {}, environment);
        QVERIFY2(kindrel.waitForOutput(terminateAfter, kWaitMs),
                 qPrintable(kindrel.standardError()));
        // The awaited line only announces the step; the pause gives the app time to get into the
        // wait that the signal should interrupt.
        QTest::qWait(300);
        // Makes sure that the exit measured below is caused by the signal and not by an earlier
        // end of the app.
        QVERIFY(kindrel.isRunning());

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        kindrel.process().terminate();
        // The time-out is the only limit on the exit. The measured time is logged for information
        // and not compared with anything.
        const bool ended = kindrel.process().waitForFinished(kWaitMs);
        const qint64 took = sinceSignal.elapsed();
        QVERIFY2(ended, qPrintable(kindrel.standardError()));
        qInfo("kindrel exited %lld ms after SIGTERM", static_cast<long long>(took));
        // A process killed by the signal's default action would count as a crash exit, so this
        // shows that the app handled SIGTERM and left through its own shutdown.
        QCOMPARE(kindrel.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(kindrel.process().exitCode(), 0);
        QVERIFY(kindrel.standardError().contains(
            QStringLiteral("info App: Kindrel macOS app terminating")));
    }

    // The instance channel only reads state and opens windows: a request to change
    // protection, pairing or the app's life is refused, and nothing reaches the daemon.
    void instanceChannelAnswersOnlyReadingRequests() {
        auto sim = startSimulator();
        ChildProcess kindrel(app(), {}, appEnvironment());
        QVERIFY2(kindrel.waitForOutput(QStringLiteral("info DaemonClient: Connected to daemon")),
                 qPrintable(kindrel.standardError()));
        // The daemon connection says nothing about the instance channel, so this waits until the
        // channel answers before sending requests to it.
        QTRY_VERIFY_WITH_TIMEOUT(statusOfRunningApp().contains(QStringLiteral("daemonClient")),
                                 kWaitMs);
        // The commands the daemon received, but the status requests.
        const auto changingCommands = [this] {
            QFile simLog(simLogPath());
            QByteArrayList commands;
            // Status lines are left out because the app sends them on its own. Any other non-empty
            // line counts, and an unreadable log gives an empty list.
            if (simLog.open(QIODevice::ReadOnly))
                for (const QByteArray& line : simLog.readAll().split('\n'))
                    if (!line.isEmpty() && !line.contains(R"("command":"status")"))
                        commands << line;
            return commands;
        };
        // The launch may have sent commands of its own, so only what is added after this point
        // matters.
        const QByteArrayList before = changingCommands();

        // Besides requests that would change something, the list has near misses of the status
        // request: an added word and upper case must not be taken for it.
        for (const char* request : {"disable", "enable", "unpair", "reset", "quit",
                                    "configure CFG-1", "status now", "STATUS"}) {
            // Goes to the channel directly, since the command line refuses unknown arguments
            // itself. No value means no answer came, which fails as well: a refusal has to be
            // spoken.
            const std::optional<QByteArray> answer = InstanceChannel::request(request, kWaitMs);
            QVERIFY2(answer, request);
            // Compares the whole object, so a refusal that also carried state would fail.
            QCOMPARE(QJsonDocument::fromJson(*answer).object(),
                     (QJsonObject{{QStringLiteral("error"), QStringLiteral("unknown request")}}));
        }
        QTest::qWait(500); // time for a command the app should not send
        QCOMPARE(changingCommands(), before);
        QVERIFY(kindrel.isRunning());
    }

    void statusShowsThePairingWithoutSecrets() {
        // Both values are distinctive, so finding one in the output below can't be a coincidence.
        const QString token(64, QLatin1Char('e'));
        const QString configCode = QStringLiteral("CFG-SECRET-9");
        QVERIFY(CredentialStore::shared().save(token, CredentialKey::deviceToken));
        QVERIFY(CredentialStore::shared().save(configCode, CredentialKey::configCode));
        Preferences::setInteger(QStringLiteral("deviceId"), 7);
        Preferences::setString(QStringLiteral("pairedProfileName"), QStringLiteral("Sam"));
        Preferences::setString(QStringLiteral("memberType"), QStringLiteral("teen"));
        Preferences::setString(QStringLiteral("memberFamilyName"), QStringLiteral("Lee"));

        // No simulator is started, so the reported pairing has to come from the stores alone.
        ChildProcess kindrel(app(), {}, appEnvironment());
        QVERIFY(kindrel.waitForOutput(QStringLiteral("info DaemonClient: Connecting to daemon")));
        QTRY_VERIFY_WITH_TIMEOUT(statusOfRunningApp().contains(QStringLiteral("pairingService")),
                                 kWaitMs);

        // Run once more because the polling helper returns only the parsed object, while the
        // search for secrets needs the raw text.
        const FinishedProcess status =
            runToEnd(app(), {QStringLiteral("--status")}, appEnvironment());
        const QJsonObject pairing = QJsonDocument::fromJson(status.standardOutput.toUtf8())
                                        .object()
                                        .value(QStringLiteral("pairingService"))
                                        .toObject();
        // An exact match: a field added to this part of the status fails here until it is listed
        // too.
        QCOMPARE(pairing, (QJsonObject{{QStringLiteral("isPaired"), true},
                                       {QStringLiteral("profileName"), QStringLiteral("Sam")},
                                       {QStringLiteral("memberType"), QStringLiteral("teen")},
                                       {QStringLiteral("familyName"), QStringLiteral("Lee")}}));
        // Searches the full output, not just the pairing part, so a secret in another section is
        // found as well.
        QVERIFY(!status.standardOutput.contains(token));
        QVERIFY(!status.standardOutput.contains(configCode));
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
KINDREL_TEST_MAIN(AppProcessTest)
#include "test_app_process.moc"
