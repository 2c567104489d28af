#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace kindrel {

// A tray glyph at one size as two 8-bit coverage masks: the glyph itself, and the ring drawn
// around it so that it reads on any panel. The masks of the usual tray sizes are drawn when the
// app is built and compiled in (ui/kit/BuiltArtwork.h), so that the idle app shows its icon
// without parsing SVG or starting a painter; other sizes are drawn when asked for.
struct GlyphMasks {
    QImage glyph;   // Format_Alpha8
    QImage outline; // Format_Alpha8, the ring's coverage, drawn under the glyph

    // The masks as a file: the glyph's bytes, then the outline's, row by row.
    QByteArray encode() const;
    static std::optional<GlyphMasks> decode(const QByteArray& bytes, QSize pixels);
};

// Draws the masks from an SVG whose opaque parts are the glyph: the glyph inset by the ring's
// width and centred in `pixels`, so that the ring stays inside.
GlyphMasks drawGlyphMasks(const QString& artworkPath, QSize pixels);

// The compiled-in masks of that artwork (its file name without ".svg") at that size, if any.
std::optional<GlyphMasks> builtGlyphMasks(const QString& artworkName, QSize pixels);

// The glyph in `fill` over its ring in `outline`, premultiplied; an invalid `outline` leaves
// the ring out.
QImage colourGlyph(const GlyphMasks& masks, QColor fill, QColor outline);

} // namespace kindrel
