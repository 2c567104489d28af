#pragma once

#include "ui/kit/ThemeNames.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace kindrel {

// WCAG's level for ordinary text.
inline constexpr double kMinimumTextContrast = 4.5;

QFont themeFont(TextStyle style, const QFont& base = QApplication::font());
// The font of a size given in the points of a desktop whose body text is 13 points (the window
// layouts are written in them), scaled to the application font, with the given weight.
QFont themeFont(double designPoints, QFont::Weight weight,
                const QFont& base = QApplication::font());
// The same, in the system's monospaced family.
QFont monospacedThemeFont(double designPoints, QFont::Weight weight,
                          const QFont& base = QApplication::font());

// The side of a symbol that sits on a caption line: the caption font's line height.
int captionIconSize();

QColor themeColor(ThemeColor color, const QPalette& palette = QApplication::palette());

// Gives a label (or any widget that draws its text in the window-text role) the style's font
// and the colour. Views call it from their render, so a changed palette is picked up.
void applyTextStyle(QWidget* widget, TextStyle style, ThemeColor color = ThemeColor::primary);

// The contrast ratio of two colours (1 to 21), alpha composited over `background`.
double contrastRatio(const QColor& foreground, const QColor& background);

} // namespace kindrel
