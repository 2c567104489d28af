/*
 * Collects texts in one pass per widget type, then sorts them so that the order of the passes and
 * of the widget tree does not show.
 */
#include "support/VisibleTexts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTabBar>

namespace kindrel::test {

QStringList visibleTexts(const QWidget* window) {
    QStringList texts;
    // Visibility is judged relative to the window, so the window itself need not be on screen.
    const auto shows = [window](const QWidget* widget) { return widget->isVisibleTo(window); };
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (shows(label) && !label->text().isEmpty())
            texts << label->text();
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (shows(button) && !button->text().isEmpty())
            texts << button->text();
    for (const QTabBar* tabs : window->findChildren<QTabBar*>())
        if (shows(tabs))
            for (int index = 0; index < tabs->count(); ++index)
                texts << tabs->tabText(index);
    texts.sort();
    return texts;
}

} // namespace kindrel::test
