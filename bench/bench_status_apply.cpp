// Status lines per second: applied by DaemonClient from a real Unix socket, beside the rate
// at which the same lines are merely parsed, so the client's overhead over parsing shows as a
// ratio. Two streams: statuses that repeat (what a daemon sends most of the time; the goal is
// a ratio of at most 2) and statuses that change every line. Runs in a temporary home so the
// preferences the client writes go nowhere real. Measure a release build.
//
// Usage: bench_status_apply [lines]   (default 5000)

#include "daemon/DaemonClient.h"
#include "daemon/DaemonProtocol.h"
#include "foundation/AppConfig.h"
#include "foundation/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>

using namespace kindrel;

namespace {

constexpr char kLastProfile[] = "last line";

// Lines as a busy daemon sends them: every field present; the values change from line to line
// or, when repeating, only the last line differs (so the client's arrival at it can be seen).
QList<QByteArray> statusLines(int count, bool changing) {
    QList<QByteArray> lines;
    for (int n = 0; n < count; ++n) {
        const bool last = n == count - 1;
        const int i = changing ? n : 0;
        const nlohmann::json record = {
            {"state", i % 2 ? "enabled" : "disabled"},
            {"dns_active", true},
            {"tampered", i % 7 == 0},
            {"manually_disabled", i % 2 == 0},
            {"captive_portal", false},
            {"tailscale_blocking_captive", false},
            {"profile_name", last ? kLastProfile : "Kids " + std::to_string(i % 5)},
            {"server", "dns.kindrel.example"},
            {"uptime_secs", 1000 + i},
            {"last_heartbeat", 1765860000 + i},
            {"update_available", "2.4.1"},
            {"member_type", "child"},
            {"config_code", "CFG-1234"},
            {"transition_id", i},
            {"update_channel", "stable"},
            {"update_status", "downloading"},
            {"update_release_notes", "Faster filtering and fixes."},
            {"last_update_check", 1765860000},
            {"next_update_check", 1765946400},
            {"auto_install", true},
            {"update_mandatory", false}};
        lines.append(QByteArray::fromStdString(record.dump()));
    }
    return lines;
}

double perSecond(qsizetype count, qint64 nanoseconds) {
    return static_cast<double>(count) * 1e9 / static_cast<double>(nanoseconds);
}

// Parses the lines over and over for at least half a second.
double parseRate(const QList<QByteArray>& lines) {
    QElapsedTimer timer;
    timer.start();
    qsizetype parsed = 0;
    do {
        for (const QByteArray& line : lines) {
            if (decodeDaemonStatus(line))
                ++parsed;
        }
    } while (timer.elapsed() < 500);
    return perSecond(parsed, timer.nsecsElapsed());
}

// Decodes and applies the lines straight to a client, without a socket.
double directApplyRate(const QList<QByteArray>& lines) {
    DaemonClient client;
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray& line : lines)
        client.applyStatus(*decodeDaemonStatus(line));
    return perSecond(lines.size(), timer.nsecsElapsed());
}

// Serves the lines to a connected client's subscription and times until the last is applied.
std::optional<double> socketApplyRate(const QList<QByteArray>& lines) {
    QLocalServer server;
    QLocalServer::removeServer(AppConfig::current().daemonSocket);
    if (!server.listen(AppConfig::current().daemonSocket))
        return std::nullopt;
    QEventLoop loop;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] { loop.exit(1); });

    QLocalSocket* subscriber = nullptr;
    QObject::connect(&server, &QLocalServer::newConnection, &loop, [&] {
        subscriber = server.nextPendingConnection();
        QObject::connect(subscriber, &QLocalSocket::readyRead, &loop, [&] {
            if (subscriber->canReadLine()) {
                subscriber->readLine();
                loop.exit(0);
            }
        });
    });
    DaemonClient client;
    client.connect();
    watchdog.start(5000);
    if (loop.exec() != 0 || !client.connection().isConnected())
        return std::nullopt;

    QElapsedTimer timer;
    QObject::connect(&client, &DaemonClient::changed, &loop, [&] {
        if (client.state().profileName == QLatin1String(kLastProfile))
            loop.exit(0);
    });
    // The daemon is another process: its writing must not take the client's thread. A thread
    // of the benchmark's own writes the lines straight to the accepted socket.
    QByteArray stream;
    for (const QByteArray& line : lines)
        stream += line + '\n';
    subscriber->disconnect();
    const int fd = static_cast<int>(subscriber->socketDescriptor());
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    timer.start();
    std::thread daemon([fd, &stream] {
        for (qsizetype sent = 0; sent < stream.size();) {
            const ssize_t count = ::send(fd, stream.constData() + sent,
                                         static_cast<size_t>(stream.size() - sent), MSG_NOSIGNAL);
            if (count <= 0)
                return;
            sent += count;
        }
    });
    watchdog.start(120000);
    const int result = loop.exec();
    daemon.join();
    if (result != 0)
        return std::nullopt;
    return perSecond(lines.size(), timer.nsecsElapsed());
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.filePath("home").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("KINDREL_DAEMON_SOCKET", home.filePath("daemon.sock").toUtf8());
    QCoreApplication app(argc, argv);
    AppConfig::reload();
    installLogSink([](LogLevel, const QString&, const QString&) {});

    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    if (count < 1) {
        std::fprintf(stderr, "usage: bench_status_apply [lines]\n");
        return 2;
    }
    for (const bool changing : {false, true}) {
        const QList<QByteArray> lines = statusLines(count, changing);
        const double parsed = parseRate(lines);
        const double direct = directApplyRate(lines);
        const std::optional<double> applied = socketApplyRate(lines);
        if (!applied) {
            std::fprintf(stderr, "the client did not apply the lines from the socket\n");
            return 1;
        }
        std::printf("%s statuses: %d lines, about %lld bytes each\n",
                    changing ? "changing" : "repeating", count,
                    static_cast<long long>(lines.constFirst().size()));
        std::printf("  parsed only (decodeDaemonStatus):   %12.0f lines/s\n", parsed);
        std::printf("  applied directly (applyStatus):     %12.0f lines/s\n", direct);
        std::printf("  applied from the socket by client:  %12.0f lines/s\n", *applied);
        std::printf("  client overhead over parsing:       %12.1f x\n", parsed / *applied);
    }
    return 0;
}
