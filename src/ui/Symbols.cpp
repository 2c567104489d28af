/*
 * Turns symbol names into tinted pixmaps by way of one constant table, which maps a name to an SVG
 * in the application's resources. symbolPixmap() looks up the path, has renderSvg() draw the
 * artwork and then recolours it, while the app logo takes the same renderer but keeps its own
 * colours. An unknown name, an unreadable SVG or a size of zero or less ends in a null pixmap, not
 * an error.
 */
#include "ui/Symbols.h"

#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <cmath>

namespace kindrel {

namespace {

struct Symbol {
    const char* name;
    const char* file; // in resources/icons/symbols
};

// One table: the symbol name and the icon drawn for it.
constexpr std::array<Symbol, 10> kSymbols{{
    {"link.badge.plus", "link-plus"},
    {"person.crop.circle.badge.checkmark", "account-check"},
    {"checkmark.circle.fill", "check-circle"},
    {"info.circle.fill", "information"},
    {"info.circle", "information-outline"},
    {"exclamationmark.triangle.fill", "alert"},
    {"arrow.down.circle.fill", "arrow-down-circle"},
    {"globe.americas", "earth"},
    {"gearshape", "cog-outline"},
    {"stethoscope", "stethoscope"},
}};

const QString kAppLogoPath = QStringLiteral(":/AppLogoColor.svg");

// Renders the SVG centred in a square of `size` logical pixels, keeping its aspect ratio.
QPixmap renderSvg(const QString& path, int size, qreal devicePixelRatio) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || size <= 0)
        return {};
    // Rounded up so that a fractional scale never loses a pixel: size 15 at ratio 1.5 gives 22.5,
    // hence 23.
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QSizeF fitted = renderer.defaultSize();
    fitted.scale(pixels, pixels, Qt::KeepAspectRatio);
    // Half of the leftover space goes on each side: 24x12 artwork in 48 pixels scales to 48x24 and
    // starts at y = 12.
    const QRectF target((pixels - fitted.width()) / 2, (pixels - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    painter.end();
    // Set only after painting, because the target above is in device pixels; a ratio set earlier
    // would make the painter scale it again.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace

QStringList symbolNames() {
    QStringList names;
    for (const Symbol& symbol : kSymbols)
        names.append(QString::fromLatin1(symbol.name));
    return names;
}

QString symbolResourcePath(const QString& name) {
    for (const Symbol& symbol : kSymbols) {
        if (name == QLatin1String(symbol.name))
            return QStringLiteral(":/icons/symbols/%1.svg").arg(QLatin1String(symbol.file));
    }
    return {};
}

QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    const QString path = symbolResourcePath(name);
    if (path.isEmpty())
        return {};
    QPixmap pixmap = renderSvg(path, size, devicePixelRatio);
    // A painter cannot draw on a null pixmap, so the failure is passed on before one is opened.
    if (pixmap.isNull())
        return pixmap;
    // The artwork is one colour: keep its coverage (alpha), take the colour.
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The pixmap already carries its ratio, so the painter works in logical units and the fill
    // must use the logical size.
    painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), color);
    return pixmap;
}

void setSymbol(QLabel* label, const QString& name, const QColor& color, int size) {
    label->setPixmap(symbolPixmap(name, color, size, label->devicePixelRatioF()));
}

QPixmap appLogoPixmap(int size, qreal devicePixelRatio) {
    return renderSvg(kAppLogoPath, size, devicePixelRatio);
}

} // namespace kindrel
