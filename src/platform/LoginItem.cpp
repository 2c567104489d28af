#include "platform/LoginItem.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace kindrel {

namespace {

// Desktop entry values are not shell-parsed, but the Exec key has its own quoting rules:
// quote the path and escape the characters that are special inside quotes.
QString quotedExecArgument(QString path) {
    for (const char* special : {"\\", "\"", "`", "$"})
        path.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    path.replace(QLatin1String("%"), QLatin1String("%%"));
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace

QString LoginItem::entryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/kindrel.desktop");
}

bool LoginItem::registerApplication(const QString& executablePath) {
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray entry = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Kindrel\n"
                                            "Comment=Family DNS protection status\n"
                                            "Exec=%1\n"
                                            "Icon=kindrel\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(quotedExecArgument(executablePath))
                                 .toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entry);
    return file.commit();
}

} // namespace kindrel
