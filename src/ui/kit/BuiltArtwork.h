#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace kindrel {

// Artwork drawn when the app is built (tools/built-artwork) at the pixel sizes it is shown at,
// and compiled in as raw pixels, so that showing it at those sizes needs no SVG renderer or
// painter, nor their code in memory. Other sizes are drawn from the SVG when asked for.

// The kinds of drawing, each the extension of its files: the artwork in its own colours
// (premultiplied ARGB32), a one-colour artwork's coverage (Format_Alpha8, tinted when shown),
// and the tray glyph's coverage masks (ui/GlyphMasks.h).
inline const QString kColourArtwork = QStringLiteral("argb");
inline const QString kCoverageArtwork = QStringLiteral("alpha");
inline const QString kGlyphMaskArtwork = QStringLiteral("masks");

// The file of an artwork drawn at a size: the artwork's file name without ".svg", the size and
// the kind ("AppLogoColor-72x72.argb"), as the build writes it and the app finds it.
QString builtArtworkFileName(const QString& artworkName, QSize pixels, const QString& kind);
// The compiled-in file's bytes; empty when the build drew none of that name.
QByteArray builtArtworkBytes(const QString& fileName);

// An image's pixels row by row, without the padding at the end of its rows; and the image of
// that size and format made from such bytes, if their count fits.
QByteArray rawPixels(const QImage& image);
std::optional<QImage> imageFromRawPixels(QByteArrayView bytes, QSize pixels, QImage::Format format);

// The artwork in its own colours, scaled to fit `pixels` keeping its aspect ratio and centred;
// null when the artwork cannot be read.
QImage drawArtworkImage(const QString& artworkPath, QSize pixels);
// The compiled-in colour drawing of that artwork (its file name without ".svg") at that size.
std::optional<QImage> builtArtworkImage(const QString& artworkName, QSize pixels);

// The artwork's coverage, drawn as drawArtworkImage draws it; and the compiled-in one.
QImage drawArtworkCoverage(const QString& artworkPath, QSize pixels);
std::optional<QImage> builtArtworkCoverage(const QString& artworkName, QSize pixels);

// A premultiplied colour times a coverage of 0 to 255, rounded.
QRgb timesCoverage(QRgb premultiplied, int coverage);
// The colour where the coverage covers, premultiplied ARGB32.
QImage tintCoverage(const QImage& coverage, const QColor& colour);

} // namespace kindrel
