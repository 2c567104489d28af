#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>

namespace kindrel::test {

// WCAG 2 contrast between two opaque colours: 1 (the same) to 21 (black on white).
double contrastRatio(QRgb a, QRgb b);

// How well a tray glyph stands out from its panel in a screenshot.
struct GlyphContrast {
    // The panel's colour: the most common one in the sample of bare panel.
    QRgb background = 0;
    // The contrast against the background that the most contrasting tenth of the icon's area
    // reaches: a glyph that blends into the panel scores about 1 however fine its edges.
    double contrast = 1;

    QString describe() const;
};

GlyphContrast measureGlyphContrast(const QImage& screenshot, const QRect& icon,
                                   const QRect& bareSample);

// The bounding box of the pixels within the area that differ from the colour: where an icon
// lies on a panel of that colour. Empty when there is none.
QRect differingArea(const QImage& screenshot, const QRect& area, QRgb background);

} // namespace kindrel::test
