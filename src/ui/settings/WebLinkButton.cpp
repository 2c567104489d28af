/*
 * Shows a web link as plain text whose enabled state, tooltip and accessible description come from
 * the link's parsed target.
 */
#include "ui/settings/WebLinkButton.h"

#include "ui/kit/Buttons.h"
#include "ui/settings/WebLinks.h"

namespace kindrel {

WebLinkButton::WebLinkButton(WebLink link, const QString& text, TextStyle style, QWidget* parent)
    : PlainButton(text, parent)
    , m_style(style) {
    setAccessibleName(text);
    // Drawn as text, so it lines up with the labels around it.
    setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; }"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const auto target = webLinkTarget(link);
    // Decided once, at construction; render() sets only the font and the colour.
    setEnabled(target.has_value());
    if (target) {
        setToolTip(target->toString());
        setAccessibleDescription(target->toString());
    }
    // Captures the link value, not the URL, so a click looks the target up again in the cache.
    connect(this, &QPushButton::clicked, this, [link] { openWebLink(link); });
}

void WebLinkButton::render() {
    setFont(themeFont(m_style));
    setButtonTextColor(this, ThemeColor::accent);
}

} // namespace kindrel
