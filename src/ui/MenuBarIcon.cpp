/*
 * Builds the tray icon from the connection state, which picks an image name that both the artwork
 * path and the symbolic theme name derive from. A change to imageName() therefore has to be
 * matched by the resource file and the installed icon.
 */
#include "ui/MenuBarIcon.h"

#include "platform/AppInfo.h"
#include "ui/NamedIconEngine.h"
#include "ui/OutlinedGlyphEngine.h"

#include <QColor>

namespace kindrel {

QString MenuBarIcon::imageName() const {
    return isConnected ? QStringLiteral("MenuBarIcon") : QStringLiteral("MenuBarIconOff");
}

QString MenuBarIcon::symbolicIconName() const {
    return AppInfo::applicationIdentifier() + QLatin1Char('-') + imageName() +
           QStringLiteral("-symbolic");
}

QIcon MenuBarIcon::icon(bool darkPanel) const {
    const QColor glyph = darkPanel ? Qt::white : Qt::black;
    const QColor outline = darkPanel ? Qt::black : Qt::white;
    // Each QIcon takes ownership of the engine passed to it, so neither engine is deleted here.
    return QIcon(new NamedIconEngine(
        QIcon(new OutlinedGlyphEngine(menuBarImagePath(imageName()), glyph, outline)),
        symbolicIconName()));
}

QString menuBarImagePath(const QString& imageName) {
    return QStringLiteral(":/icons/%1.svg").arg(imageName);
}

bool isDarkColorScheme(const QPalette& palette) {
    // A window colour of #202020 has a lightness of about 0.125 and counts as dark.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace kindrel
