/*
 * Renders the glyph on demand at the requested pixel size: paint() goes through pixmap(), which
 * prefers compiled-in masks, falls back to drawing them from the SVG, and then colours them. No
 * result is kept, so each call colours again, and icon mode and state have no effect.
 */
#include "ui/OutlinedGlyphEngine.h"

#include "ui/GlyphMasks.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

namespace kindrel {

OutlinedGlyphEngine::OutlinedGlyphEngine(QString artworkPath, QColor fill, QColor outline)
    : m_artworkPath(std::move(artworkPath))
    , m_fill(fill)
    , m_outline(outline) {}

void OutlinedGlyphEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                                QIcon::State state) {
    // With a device pixel ratio of 2, a 22 by 22 rectangle requests 44 by 44 pixels, so the glyph
    // is not enlarged from a smaller image.
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, pixmap(rect.size() * scale, mode, state));
}

QPixmap OutlinedGlyphEngine::pixmap(const QSize& pixels, QIcon::Mode, QIcon::State) {
    if (pixels.isEmpty())
        return {};
    // The masks are looked up by bare name: ":/icons/MenuBarIcon.svg" gives "MenuBarIcon".
    std::optional<GlyphMasks> masks =
        builtGlyphMasks(QFileInfo(m_artworkPath).completeBaseName(), pixels);
    if (!masks)
        masks = drawGlyphMasks(m_artworkPath, pixels);
    return QPixmap::fromImage(colourGlyph(*masks, m_fill, m_outline));
}

QIconEngine* OutlinedGlyphEngine::clone() const {
    return new OutlinedGlyphEngine(m_artworkPath, m_fill, m_outline);
}

QString OutlinedGlyphEngine::key() const {
    return QStringLiteral("kindrel-outlined-glyph");
}

} // namespace kindrel
