#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>

namespace kindrel {

// A monochrome glyph drawn in one colour and ringed by an outline in another. Tray hosts that
// show the pixels as given (swaybar, Waybar, XEmbed trays) say nothing about their panel's
// colour: a dark glyph with a light outline (or the reverse) reads on any panel, since every
// background contrasts well with black or with white. The outline is left out when its colour
// is invalid, for panels whose colour is known. The usual sizes come from masks drawn when the
// app was built (GlyphMasks.h).
class OutlinedGlyphEngine : public QIconEngine {
public:
    // artworkPath: an SVG whose opaque parts are the glyph; its own colours are ignored.
    OutlinedGlyphEngine(QString artworkPath, QColor fill, QColor outline);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;

private:
    QString m_artworkPath;
    QColor m_fill;
    QColor m_outline;
};

} // namespace kindrel
