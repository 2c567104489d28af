#include "ui/kit/ContentHeight.h"

#include <QLayout>
#include <QWidget>

#include <ranges>

namespace kindrel {

int contentHeightForWidth(QWidget* widget, int width) {
    // Children come in tree order, each widget before its descendants; reversed, every widget
    // comes after the widgets inside it.
    const QList<QWidget*> descendants = widget->findChildren<QWidget*>();
    for (QWidget* child : std::views::reverse(descendants)) {
        if (QLayout* layout = child->layout())
            layout->activate();
    }
    QLayout* layout = widget->layout();
    if (!layout)
        return widget->sizeHint().height();
    layout->activate();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                       : layout->totalSizeHint().height();
}

} // namespace kindrel
