#include "app/CommandLine.h"
#include "app/InstanceChannel.h"
#include "app/KindrelMacApp.h"
#include "platform/AppConfig.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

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

} // namespace

int main(int argc, char** argv) {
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

    KindrelMacApp scene;
    if (!scene.claimInstance()) {
        print(stderr, QStringLiteral("kindrel: cannot open the instance channel at %1\n")
                          .arg(InstanceChannel::socketPath()));
        return 1;
    }
    quitOnTerminationSignals();
    scene.launch();
    return app.exec();
}
