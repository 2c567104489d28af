#include "platform/LoginItem.h"

#include "platform/AppInfo.h"
#include "platform/DesktopEntry.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>

namespace kindrel {

namespace {

QString desktopFileName() {
    return AppInfo::applicationIdentifier() + QStringLiteral(".desktop");
}

std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& content) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

// The desktop entry the new login item is made from: the one installed with this binary
// (<prefix>/bin/kindrel beside <prefix>/share/applications/), as the packager left it, else the
// copy compiled into the app (a binary in a build directory has no installed entry).
std::optional<QByteArray> applicationEntry(const QString& executablePath) {
    const QString installed = QFileInfo(executablePath).absolutePath() +
                              QStringLiteral("/../share/applications/") + desktopFileName();
    if (const auto text = readFile(installed))
        return text;
    return readFile(QStringLiteral(":/desktop/") + desktopFileName());
}

bool isTurnedOff(const DesktopEntry& entry) {
    return entry.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
           entry.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false");
}

// Whether the Exec value starts this very binary: by path, through a symbolic link, or by a bare
// name that the search path resolves to it.
bool startsBinary(const std::optional<QString>& exec, const QString& executablePath) {
    const std::optional<QString> program = exec ? execProgram(*exec) : std::nullopt;
    if (!program)
        return false;
    const QString resolved =
        program->contains(QLatin1Char('/')) ? *program : QStandardPaths::findExecutable(*program);
    if (resolved.isEmpty())
        return false;
    const QString target = QFileInfo(executablePath).canonicalFilePath();
    const QString candidate = QFileInfo(resolved).canonicalFilePath();
    if (target.isEmpty() || candidate.isEmpty())
        return QDir::cleanPath(QFileInfo(resolved).absoluteFilePath()) ==
               QDir::cleanPath(QFileInfo(executablePath).absoluteFilePath());
    return target == candidate;
}

LoginItem::Result create(const QString& path, const QString& executablePath) {
    const auto text = applicationEntry(executablePath);
    if (!text)
        return LoginItem::Result::failed;
    DesktopEntry entry = DesktopEntry::parse(*text);
    entry.setValue(QStringLiteral("Exec"), quotedExecArgument(executablePath));
    entry.setValue(QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true"));
    return writeFile(path, entry.text()) ? LoginItem::Result::created : LoginItem::Result::failed;
}

} // namespace

QString LoginItem::entryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + desktopFileName();
}

LoginItem::Result LoginItem::registerApplication(const QString& executablePath) {
    using namespace PreferenceKeys;
    const QString path = entryPath();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        if (!Preferences::value(loginItemRegistered)) {
            const Result result = create(path, executablePath);
            if (result == Result::created)
                Preferences::set(loginItemRegistered, true);
            return result;
        }
        if (Preferences::value(loginItemRemovalNoticed))
            return Result::keptRemoved;
        Preferences::set(loginItemRemovalNoticed, true);
        return Result::removedByUser;
    }
    const auto text = readFile(path);
    if (!text)
        return Result::failed;
    // An entry that is there (again) was registered, whoever wrote it; a later removal is
    // news once more.
    const Preferences::Batch batch;
    Preferences::set(loginItemRegistered, true);
    Preferences::remove(loginItemRemovalNoticed);
    DesktopEntry entry = DesktopEntry::parse(*text);
    // A file without the entry group starts nothing; it is replaced like a missing one.
    if (!entry.hasMainGroup())
        return create(path, executablePath);
    if (isTurnedOff(entry))
        return Result::keptDisabled;
    if (startsBinary(entry.value(QStringLiteral("Exec")), executablePath))
        return Result::unchanged;
    entry.setValue(QStringLiteral("Exec"), quotedExecArgument(executablePath));
    return writeFile(path, entry.text()) ? Result::execUpdated : Result::failed;
}

} // namespace kindrel
