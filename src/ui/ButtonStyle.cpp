#include "ui/ButtonStyle.h"

#include "ui/Theme.h"

#include <QPushButton>

namespace kindrel {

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
