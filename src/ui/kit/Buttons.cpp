#include "ui/kit/Buttons.h"

#include "ui/kit/Theme.h"

#include <QAbstractButton>

namespace kindrel {

void styleSmall(QAbstractButton* button) {
    // The small controls' label size on a desktop whose body text is 13 points.
    constexpr double kSmallControlPoints = 11;
    button->setFont(themeFont(kSmallControlPoints, QFont::Normal));
}

void setButtonTextColor(QAbstractButton* button, ThemeColor color) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, themeColor(color));
    button->setPalette(palette);
}

} // namespace kindrel
