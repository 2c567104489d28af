#include "ui/OutlinedGlyphEngine.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kindrel {

namespace {

// The outline's width against the icon's side: about a pixel and a half at the usual 22.
constexpr qreal kOutlineFraction = 1.0 / 16.0;
// Copies of the glyph around a circle make the outline: enough that no gap shows.
constexpr int kOutlineSteps = 16;

// The artwork's shape in one colour, drawn into target on a transparent image of that size.
QImage shape(QSvgRenderer& artwork, const QSize& size, const QRectF& target, const QColor& color) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    artwork.render(&painter, target);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

OutlinedGlyphEngine::OutlinedGlyphEngine(QString artworkPath, QColor fill, QColor outline)
    : m_artworkPath(std::move(artworkPath))
    , m_fill(fill)
    , m_outline(outline) {}

void OutlinedGlyphEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                                QIcon::State state) {
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, pixmap(rect.size() * scale, mode, state));
}

QPixmap OutlinedGlyphEngine::pixmap(const QSize& pixels, QIcon::Mode, QIcon::State) {
    if (pixels.isEmpty())
        return {};
    QSvgRenderer artwork(m_artworkPath);
    const qreal side = std::min(pixels.width(), pixels.height());
    const qreal width = m_outline.isValid() ? std::max(1.0, side * kOutlineFraction) : 0.0;
    // A square inset by the outline's width, centred, so that the outline stays inside.
    const qreal glyphSide = side - 2 * width;
    const QRectF target((pixels.width() - glyphSide) / 2, (pixels.height() - glyphSide) / 2,
                        glyphSide, glyphSide);

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (width > 0) {
        const QImage outline = shape(artwork, pixels, target, m_outline);
        for (int step = 0; step < kOutlineSteps; ++step) {
            const qreal angle = 2 * std::numbers::pi * step / kOutlineSteps;
            painter.drawImage(QPointF(width * std::cos(angle), width * std::sin(angle)), outline);
        }
    }
    painter.drawImage(QPointF(0, 0), shape(artwork, pixels, target, m_fill));
    painter.end();

    return QPixmap::fromImage(std::move(image));
}

QIconEngine* OutlinedGlyphEngine::clone() const {
    return new OutlinedGlyphEngine(m_artworkPath, m_fill, m_outline);
}

QString OutlinedGlyphEngine::key() const {
    return QStringLiteral("kindrel-outlined-glyph");
}

} // namespace kindrel
