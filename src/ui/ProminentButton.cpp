/*
 * Paints a push button filled with the theme's accent by changing the style option for one paint,
 * not the widget's palette, so the colours are worked out anew at each repaint.
 */
#include "ui/ProminentButton.h"

#include "ui/Theme.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace kindrel {

ProminentButton::ProminentButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {}

void ProminentButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // A disabled button keeps the colours from initStyleOption(), so it does not show the accent.
    if (isEnabled()) {
        // The label depends on this colour: a tie in contrast goes to white.
        const QColor accent = themeColor(ThemeColor::accent, palette());
        option.palette.setColor(QPalette::Button, accent);
        // White or black label, whichever reads better on the accent.
        option.palette.setColor(QPalette::ButtonText,
                                contrastRatio(Qt::white, accent) >= contrastRatio(Qt::black, accent)
                                    ? QColor(Qt::white)
                                    : QColor(Qt::black));
    }
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace kindrel
