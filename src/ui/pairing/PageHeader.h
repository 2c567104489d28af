#pragma once

#include "ui/kit/Theme.h"

#include <QWidget>

class QLabel;

namespace kindrel {

// The top of a pairing page, centred: a large symbol, the page's title in the second-level
// title style, semibold, and an optional caption in the secondary colour that wraps.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    PageHeader(QString symbol, ThemeColor symbolColor, const QString& title, int spacing,
               QWidget* parent = nullptr);

    // Styles taken afresh from the theme; an empty caption is not shown.
    void render(const QString& caption = {});

private:
    QString m_symbol;
    ThemeColor m_symbolColor;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_caption;
};

} // namespace kindrel
