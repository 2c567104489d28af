#include "ui/MenuBarIcon.h"

#include "platform/AppInfo.h"
#include "ui/NamedIconEngine.h"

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
    QIcon image(
        new NamedIconEngine(QIcon(menuBarImagePath(imageName(), darkPanel)), symbolicIconName()));
    image.setIsMask(true);
    return image;
}

QString menuBarImagePath(const QString& imageName, bool darkPanel) {
    return QStringLiteral(":/icons/%1%2.svg")
        .arg(imageName, darkPanel ? QStringLiteral("-inverted") : QString());
}

bool isDarkColorScheme(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace kindrel
