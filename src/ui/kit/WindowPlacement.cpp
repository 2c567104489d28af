#include "ui/kit/WindowPlacement.h"

#include <algorithm>

namespace kindrel {

namespace {
constexpr int kGapToAnchor = 4;
}

QPoint popupPosition(QPoint anchor, QSize windowSize, QRect availableArea) {
    int x = anchor.x() - windowSize.width() / 2;
    int y = anchor.y() + kGapToAnchor;
    if (y + windowSize.height() > availableArea.bottom() + 1)
        y = anchor.y() - kGapToAnchor - windowSize.height();

    // Clamp so the whole window is visible; when it is larger than the area, keep its
    // top-left corner (title, first controls) on screen.
    x = std::max(availableArea.left(), std::min(x, availableArea.right() + 1 - windowSize.width()));
    y = std::max(availableArea.top(),
                 std::min(y, availableArea.bottom() + 1 - windowSize.height()));
    return {x, y};
}

QPoint centredPosition(QSize windowSize, QRect availableArea) {
    const int x = availableArea.left() + (availableArea.width() - windowSize.width()) / 2;
    const int y = availableArea.top() + (availableArea.height() - windowSize.height()) / 2;
    return {std::max(availableArea.left(), x), std::max(availableArea.top(), y)};
}

} // namespace kindrel
