#pragma once

class QAbstractButton;

namespace kindrel {

// The button looks the windows use besides the toolkit's ordinary bordered button, the
// accent-filled ui/ProminentButton and the borderless ui/PlainButton. A look that takes colours
// from the theme is applied again when the view renders.

// The small control size: a smaller label and so a lower, narrower button, for the buttons
// that stand beside caption text.
void styleSmall(QAbstractButton* button);
// A bordered button whose label is red: the confirming button of a destructive step.
void styleDestructive(QAbstractButton* button);

} // namespace kindrel
