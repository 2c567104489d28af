#pragma once

#include <QStringList>

class QWidget;

namespace kindrel::test {

// What a person reads in a window: the text of every label and button that shows (nothing
// hidden, nor on a tab in the background; nothing empty, no icon-only label) and the titles of
// its tabs, sorted, so a test states the whole of it as a list.
QStringList visibleTexts(const QWidget* window);

} // namespace kindrel::test
