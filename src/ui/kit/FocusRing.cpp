/*
 * Strokes a focus outline and restores the painter's pen, brush and hints for the caller.
 */
#include "ui/kit/FocusRing.h"

#include <QPainter>
#include <QWidget>

namespace kindrel {

namespace {
constexpr qreal kRingWidth = 2;
constexpr qreal kRingRadius = 4;
} // namespace

void drawFocusRing(QPainter& painter, const QRectF& bounds, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, kRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds, kRingRadius, kRingRadius);
    painter.restore();
}

QRectF focusRingBounds(const QWidget* widget) {
    // A pen is centred on its path: with a width of 2, an inset of 1 keeps the whole stroke
    // inside.
    const qreal inset = kRingWidth / 2;
    return QRectF(widget->rect()).adjusted(inset, inset, -inset, -inset);
}

} // namespace kindrel
