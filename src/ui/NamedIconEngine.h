#pragma once

#include <QIcon>
#include <QIconEngine>

namespace kindrel {

// An icon drawn from our own artwork that also carries an icon theme name. A tray host that
// draws icons by name (and tints symbolic ones to suit its panel) looks the name up in the
// installed icon theme; a host that takes pixels gets the artwork.
class NamedIconEngine : public QIconEngine {
public:
    NamedIconEngine(QIcon artwork, QString themeName);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override;
    QIconEngine* clone() const override;

private:
    QIcon m_artwork;
    QString m_themeName;
};

} // namespace kindrel
