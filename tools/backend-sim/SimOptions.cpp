/*
 * Turns the command line into a SimOptions value or a message saying why it can't. The options are
 * declared first, then the raw strings are parsed, then each value is converted and checked; the
 * first problem found ends the parse, so a caller never receives half-checked options. The demo
 * family settings come last because they depend on the devices collected before them.
 */
#include "SimOptions.h"

#include "FamilyModel.h"

#include <QCommandLineParser>

namespace kindrel::sim {

std::variant<SimOptions, QString> SimOptions::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated family backend: serves the backend endpoints on 127.0.0.1 "
                       "with an in-memory family; control endpoints under /_sim/."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0 = any free port)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption cert(QStringLiteral("cert"),
                                  QStringLiteral("PEM certificate: serve HTTPS (needs --key)."),
                                  QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("PEM private key."),
                                 QStringLiteral("file"));
    const QCommandLineOption log(
        QStringLiteral("log"), QStringLiteral("Append every request as a JSON line to this file."),
        QStringLiteral("file"));
    const QCommandLineOption demo(
        QStringLiteral("demo-family"),
        QStringLiteral("Seed a demo family and print a usable pairing code."));
    const QCommandLineOption device(
        QStringLiteral("device"),
        QStringLiteral("Register a device of the demo family at start-up (repeatable)."),
        QStringLiteral("id:token"));
    const QCommandLineOption interval(
        QStringLiteral("heartbeat-interval"),
        QStringLiteral("\"next_heartbeat_in\" of heartbeat answers, in seconds."),
        QStringLiteral("seconds"), QStringLiteral("60"));
    parser.addOptions({port, cert, key, log, demo, device, interval});
    // parse() reports a bad command line through its return value instead of exiting, so the help
    // option has to be looked up by hand afterwards; showHelp() ends the process.
    if (!parser.parse(arguments))
        return parser.errorText();
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());

    SimOptions options;
    bool ok = false;
    const uint portValue = parser.value(port).toUInt(&ok);
    // The range is checked before the narrowing cast: 65536 would otherwise wrap to 0, which means
    // any free port. Text, an empty value and "-1" already fail in toUInt().
    if (!ok || portValue > 65535)
        return QStringLiteral("--port must be a number from 0 to 65535");
    options.port = static_cast<quint16>(portValue);

    options.certificatePath = parser.value(cert);
    options.keyPath = parser.value(key);
    // Both paths empty means plain HTTP and both set means HTTPS; exactly one set is refused.
    if (options.certificatePath.isEmpty() != options.keyPath.isEmpty())
        return QStringLiteral("--cert and --key go together");
    options.logPath = parser.value(log);

    options.heartbeatInterval = parser.value(interval).toInt(&ok);
    if (!ok)
        return QStringLiteral("--heartbeat-interval must be a whole number of seconds");

    for (const QString& value : parser.values(device)) {
        // Only the first colon separates, so "7:a:b" gives id 7 and token "a:b". Without a colon,
        // left(-1) returns the whole text, so "7" still yields an id and is refused for its empty
        // token.
        const qsizetype colon = value.indexOf(u':');
        const std::int64_t id = value.left(colon).toLongLong(&ok);
        const QString token = colon < 0 ? QString() : value.mid(colon + 1);
        if (!ok || id < 1 || token.isEmpty())
            return QStringLiteral("--device takes a positive device id and a token: ID:TOKEN");
        for (const auto& earlier : options.devices) {
            if (earlier.id == id)
                return QStringLiteral("--device %1 is given twice").arg(id);
        }
        options.devices.push_back({id, token.toStdString()});
    }
    // Must follow the loop above, since one registered device is enough to require the demo
    // family.
    options.seedDemoFamily = parser.isSet(demo) || !options.devices.empty();
    if (options.seedDemoFamily)
        options.demoCode = randomPairingCode();
    return options;
}

} // namespace kindrel::sim
