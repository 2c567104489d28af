#pragma once

#include "ui/kit/ThemeNames.h"

#include <QString>

class QAbstractButton;
class QPushButton;
class QWidget;

namespace kindrel {

// The buttons of the windows: the toolkit's ordinary bordered QPushButton, the accent-filled
// ui/kit/ProminentButton and the borderless ui/kit/PlainButton, each made by makeButton.

// A button of the given kind labelled `text`, found by `objectName` and read by its label. It
// is never a dialog's auto-default button: Return presses the focused button (the windows'
// key handlers or shortcuts see to it).
template <typename Button = QPushButton>
Button* makeButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* button = new Button(text, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setAutoDefault(false);
    return button;
}

// Looks that take colours or fonts from the theme are applied again when the view renders.

// The small control size: a smaller label and so a lower, narrower button, for the buttons
// that stand beside caption text.
void styleSmall(QAbstractButton* button);
// Draws the button's label in a theme colour: red for a destructive step ("Unpair Device",
// the confirming button of "Quit Kindrel?"), the accent colour for a link.
void setButtonTextColor(QAbstractButton* button, ThemeColor color);

} // namespace kindrel
