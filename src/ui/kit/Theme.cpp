/*
 * Turns the named styles and colours into fonts and colours that fit the running desktop. Font
 * sizes go through scaled(), which keeps their ratio to the body text. The named colours start
 * from the palette or a fixed hue and pass through legibleOn(), which measures with
 * contrastRatio() and adjusts them against the window colour. No result is kept, so a call sees
 * the palette and font of that moment.
 */
#include "ui/kit/Theme.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kindrel {

namespace {

// The body size of the desktop the window layouts are written for.
constexpr double kDesignBodyPoints = 13.0;
// Secondary text: the primary colour at this opacity.
constexpr double kSecondaryOpacity = 0.6;

struct StyleMetrics {
    double designPoints;
    QFont::Weight weight;
};

StyleMetrics metrics(TextStyle style) {
    switch (style) {
    case TextStyle::title:
        return {22, QFont::Normal};
    case TextStyle::title2:
        return {17, QFont::Normal};
    case TextStyle::headline:
        return {13, QFont::DemiBold};
    case TextStyle::subheadline:
        return {11.5, QFont::Normal};
    case TextStyle::body:
        return {13, QFont::Normal};
    case TextStyle::caption:
        return {11, QFont::Normal};
    case TextStyle::caption2:
        return {10.5, QFont::Normal};
    }
    return {kDesignBodyPoints, QFont::Normal};
}

// The size is the base's times designPoints / 13: on a 10-point base a title of 22 becomes 10 * 22
// / 13, about 16.9 points. A base set in pixels reports a point size of -1, so 10 is taken
// instead.
QFont scaled(QFont font, double designPoints, QFont::Weight weight, const QFont& base) {
    const double basePoints = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    font.setPointSizeF(basePoints * designPoints / kDesignBodyPoints);
    font.setWeight(weight);
    return font;
}

// Undoes the sRGB curve, linear near black and a power above, so that luminance() can weigh linear
// light.
double channel(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color) {
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

QColor over(const QColor& foreground, const QColor& background) {
    const double a = foreground.alphaF();
    return QColor::fromRgbF(foreground.redF() * a + background.redF() * (1 - a),
                            foreground.greenF() * a + background.greenF() * (1 - a),
                            foreground.blueF() * a + background.blueF() * (1 - a));
}

// Darkens (on a light background) or lightens (on a dark one) the colour in small steps of
// HSL lightness until its text is legible there, keeping the hue; a translucent colour already
// at black or white becomes more opaque instead.
QColor legibleOn(QColor color, const QColor& background) {
    const double step = background.lightnessF() < 0.5 ? 0.02 : -0.02;
    // Black text at opacity 0.6 on white blends to a 0.4 grey with a ratio of about 5.7 and passes
    // unchanged. The cap of 100 steps bounds the loop.
    for (int i = 0; i < 100 && contrastRatio(color, background) < kMinimumTextContrast; ++i) {
        const double lightness = std::clamp(color.lightnessF() + step, 0.0, 1.0);
        // At 0 or 1 the clamp leaves the lightness where it was, which is the sign to raise the
        // opacity instead, by 0.05 a step up to 1. A grey has the hue -1, which is passed on as 0.
        if (std::abs(lightness - color.lightnessF()) < 1e-4)
            color.setAlphaF(std::min(1.0, color.alphaF() + 0.05));
        else
            color = QColor::fromHslF(std::max(0.0f, color.hslHueF()), color.hslSaturationF(),
                                     lightness, color.alphaF());
    }
    return color;
}

} // namespace

QFont themeFont(TextStyle style, const QFont& base) {
    const StyleMetrics m = metrics(style);
    return scaled(base, m.designPoints, m.weight, base);
}

QFont themeFont(double designPoints, QFont::Weight weight, const QFont& base) {
    return scaled(base, designPoints, weight, base);
}

int captionIconSize() {
    return QFontMetrics(themeFont(TextStyle::caption)).height();
}

QFont monospacedThemeFont(double designPoints, QFont::Weight weight, const QFont& base) {
    // The family is the system's fixed font, but the size still follows `base`, in proportion to
    // the other text.
    return scaled(QFontDatabase::systemFont(QFontDatabase::FixedFont), designPoints, weight, base);
}

QColor themeColor(ThemeColor color, const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const bool dark = window.lightnessF() < 0.5;
    const QColor text = palette.color(QPalette::WindowText);
    switch (color) {
    case ThemeColor::primary:
        return legibleOn(text, window);
    case ThemeColor::secondary: {
        QColor secondary = text;
        secondary.setAlphaF(kSecondaryOpacity);
        return legibleOn(secondary, window);
    }
    case ThemeColor::accent:
        return legibleOn(palette.color(QPalette::Highlight), window);
    // The system hues, in the variant meant for the window's darkness.
    case ThemeColor::green:
        return legibleOn(dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x24, 0x8a, 0x3d), window);
    case ThemeColor::red:
        return legibleOn(dark ? QColor(0xff, 0x69, 0x61) : QColor(0xd7, 0x00, 0x15), window);
    case ThemeColor::orange:
        return legibleOn(dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xc9, 0x34, 0x00), window);
    case ThemeColor::blue:
        return legibleOn(dark ? QColor(0x40, 0x9c, 0xff) : QColor(0x00, 0x40, 0xdd), window);
    }
    return text;
}

void applyTextStyle(QWidget* widget, TextStyle style, ThemeColor color) {
    // Replaces the whole font, so a caller that wants another weight or size sets it afterwards.
    widget->setFont(themeFont(style));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, themeColor(color));
    palette.setColor(QPalette::Text, themeColor(color));
    widget->setPalette(palette);
}

double contrastRatio(const QColor& foreground, const QColor& background) {
    // The foreground is blended first, since its opacity changes the contrast. Opaque white on
    // black gives 1.05 / 0.05 = 21, and equal colours give 1.
    const double a = luminance(over(foreground, background));
    const double b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace kindrel
