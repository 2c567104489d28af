#include "ui/settings/VersionLabel.h"

#include "platform/TimeScale.h"
#include "ui/settings/BetaChannelUnlock.h"
#include "ui/settings/VersionText.h"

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
    connect(&m_highlight, &QTimer::timeout, this, &VersionLabel::render);
    render();
}

void VersionLabel::installShortcutOn(QWidget* window) {
    auto* shortcut =
        new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_B), window);
    shortcut->setObjectName(QStringLiteral("betaChannelUnlockShortcut"));
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &VersionLabel::toggleBetaChannelUnlock);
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
    render();
}

void VersionLabel::render() {
    QPalette colours = palette();
    const QPalette base;
    colours.setColor(QPalette::WindowText, isHighlighted() ? base.color(QPalette::Highlight)
                                                           : base.color(QPalette::PlaceholderText));
    setPalette(colours);
}

} // namespace kindrel
