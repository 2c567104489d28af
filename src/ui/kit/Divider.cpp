/*
 * Paints its own line in place of QFrame's, taking only the pen width from the frame.
 */
#include "ui/kit/Divider.h"

#include "ui/kit/AccessibleRole.h"
#include "ui/kit/Theme.h"

#include <QPainter>

namespace kindrel {

namespace {
constexpr double kDividerOpacity = 0.3;
}

Divider::Divider(const QString& objectName, QWidget* parent)
    : QFrame(parent) {
    setAccessibleRole(this, QAccessible::Separator);
    setObjectName(objectName);
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Plain);
}

void Divider::paintEvent(QPaintEvent*) {
    QColor color = themeColor(ThemeColor::secondary, palette());
    // Replaces the theme colour's alpha, so whatever lies behind shows through.
    color.setAlphaF(kDividerOpacity);
    QPainter painter(this);
    painter.setPen(QPen(color, lineWidth()));
    // Integer division picks the middle row: a height of 3 gives y = 1.
    const int y = height() / 2;
    painter.drawLine(QPoint(0, y), QPoint(width(), y));
}

} // namespace kindrel
