#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kindrel {

// Where a popup window of the given size goes when opened from the tray: centred
// horizontally under the anchor (the icon or the cursor), above it when there is no room
// below, and always clamped inside the screen's available area.
QPoint popupPosition(QPoint anchor, QSize windowSize, QRect availableArea);

// Where a window of the given size goes to be centred in the screen's available area; a window
// larger than the area keeps its top-left corner on screen.
QPoint centredPosition(QSize windowSize, QRect availableArea);

} // namespace kindrel
