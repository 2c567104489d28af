#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QLabel;

namespace kindrel {

// The system-symbol names the windows use ("checkmark.circle.fill", ...), each drawn from a
// monochrome SVG icon compiled into the resources (resources/icons/symbols, see the README
// there). Icons are tinted with a theme colour when drawn.
QStringList symbolNames();
// The resource path of a symbol's artwork; empty for an unknown name.
QString symbolResourcePath(const QString& name);
// What a screen reader says for the symbol ("Warning" for "exclamationmark.triangle.fill");
// empty for an unknown name.
QString symbolSpokenName(const QString& name);

// The symbol in a square of `size` logical pixels, tinted, rendered at the device pixel ratio
// so it stays crisp on HiDPI screens. Null for an unknown name.
QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio);
// Shows the symbol in the label at the label's device pixel ratio, named by its spoken name.
void setSymbol(QLabel* label, const QString& name, const QColor& color, int size);

// The product's logo ("AppLogoColor", in its own colours), scaled to fit a square of `size`
// logical pixels.
QPixmap appLogoPixmap(int size, qreal devicePixelRatio);

} // namespace kindrel
