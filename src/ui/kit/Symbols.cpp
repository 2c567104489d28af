#include "ui/kit/Symbols.h"

#include "ui/kit/BuiltArtwork.h"

#include <QLabel>

#include <array>
#include <cmath>

namespace kindrel {

namespace {

struct Symbol {
    const char* name;
    const char* file;   // in resources/icons/symbols
    const char* spoken; // what a screen reader says for the image
};

// One table: the symbol name, the icon drawn for it and its spoken name.
constexpr std::array<Symbol, 10> kSymbols{{
    {"link.badge.plus", "link-plus", "Link"},
    {"person.crop.circle.badge.checkmark", "account-check", "Member"},
    {"checkmark.circle.fill", "check-circle", "Success"},
    {"info.circle.fill", "information", "Information"},
    {"info.circle", "information-outline", "Information"},
    {"exclamationmark.triangle.fill", "alert", "Warning"},
    {"arrow.down.circle.fill", "arrow-down-circle", "Update"},
    {"globe.americas", "earth", "Time zone"},
    {"gearshape", "cog-outline", "Settings"},
    {"stethoscope", "stethoscope", "Diagnostics"},
}};

const Symbol* findSymbol(const QString& name) {
    for (const Symbol& symbol : kSymbols)
        if (name == QLatin1String(symbol.name))
            return &symbol;
    return nullptr;
}

QString resourcePath(const Symbol& symbol) {
    return QStringLiteral(":/icons/symbols/%1.svg").arg(QLatin1String(symbol.file));
}

const QString kAppLogoName = QStringLiteral("AppLogoColor");

// The image as a pixmap shown at the device pixel ratio.
QPixmap pixmapAtRatio(const QImage& image, qreal devicePixelRatio) {
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QSize pixelSquare(int size, qreal devicePixelRatio) {
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    return {pixels, pixels};
}

} // namespace

QStringList symbolNames() {
    QStringList names;
    for (const Symbol& symbol : kSymbols)
        names.append(QString::fromLatin1(symbol.name));
    return names;
}

QString symbolResourcePath(const QString& name) {
    const Symbol* symbol = findSymbol(name);
    return symbol ? resourcePath(*symbol) : QString();
}

QString symbolSpokenName(const QString& name) {
    const Symbol* symbol = findSymbol(name);
    return symbol ? QString::fromLatin1(symbol->spoken) : QString();
}

// The symbols the menu shows are compiled in at the usual caption sizes (ui/kit/BuiltArtwork.h):
// the first click on the tray icon shows them without loading the SVG renderer. The artwork is
// one colour: its coverage, compiled in or drawn, is shown in the colour asked for.
QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    const Symbol* symbol = findSymbol(name);
    if (!symbol || size <= 0)
        return {};
    const QSize pixels = pixelSquare(size, devicePixelRatio);
    std::optional<QImage> coverage = builtArtworkCoverage(QLatin1String(symbol->file), pixels);
    if (!coverage)
        coverage = drawArtworkCoverage(resourcePath(*symbol), pixels);
    return pixmapAtRatio(tintCoverage(*coverage, color), devicePixelRatio);
}

void setSymbol(QLabel* label, const QString& name, const QColor& color, int size) {
    label->setPixmap(symbolPixmap(name, color, size, label->devicePixelRatioF()));
    // Renamed only when the symbol changes: every new name is announced to screen readers.
    const QString spoken = symbolSpokenName(name);
    if (label->accessibleName() != spoken)
        label->setAccessibleName(spoken);
}

// The logo at the menu's size is compiled in (ui/kit/BuiltArtwork.h): the first click on the
// tray icon shows it without loading the SVG renderer.
QPixmap appLogoPixmap(int size, qreal devicePixelRatio) {
    if (size <= 0)
        return {};
    const QSize pixels = pixelSquare(size, devicePixelRatio);
    std::optional<QImage> image = builtArtworkImage(kAppLogoName, pixels);
    if (!image)
        image = drawArtworkImage(QStringLiteral(":/%1.svg").arg(kAppLogoName), pixels);
    return pixmapAtRatio(*image, devicePixelRatio);
}

} // namespace kindrel
