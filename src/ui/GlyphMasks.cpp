/*
 * Turns SVG artwork into two coverage masks, stores and restores them as raw bytes, and tints them
 * into a finished image. drawGlyphMasks() does the SVG work, builtGlyphMasks() obtains a stored
 * result through decode() instead, and colourGlyph() accepts either. Colour enters only in that
 * last step, so one pair of masks serves any combination of colours.
 */
#include "ui/GlyphMasks.h"

#include "ui/kit/BuiltArtwork.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kindrel {

namespace {

// The ring's width against the icon's side: about a pixel and a half at the usual 22.
constexpr qreal kOutlineFraction = 1.0 / 16.0;
// Copies of the glyph around a circle make the ring: enough that no gap shows.
constexpr int kOutlineSteps = 16;

// The artwork's coverage, drawn into target on an empty image of that size.
QImage coverage(QSvgRenderer& artwork, QSize size, const QRectF& target) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised memory; without the fill, leftover bytes would count as
    // coverage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    artwork.render(&painter, target);
    painter.end();
    return image;
}

} // namespace

QByteArray GlyphMasks::encode() const {
    return rawPixels(glyph) + rawPixels(outline);
}

std::optional<GlyphMasks> GlyphMasks::decode(const QByteArray& bytes, QSize pixels) {
    const QByteArrayView all(bytes);
    // Both masks have the same size and format, so the glyph ends at the middle. An odd length
    // puts the extra byte in the second half: 969 bytes split into 484 and 485.
    const qsizetype half = all.size() / 2;
    auto glyph = imageFromRawPixels(all.first(half), pixels, QImage::Format_Alpha8);
    auto outline = imageFromRawPixels(all.sliced(half), pixels, QImage::Format_Alpha8);
    if (!glyph || !outline)
        return std::nullopt;
    return GlyphMasks{*std::move(glyph), *std::move(outline)};
}

GlyphMasks drawGlyphMasks(const QString& artworkPath, QSize pixels) {
    QSvgRenderer artwork(artworkPath);
    const qreal side = std::min(pixels.width(), pixels.height());
    // At 22 by 22 the ring is 22 / 16 = 1.375 wide and the glyph 19.25, placed from 1.375 to
    // 20.625. At 8 by 8 the computed 0.5 is raised to 1, leaving a glyph of 6.
    const qreal width = std::max(1.0, side * kOutlineFraction);
    const qreal glyphSide = side - 2 * width;
    const QRectF target((pixels.width() - glyphSide) / 2, (pixels.height() - glyphSide) / 2,
                        glyphSide, glyphSide);
    const QImage glyph = coverage(artwork, pixels, target);

    QImage ring(pixels, QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    QPainter painter(&ring);
    // Most of the offsets below are not whole pixels, so the copies need interpolation.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int step = 0; step < kOutlineSteps; ++step) {
        // The copies lie 22.5 degrees apart: step 4 shifts by (0, width), step 8 by (-width, 0).
        // They can also cover the area beneath the glyph, which colourGlyph() later hides under
        // the glyph itself.
        const qreal angle = 2 * std::numbers::pi * step / kOutlineSteps;
        painter.drawImage(QPointF(width * std::cos(angle), width * std::sin(angle)), glyph);
    }
    painter.end();
    return {glyph.convertToFormat(QImage::Format_Alpha8),
            ring.convertToFormat(QImage::Format_Alpha8)};
}

std::optional<GlyphMasks> builtGlyphMasks(const QString& artworkName, QSize pixels) {
    return GlyphMasks::decode(
        builtArtworkBytes(builtArtworkFileName(artworkName, pixels, kGlyphMaskArtwork)), pixels);
}

QImage colourGlyph(const GlyphMasks& masks, QColor fill, QColor outline) {
    // The image format expects premultiplied channels: half-transparent red 0x80FF0000 becomes
    // 0x80800000. A ring colour of 0 is fully transparent, so the loop needs no separate case for
    // a missing outline.
    const QRgb glyphColour = qPremultiply(fill.rgba());
    const QRgb ringColour = outline.isValid() ? qPremultiply(outline.rgba()) : 0;
    QImage image(masks.glyph.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* glyph = masks.glyph.constScanLine(y);
        const uchar* ring = masks.outline.constScanLine(y);
        auto* pixel = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The glyph over the ring, as a painter draws one image over another.
            const QRgb under = timesCoverage(ringColour, ring[x]);
            // At glyph coverage 64 the glyph weighs 64 and the ring 191 out of 255. The weights
            // always total 255, which keeps each channel of this plain integer sum within its own
            // byte.
            pixel[x] = timesCoverage(glyphColour, glyph[x]) + timesCoverage(under, 255 - glyph[x]);
        }
    }
    return image;
}

} // namespace kindrel
