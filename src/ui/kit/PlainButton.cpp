/*
 * Lets the style paint a flat button, then draws the focus ring over it, so the ring isn't painted
 * over.
 */
#include "ui/kit/PlainButton.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Theme.h"

#include <QPainter>

namespace kindrel {

PlainButton::PlainButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    setFlat(true);
    // Inside a dialog a QPushButton is auto-default unless told otherwise, and Return could press
    // it.
    setAutoDefault(false);
}

void PlainButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    drawFocusRing(painter, focusRingBounds(this), themeColor(ThemeColor::accent, palette()));
}

} // namespace kindrel
