/*
 * Advances a step counter from a timer and repaints the ring of ticks with the brightness shifted
 * by one place. Showing starts the timer and hiding stops it; the step is kept, so the ring
 * resumes where it stood.
 */
#include "ui/kit/Spinner.h"

#include "ui/kit/AccessibleRole.h"

#include <QPainter>

#include <chrono>

namespace kindrel {

namespace {
constexpr int kTicks = 8;
constexpr std::chrono::milliseconds kTickInterval{100};
} // namespace

Spinner::Spinner(QWidget* parent, int diameter)
    : QWidget(parent)
    , m_diameter(diameter) {
    setAccessibleRole(this, QAccessible::Animation);
    setAccessibleName(QStringLiteral("In progress"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(kTickInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kTicks;
        update();
    });
}

QSize Spinner::sizeHint() const {
    return {m_diameter, m_diameter};
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // With the origin at the centre, each rotation below swings the same upright line to the next
    // tick's place.
    painter.translate(width() / 2.0, height() / 2.0);
    QColor color = palette().color(QPalette::WindowText);
    QPen pen(color, std::max<qreal>(1.5, side / 9), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kTicks; ++i) {
        // The tick at the current step is the darkest; the ones behind it fade out.
        const int age = (m_step - i + kTicks) % kTicks;
        // Alpha falls by a tenth per step of age. At step 1, tick 3 has age (1 - 3 + 8) % 8 = 6
        // and alpha 0.4; adding kTicks keeps the remainder from going negative.
        color.setAlphaF(1.0 - age * 0.8 / kTicks);
        pen.setColor(color);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -side * 0.24), QPointF(0, -side * 0.44));
        painter.rotate(360.0 / kTicks);
    }
}

} // namespace kindrel
