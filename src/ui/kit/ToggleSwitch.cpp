/*
 * Draws a checkable QAbstractButton as a switch; clicks, keys and the checked state stay with the
 * base class. paintEvent() works everything out from the widget's size and its checked, enabled
 * and focus states, in the order track, knob, ring.
 */
#include "ui/kit/ToggleSwitch.h"

#include "ui/kit/Theme.h"

#include <QPainter>

namespace kindrel {

namespace {
constexpr QSize kSize{40, 22};
// Room around the pill for the focus ring.
constexpr qreal kRingMargin = 2;
constexpr qreal kKnobInset = 2;
constexpr qreal kOffTrackOpacity = 0.25;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent) {
    // Without this a QAbstractButton would not keep a checked state.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize ToggleSwitch::sizeHint() const {
    return kSize;
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();

    // The pill, centred in the widget at its natural size.
    QRectF track(QPointF(0, 0),
                 QSizeF(kSize).boundedTo(size()) - QSizeF(2 * kRingMargin, 2 * kRingMargin));
    track.moveCenter(QRectF(rect()).center());
    // At 40 by 22 the track is 36 by 18 after the margins, from x = 2 to 38, and its radius is 9.
    const qreal radius = track.height() / 2;

    // Off: a faint fill of the text colour, visible on light and dark windows alike.
    QColor trackColor = themeColor(ThemeColor::accent, pal);
    if (!isChecked()) {
        trackColor = pal.color(QPalette::WindowText);
        trackColor.setAlphaF(kOffTrackOpacity);
    }
    // Halves whichever opacity was chosen: the off track goes from 0.25 to 0.125.
    if (!isEnabled())
        trackColor.setAlphaF(trackColor.alphaF() * 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, radius, radius);

    // In a track 18 high the knob is 14 wide and starts at x = 4 when off and at 22 when on.
    const qreal knobDiameter = track.height() - 2 * kKnobInset;
    const qreal knobX =
        isChecked() ? track.right() - kKnobInset - knobDiameter : track.left() + kKnobInset;
    const QRectF knob(knobX, track.top() + kKnobInset, knobDiameter, knobDiameter);
    painter.setBrush(isEnabled() ? QColor(Qt::white)
                                 : pal.color(QPalette::Disabled, QPalette::Button));
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(knob);

    if (hasFocus()) {
        painter.setPen(QPen(themeColor(ThemeColor::accent, pal), kRingMargin * 0.75));
        painter.setBrush(Qt::NoBrush);
        // Lies 1 outside the track; the pen, 1.5 wide, reaches 1.75 out, within the margin of 2.
        const QRectF ring =
            track.adjusted(-kRingMargin / 2, -kRingMargin / 2, kRingMargin / 2, kRingMargin / 2);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

} // namespace kindrel
