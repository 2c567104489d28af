#pragma once

class QWidget;

namespace kindrel {

// The height the widget's layout needs at that width, with every size hint current.
//
// A layout caches its children's size hints until it is activated again, and Qt activates a
// widget's layout from a posted event, one nesting level at a time and only while the widget
// is visible. Right after a row was shown, hidden or given a longer text, the outer layouts
// still measure the old content. This activates the layouts of the widget and of all its
// descendants now, deepest first, so each measures children that are already up to date.
int contentHeightForWidth(QWidget* widget, int width);

} // namespace kindrel
