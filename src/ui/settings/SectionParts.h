#pragma once

#include "ui/kit/Theme.h"

class QAbstractButton;
class QFrame;
class QLabel;
class QWidget;

namespace kindrel {

// The small parts every settings section is made of.

// A horizontal rule between two sections.
QFrame* makeDivider(QWidget* parent);
// A section title ("Pairing", "Actions", ...); its style is applied by styleHeadline().
QLabel* makeHeadline(const QString& text, const QString& objectName, QWidget* parent);
void styleHeadline(QLabel* headline);
// Draws a button's text in a theme colour ("Unpair Device" and "Reset All Settings" in red).
void setButtonTextColor(QAbstractButton* button, ThemeColor color);

} // namespace kindrel
