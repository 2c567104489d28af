/*
 * Measures how clearly an icon stands out in a screenshot. measureGlyphContrast() takes the most
 * frequent colour of a bare sample as the background, then reports the contrast that about a tenth
 * of the icon's pixels reach against it. differingArea() instead bounds the pixels that differ
 * from a given background. Both clip their rectangles to the image, so parts outside it contribute
 * nothing.
 */
#include "support/GlyphContrast.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kindrel::test {

namespace {

// The share of the icon's area that must reach the contrast reported.
constexpr double kGlyphShare = 0.1;

double channelLuminance(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(QRgb color) {
    return 0.2126 * channelLuminance(qRed(color)) + 0.7152 * channelLuminance(qGreen(color)) +
           0.0722 * channelLuminance(qBlue(color));
}

} // namespace

// Ordering by luminance makes the arguments interchangeable. Black and white give (1 + 0.05) / (0
// + 0.05) = 21, equal colours give 1.
double contrastRatio(QRgb a, QRgb b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString GlyphContrast::describe() const {
    return QStringLiteral("contrast %1:1 on panel #%2")
        .arg(contrast, 0, 'f', 2)
        .arg(background & 0xffffff, 6, 16, QLatin1Char('0'));
}

GlyphContrast measureGlyphContrast(const QImage& screenshot, const QRect& icon,
                                   const QRect& bareSample) {
    const QImage image = screenshot.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    const QRect sample = bareSample.intersected(image.rect());
    for (int y = sample.top(); y <= sample.bottom(); ++y)
        for (int x = sample.left(); x <= sample.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    GlyphContrast result;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            result.background = it.key();
        }

    std::vector<double> contrasts;
    const QRect area = icon.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            contrasts.push_back(contrastRatio(image.pixel(x, y), result.background));
    // An icon wholly outside the image leaves the contrast at its default; the selection below
    // needs at least one element.
    if (contrasts.empty())
        return result;
    // In descending order, 400 pixels give index 40, so 40 other pixels have at least the reported
    // contrast and a few stray ones cannot decide it. Below 10 pixels the index is 0, the maximum.
    const auto nth = contrasts.begin() + std::ptrdiff_t(double(contrasts.size()) * kGlyphShare);
    std::nth_element(contrasts.begin(), nth, contrasts.end(), std::greater<>());
    result.contrast = *nth;
    return result;
}

QRect differingArea(const QImage& screenshot, const QRect& area, QRgb background) {
    const QImage image = screenshot.convertToFormat(QImage::Format_RGB32);
    // Stays null when no pixel differs. Uniting a null rectangle with another yields the other, so
    // the first hit starts the box.
    QRect found;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if ((image.pixel(x, y) | 0xff000000) != (background | 0xff000000))
                found |= QRect(x, y, 1, 1);
    return found;
}

} // namespace kindrel::test
