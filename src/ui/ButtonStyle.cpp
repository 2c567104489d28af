/*
 * Reddens a button's label through its palette, starting from the application palette so that
 * repeated calls do not build on earlier ones.
 */
#include "ui/ButtonStyle.h"

#include "ui/Theme.h"

#include <QAbstractButton>

namespace kindrel {

void styleDestructive(QAbstractButton* button) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::ButtonText, themeColor(ThemeColor::red, palette));
    button->setPalette(palette);
}

} // namespace kindrel
