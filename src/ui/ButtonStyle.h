#pragma once

class QAbstractButton;

namespace kindrel {

// The button looks the windows use besides the toolkit's ordinary bordered button, the
// accent-filled ui/ProminentButton and the borderless ui/PlainButton. A look that takes colours
// from the theme is applied again when the view renders.

// A bordered button whose label is red: the confirming button of a destructive step.
void styleDestructive(QAbstractButton* button);

} // namespace kindrel
