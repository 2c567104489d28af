#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace kindrel {

// A label found by `objectName`, showing `text`. Its font and colour are applied when the view
// renders (ui/kit/Theme.h, applyTextStyle).
QLabel* makeLabel(const QString& objectName, QWidget* parent, const QString& text = {});

} // namespace kindrel
