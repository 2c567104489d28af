// The app's log lines through Qt's message handling: "<level> <category>: <message>" on stderr,
// one line per message, Qt's own messages left to the handler before, the categories subject to
// Qt's logging rules, and LogCapture collecting what the app logs from any thread.

#include "foundation/Log.h"
#include "foundation/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <cstdio>

#include <unistd.h>

using namespace kindrel;

namespace {

// Stands for any category that is not the app's, to show where such messages go.
Q_LOGGING_CATEGORY(qtOwnCategory, "qt.kindrel.test")

// What reached the handler below the one under test: "<category>|<message>".
QStringList g_forwardedMessages;

// Appends to the global list without a lock, so messages may reach it from one thread at a time
// only.
void recordForwardedMessage(QtMsgType, const QMessageLogContext& context, const QString& message) {
    g_forwardedMessages << QString::fromLatin1(context.category) + QLatin1Char('|') + message;
}

// Points file descriptor 2 at a temporary file until finish(), which returns what was written.
class StderrToFile {
public:
    // Text still buffered for the real stderr is flushed first, or it would end up in the file. If
    // the file does not open, QVERIFY returns with m_saved still -1, and finish() has nothing to
    // restore.
    StderrToFile() {
        QVERIFY(m_file.open());
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        QVERIFY(::dup2(m_file.handle(), STDERR_FILENO) >= 0);
    }
    ~StderrToFile() { finish(); }

    // Puts the real stderr back before reading, and only once: m_saved is -1 afterwards, so the
    // destructor's call restores nothing more. The file is opened a second time by name, so
    // reading starts at its beginning and not at the write position.
    QByteArray finish() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        QFile written(m_file.fileName());
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

class LogTest : public QObject {
    Q_OBJECT

private slots:
    // The filter rules and the list are global and outlive a test, so they are reset after each
    // function and data row.
    void cleanup() {
        QLoggingCategory::setFilterRules(QString());
        g_forwardedMessages.clear();
    }

    void appLinesGoToStderr_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("info") << int(LogLevel::Info) << QStringLiteral("Connected to daemon")
                              << QByteArray("info App: Connected to daemon\n");
        QTest::newRow("error") << int(LogLevel::Error) << QStringLiteral("Pairing failed: 409")
                               << QByteArray("error App: Pairing failed: 409\n");
        QTest::newRow("fault, and the program goes on")
            << int(LogLevel::Fault) << QStringLiteral("Store unreadable")
            << QByteArray("fault App: Store unreadable\n");
        // Each line end character becomes one space: the single \n gives one and \r\n gives two,
        // hence the double space before "end".
        QTest::newRow("line ends cannot forge a line")
            << int(LogLevel::Error) << QStringLiteral("bad\ninfo App: forged\r\nend")
            << QByteArray("error App: bad info App: forged  end\n");
        QTest::newRow("quotes, spaces and UTF-8 as they are")
            << int(LogLevel::Info) << QStringLiteral(" \"Zoë's\"  laptop ")
            << QByteArray("info App:  \"Zo\xc3\xab's\"  laptop \n");
        // An empty message still gives a whole line, with the space after the colon.
        QTest::newRow("empty") << int(LogLevel::Info) << QString() << QByteArray("info App: \n");
    }
    void appLinesGoToStderr() {
        QFETCH(int, level);
        QFETCH(QString, message);
        QFETCH(QByteArray, line);
        StderrToFile stderrFile;
        // The recorder goes in first, so that it is the handler installLogHandler() finds below
        // its own and forwards to.
        const QtMessageHandler testHandler = qInstallMessageHandler(recordForwardedMessage);
        installLogHandler();
        log::app.write(static_cast<LogLevel>(level), message);
        qCWarning(qtOwnCategory) << "Qt's own";
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the handlers installed for later tests.
        qInstallMessageHandler(testHandler);

        // The whole output is compared, so this also shows that Qt's own warning wrote nothing to
        // stderr.
        QCOMPARE(stderrFile.finish(), line);
        QCOMPARE(g_forwardedMessages, QStringList{QStringLiteral("qt.kindrel.test|Qt's own")});
    }

    void logLevelsFollowQtsLoggingRules() {
        // Switches off one level of one category: of the three messages below, only the Pairing
        // info is dropped.
        QLoggingCategory::setFilterRules(QStringLiteral("Pairing.info=false"));
        LogCapture log;
        log::pairing.info(QStringLiteral("POST /api/family/pair/preview"));
        log::pairing.error(QStringLiteral("Failed to fetch member profile: timed out"));
        log::app.info(QStringLiteral("Kindrel launched"));
        QCOMPARE(
            log.lines(),
            (QStringList{QStringLiteral("error Pairing: Failed to fetch member profile: timed out"),
                         QStringLiteral("info App: Kindrel launched")}));
    }

    void captureCollectsTheAppsLinesOnly() {
        const QtMessageHandler testHandler = qInstallMessageHandler(recordForwardedMessage);
        {
            LogCapture outer;
            log::app.info(QStringLiteral("one"));
            {
                // While two captures are alive the newer one takes the app's lines: "two" appears
                // in inner and is missing from outer's list below.
                LogCapture inner;
                log::daemonClient.error(QStringLiteral("two"));
                qCInfo(qtOwnCategory) << "Qt's own";
                QCOMPARE(inner.lines(), QStringList{QStringLiteral("error DaemonClient: two")});
            }
            // The socket reader logs from a thread of its own.
            QThread* reader =
                QThread::create([] { log::daemonClient.fault(QStringLiteral("three")); });
            reader->start();
            // The thread must have ended before it is deleted, and waiting also ensures that
            // "three" is recorded before the lines are read.
            QVERIFY(reader->wait());
            delete reader;
            QCOMPARE(outer.lines(), (QStringList{QStringLiteral("info App: one"),
                                                 QStringLiteral("fault DaemonClient: three")}));
            QCOMPARE(outer.lines(QStringLiteral("DaemonClient")),
                     QStringList{QStringLiteral("fault DaemonClient: three")});
        }
        // With both captures gone the recorder gets app messages again, as category and bare
        // message without the level.
        log::app.info(QStringLiteral("after"));
        qInstallMessageHandler(testHandler);
        QCOMPARE(g_forwardedMessages, (QStringList{QStringLiteral("qt.kindrel.test|Qt's own"),
                                                   QStringLiteral("App|after")}));
    }
};

KINDREL_TEST_MAIN(LogTest)
#include "test_log.moc"
