/*
 * Forwards drawing and size queries to a wrapped QIcon and adds a theme name, which iconName()
 * reports in place of whatever the artwork would say.
 */
#include "ui/NamedIconEngine.h"

namespace kindrel {

NamedIconEngine::NamedIconEngine(QIcon artwork, QString themeName)
    : m_artwork(std::move(artwork))
    , m_themeName(std::move(themeName)) {}

void NamedIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                            QIcon::State state) {
    m_artwork.paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize NamedIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return m_artwork.actualSize(size, mode, state);
}

QPixmap NamedIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return m_artwork.pixmap(size, mode, state);
}

QList<QSize> NamedIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
    return m_artwork.availableSizes(mode, state);
}

QString NamedIconEngine::iconName() {
    return m_themeName;
}

QIconEngine* NamedIconEngine::clone() const {
    // QIcon clones its engine when a shared icon is about to be modified, so the copy must carry
    // both the artwork and the name. Copying the artwork is cheap because QIcon is implicitly
    // shared.
    return new NamedIconEngine(m_artwork, m_themeName);
}

} // namespace kindrel
