#include "ui/ProminentButton.h"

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
        const QPalette& current = palette();
        option.palette.setColor(QPalette::Button, current.color(QPalette::Highlight));
        option.palette.setColor(QPalette::ButtonText, current.color(QPalette::HighlightedText));
    }
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace kindrel
