#include "app/CommandLine.h"
#include "app/InstanceChannel.h"
#include "app/InstanceLock.h"
#include "app/KindrelApp.h"
#include "foundation/AppConfig.h"
#include "foundation/Log.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace kindrel;

namespace {

void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

// --status and --show: ask the running instance, print its answer.
int askRunningInstance(const CommandLine& command) {
    const QByteArray request = command.mode == CommandLine::Mode::status
                                   ? QByteArray("status")
                                   : "show " + command.window.toUtf8();
    const auto answer = InstanceChannel::request(request);
    if (!answer) {
        print(stderr, QStringLiteral("kindrel: no running Kindrel instance for this user\n"));
        return 1;
    }
    const QJsonObject object = QJsonDocument::fromJson(*answer).object();
    if (object.contains(QStringLiteral("error"))) {
        print(
            stderr,
            QStringLiteral("kindrel: %1\n").arg(object.value(QStringLiteral("error")).toString()));
        return 1;
    }
    if (command.mode == CommandLine::Mode::status)
        print(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)));
    return 0;
}

// Asks the instance that holds the lock, and may still be starting, to come forward.
bool activateStartingInstance() {
    constexpr auto kPatience = std::chrono::seconds(10);
    constexpr auto kRetryInterval = std::chrono::milliseconds(100);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!InstanceChannel::request("activate")) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kRetryInterval);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    installLogHandler();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = CommandLine::parse(arguments);
    if (!command.error.isEmpty()) {
        print(stderr, QStringLiteral("kindrel: %1\n").arg(command.error));
        return 2;
    }

    const AppConfig::LoadResult config = AppConfig::load();
    if (!config.config) {
        print(stderr, QStringLiteral("kindrel: cannot start: %1\n").arg(config.error));
        return 2;
    }
    // The settings in force are built here, on the main thread, before any other thread runs.
    AppConfig::current();

    switch (command.mode) {
    case CommandLine::Mode::help:
        print(stdout, helpText());
        return 0;
    case CommandLine::Mode::version:
        print(stdout, versionText());
        return 0;
    case CommandLine::Mode::status:
    case CommandLine::Mode::show: {
        QCoreApplication app(argc, argv);
        return askRunningInstance(command);
    }
    case CommandLine::Mode::run:
        break;
    }

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kindrel"));

    // A second start by the same user brings the running instance's menu window forward.
    if (InstanceChannel::request("activate"))
        return 0;
    // Of instances started at the same moment, the one that gets the lock runs; the others
    // hand over to it once it serves the channel.
    InstanceLock instanceLock;
    switch (instanceLock.acquire()) {
    case InstanceLock::Result::acquired:
        break;
    case InstanceLock::Result::heldByAnother:
        if (activateStartingInstance())
            return 0;
        print(stderr, QStringLiteral("kindrel: another Kindrel instance runs but does not answer "
                                     "at %1\n")
                          .arg(InstanceChannel::socketPath()));
        return 1;
    case InstanceLock::Result::failed:
        print(stderr, QStringLiteral("kindrel: cannot lock %1\n").arg(InstanceLock::path()));
        return 1;
    }

    KindrelApp scene;
    if (!scene.claimInstance()) {
        print(stderr, QStringLiteral("kindrel: cannot open the instance channel at %1\n")
                          .arg(InstanceChannel::socketPath()));
        return 1;
    }
    quitOnTerminationSignals();
    scene.launch();
    return app.exec();
}
