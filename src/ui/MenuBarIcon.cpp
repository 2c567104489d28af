#include "ui/MenuBarIcon.h"

#include <QColor>

namespace kindrel {

QString MenuBarIcon::imageName() const {
    return isConnected ? QStringLiteral("MenuBarIcon") : QStringLiteral("MenuBarIconOff");
}

QIcon MenuBarIcon::icon(bool darkPanel) const {
    QIcon image(menuBarImagePath(imageName(), darkPanel));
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
