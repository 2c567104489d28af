#include "ui/ButtonStyle.h"

#include "ui/Theme.h"

#include <QPushButton>

namespace kindrel {

void styleProminent(QPushButton* button) {
    QPalette palette = QApplication::palette();
    const QColor accent = themeColor(ThemeColor::accent, palette);
    palette.setColor(QPalette::Button, accent);
    // White or black label, whichever reads better on the accent.
    palette.setColor(QPalette::ButtonText,
                     contrastRatio(Qt::white, accent) >= contrastRatio(Qt::black, accent)
                         ? QColor(Qt::white)
                         : QColor(Qt::black));
    button->setPalette(palette);
    button->setAutoDefault(false);
}

void stylePlain(QPushButton* button) {
    button->setFlat(true);
    button->setAutoDefault(false);
}

void styleDestructive(QAbstractButton* button) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::ButtonText, themeColor(ThemeColor::red, palette));
    button->setPalette(palette);
}

} // namespace kindrel
