#pragma once

class QAbstractButton;
class QPushButton;

namespace kindrel {

// The button looks the windows use besides the toolkit's ordinary bordered button and the
// accent-filled ui/ProminentButton. A look that takes colours from the theme is applied again
// when the view renders.

// A borderless button whose label alone shows, as in a list of actions.
void stylePlain(QPushButton* button);
// The small control size: a smaller label and so a lower, narrower button, for the buttons
// that stand beside caption text.
void styleSmall(QAbstractButton* button);
// A bordered button whose label is red: the confirming button of a destructive step.
void styleDestructive(QAbstractButton* button);

} // namespace kindrel
