#include "ui/kit/ProminentButton.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Theme.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace kindrel {

ProminentButton::ProminentButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {}

void ProminentButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (isEnabled()) {
        const QColor accent = themeColor(ThemeColor::accent, palette());
        option.palette.setColor(QPalette::Button, accent);
        // White or black label, whichever reads better on the accent.
        option.palette.setColor(QPalette::ButtonText,
                                contrastRatio(Qt::white, accent) >= contrastRatio(Qt::black, accent)
                                    ? QColor(Qt::white)
                                    : QColor(Qt::black));
    }
    // The style's ring would vanish on the accent fill; the label's colour shows on it.
    const bool showsFocus = option.state.testFlag(QStyle::State_HasFocus);
    option.state.setFlag(QStyle::State_HasFocus, false);
    painter.drawControl(QStyle::CE_PushButton, option);
    if (showsFocus)
        drawFocusRing(painter, focusRingBounds(this).adjusted(3, 3, -3, -3),
                      option.palette.color(QPalette::ButtonText));
}

} // namespace kindrel
