#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace kindrel {

// The ring that shows which control has the keyboard focus, drawn by the controls that paint
// themselves (the accent button, borderless buttons and links): a rounded outline just inside
// the control, in a colour that stands out from what is under it. The style draws the ring of
// ordinary controls; these draw their own, because a borderless control gets none from the
// style and the accent fill hides the style's accent-coloured one.
void drawFocusRing(QPainter& painter, const QRectF& bounds, const QColor& color);

// The widget's rectangle, a ring's width in from the edge.
QRectF focusRingBounds(const QWidget* widget);

} // namespace kindrel
