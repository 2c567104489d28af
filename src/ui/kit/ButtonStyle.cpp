#include "ui/kit/ButtonStyle.h"

#include "ui/kit/Theme.h"

#include <QAbstractButton>

namespace kindrel {

void styleSmall(QAbstractButton* button) {
    // The small controls' label size on a desktop whose body text is 13 points.
    constexpr double kSmallControlPoints = 11;
    button->setFont(themeFont(kSmallControlPoints, QFont::Normal));
}

void styleDestructive(QAbstractButton* button) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::ButtonText, themeColor(ThemeColor::red, palette));
    button->setPalette(palette);
}

} // namespace kindrel
