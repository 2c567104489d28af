#include "ui/settings/VersionLabel.h"

#include "foundation/TimeScale.h"
#include "ui/display/VersionText.h"
#include "ui/kit/RenderScheduler.h"
#include "ui/kit/Theme.h"
#include "ui/settings/BetaChannelUnlock.h"

#include <QMouseEvent>
#include <QShortcut>

namespace kindrel {

VersionLabel::VersionLabel(QWidget* parent)
    : QLabel(appVersionText(), parent) {
    setObjectName(QStringLiteral("versionLabel"));
    setAccessibleName(QStringLiteral("Version %1. Hold Alt and click, or press Ctrl+Shift+Alt+B, "
                                     "to toggle beta channel access.")
                          .arg(text()));
    m_highlight.setSingleShot(true);
    m_highlight.setTimerType(Qt::PreciseTimer);
    // Render again when the highlight ends, so the accent colour does not stay until
    // something else changes.
    connect(&m_highlight, &QTimer::timeout, this, [this] { markWindowDirty(this); });
    m_colorChange.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_colorChange, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& color) { setTextColor(color.value<QColor>()); });
    // Owned by the label, the shortcut works anywhere in the window but only while the label
    // shows (Qt ignores the shortcuts of hidden widgets), so the highlight it answers with is
    // always seen.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_B), this);
    shortcut->setObjectName(QStringLiteral("betaChannelUnlockShortcut"));
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &VersionLabel::toggleBetaChannelUnlock);
}

QColor VersionLabel::textColor() const {
    return palette().color(QPalette::WindowText);
}

void VersionLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    const bool isClick =
        event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (isClick && event->modifiers().testFlag(Qt::AltModifier))
        toggleBetaChannelUnlock();
}

void VersionLabel::toggleBetaChannelUnlock() {
    BetaChannelUnlock::shared().toggle();
    m_highlight.start(scaled(kHighlightDuration));
    renderWindowNow(this);
}

void VersionLabel::render() {
    const bool wasHighlighted = m_shownHighlighted;
    m_shownHighlighted = isHighlighted();
    setFont(themeFont(TextStyle::body));
    const QColor target =
        themeColor(m_shownHighlighted ? ThemeColor::accent : ThemeColor::secondary);
    // The window renders on every change it observes: an ease already on its way to the colour
    // runs on.
    const bool isEasingToTarget = m_colorChange.state() == QAbstractAnimation::Running &&
                                  m_colorChange.endValue().value<QColor>() == target;
    if (wasHighlighted == m_shownHighlighted && isEasingToTarget)
        return;
    m_colorChange.stop();
    if (wasHighlighted == m_shownHighlighted || !isVisible()) {
        setTextColor(target);
        return;
    }
    m_colorChange.setStartValue(textColor());
    m_colorChange.setEndValue(target);
    m_colorChange.setDuration(static_cast<int>(scaled(kColorChangeDuration).count()));
    m_colorChange.start();
}

void VersionLabel::setTextColor(const QColor& color) {
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
}

} // namespace kindrel
