#pragma once

#include <QStringList>

class QWidget;

namespace kindrel::test {

// How a shown window lays out its widgets, checked as a user would see it on the screen. Each
// fault names the widget by its objectName (or its class and its parent's name):
// - a visible widget smaller than the minimum its layout promises it (its minimumSizeHint, or
//   its explicit minimum size), or a wrapping text lower than its height for its width;
// - a single-line text wider or higher than its label (unless it is elided with "…");
// - a widget reaching outside its parent, and so outside its window (the content of a scroll
//   area may reach beyond the area);
// - when `heightFollowsContent`, a window taller than its content and margins need.
QStringList layoutFaults(QWidget* window, bool heightFollowsContent);

} // namespace kindrel::test
