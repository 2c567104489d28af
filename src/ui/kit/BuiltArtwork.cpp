/*
 * Draws SVG artwork to images and reads back drawings compiled in as bare pixels. The bytes carry
 * no header, so size and format come from the file name and the caller, and the byte count is the
 * one check on them. One-colour artwork is kept as coverage, which tintCoverage turns into a
 * coloured image.
 */
#include "ui/kit/BuiltArtwork.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

namespace kindrel {

QString builtArtworkFileName(const QString& artworkName, QSize pixels, const QString& kind) {
    return QStringLiteral("%1-%2x%3.%4")
        .arg(artworkName)
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(kind);
}

QByteArray builtArtworkBytes(const QString& fileName) {
    QFile file(QStringLiteral(":/built/") + fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray rawPixels(const QImage& image) {
    // QImage pads rows to four bytes: an Alpha8 image 10 pixels wide has 12-byte scan lines, of
    // which 10 are kept.
    const qsizetype rowBytes = qsizetype(image.width()) * image.depth() / 8;
    QByteArray bytes;
    bytes.reserve(rowBytes * image.height());
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    return bytes;
}

std::optional<QImage> imageFromRawPixels(QByteArrayView bytes, QSize pixels,
                                         QImage::Format format) {
    if (pixels.isEmpty())
        return std::nullopt;
    QImage image(pixels, format);
    const qsizetype rowBytes = qsizetype(pixels.width()) * image.depth() / 8;
    // An absent file arrives here as empty bytes and fails the count, so callers get nullopt and
    // not a blank image.
    if (image.isNull() || bytes.size() != rowBytes * pixels.height())
        return std::nullopt;
    const char* next = bytes.data();
    for (int y = 0; y < image.height(); ++y, next += rowBytes)
        std::copy_n(next, rowBytes, reinterpret_cast<char*>(image.scanLine(y)));
    return image;
}

QImage drawArtworkImage(const QString& artworkPath, QSize pixels) {
    QSvgRenderer renderer(artworkPath);
    if (!renderer.isValid() || pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and the artwork may leave parts of it unpainted.
    image.fill(Qt::transparent);
    QSizeF fitted = renderer.defaultSize();
    // Artwork of 100x50 in 72x72 becomes 72x36, and the target below starts 18 pixels down.
    fitted.scale(pixels, Qt::KeepAspectRatio);
    const QRectF target((pixels.width() - fitted.width()) / 2,
                        (pixels.height() - fitted.height()) / 2, fitted.width(), fitted.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    return image;
}

std::optional<QImage> builtArtworkImage(const QString& artworkName, QSize pixels) {
    return imageFromRawPixels(
        builtArtworkBytes(builtArtworkFileName(artworkName, pixels, kColourArtwork)), pixels,
        QImage::Format_ARGB32_Premultiplied);
}

QImage drawArtworkCoverage(const QString& artworkPath, QSize pixels) {
    // Only the alpha channel survives the conversion, so the artwork's own colours don't matter.
    return drawArtworkImage(artworkPath, pixels).convertToFormat(QImage::Format_Alpha8);
}

std::optional<QImage> builtArtworkCoverage(const QString& artworkName, QSize pixels) {
    return imageFromRawPixels(
        builtArtworkBytes(builtArtworkFileName(artworkName, pixels, kCoverageArtwork)), pixels,
        QImage::Format_Alpha8);
}

QRgb timesCoverage(QRgb premultiplied, int coverage) {
    // Adding 127 rounds to the nearest value: 201 at coverage 128 gives 101, where plain division
    // gives 100. Alpha is scaled with the colours, which keeps the result premultiplied.
    const auto channel = [coverage](int value) { return (value * coverage + 127) / 255; };
    return qRgba(channel(qRed(premultiplied)), channel(qGreen(premultiplied)),
                 channel(qBlue(premultiplied)), channel(qAlpha(premultiplied)));
}

QImage tintCoverage(const QImage& coverage, const QColor& colour) {
    const QRgb premultiplied = qPremultiply(colour.rgba());
    QImage image(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        // Read as one byte per pixel, so the coverage must be Format_Alpha8.
        const uchar* covered = coverage.constScanLine(y);
        auto* pixel = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            pixel[x] = timesCoverage(premultiplied, covered[x]);
    }
    return image;
}

} // namespace kindrel
