/*
 * Turns the program's arguments into one CommandLine and builds the texts for --help and
 * --version. parse() accepts one option per run: it either sets a mode, plus a window for --show,
 * or fills in error and leaves mode at run, so a caller has to look at error before acting on
 * mode. The two text functions read the current settings, paths and application info when called
 * and return text that ends in a line feed; they print nothing themselves.
 */
#include "app/CommandLine.h"

#include "credentials/CredentialStore.h"
#include "foundation/AppConfig.h"
#include "platform/AppInfo.h"
#include "platform/LoginItem.h"
#include "platform/Preferences.h"

namespace kindrel {

// The one list behind both the check and the error text of --show. parseInstanceRequest() has its
// own case for each of these names; a name added only here would be answered there as showOther.
QStringList CommandLine::windowNames() {
    return {QStringLiteral("menu"), QStringLiteral("settings"), QStringLiteral("pairing")};
}

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine result;
    // Drops the program's own name: {"kindrel", "--show", "menu"} leaves {"--show", "menu"}.
    const QStringList args = arguments.mid(1);
    if (args.isEmpty())
        return result;
    const QString& first = args.first();
    if ((first == QLatin1String("--help") || first == QLatin1String("-h")) && args.size() == 1)
        result.mode = Mode::help;
    else if (first == QLatin1String("--version") && args.size() == 1)
        result.mode = Mode::version;
    else if (first == QLatin1String("--status") && args.size() == 1)
        result.mode = Mode::status;
    else if (first == QLatin1String("--show") && args.size() == 2 &&
             windowNames().contains(args.at(1))) {
        result.mode = Mode::show;
        result.window = args.at(1);
    } else if (first == QLatin1String("--show")) {
        // Reached for a missing, unknown or surplus window name, so these get the list of names
        // and not the general message below.
        result.error =
            QStringLiteral("--show takes one of: %1").arg(windowNames().join(QLatin1String(", ")));
    } else {
        result.error =
            QStringLiteral("unknown arguments: %1 (see --help)").arg(args.join(QLatin1Char(' ')));
    }
    return result;
}

QString helpText() {
    QStringList lines{
        QStringLiteral(
            "Usage: kindrel [--status | --show menu|settings|pairing | --version | --help]"),
        QString(),
        QStringLiteral(
            "Kindrel's desktop companion: shows whether family DNS protection is on, lets you"),
        QStringLiteral(
            "switch it, pairs this computer with a family account and keeps the family informed."),
        QString(),
        QStringLiteral("  (no arguments)   start the tray app, or bring the running one's menu "
                       "window forward"),
        QStringLiteral(
            "  --status         print the running app's state as JSON (never a credential)"),
        QStringLiteral("  --show WINDOW    open a window of the running app"),
        QStringLiteral("  --version        print the version and build"),
        QString(),
        QStringLiteral("Settings (environment variable = current value):"),
    };
    lines += AppConfig::current().describe();
    lines += QString();
    lines += QStringLiteral("Files:");
    lines += QStringLiteral("  preferences  %1").arg(Preferences::filePath());
    lines +=
        QStringLiteral("  credentials  %1").arg(CredentialStore::shared().credentialsFilePath());
    lines += QStringLiteral("  login item   %1").arg(LoginItem::entryPath());
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString versionText() {
    const AppInfoValues& info = AppInfo::current();
    return QStringLiteral("Kindrel %1 (%2)\n")
        .arg(info.version.value_or(QStringLiteral("unknown")),
             info.build.value_or(QStringLiteral("unknown")));
}

} // namespace kindrel
