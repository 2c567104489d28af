#pragma once

class QAbstractButton;
class QPushButton;

namespace kindrel {

// The button looks the windows use besides the toolkit's ordinary bordered button. Each
// takes its colours from the theme, so views apply it again when they render.

// The main action of a section: filled with the accent colour.
void styleProminent(QPushButton* button);
// A borderless button whose label alone shows, as in a list of actions.
void stylePlain(QPushButton* button);
// A bordered button whose label is red: the confirming button of a destructive step.
void styleDestructive(QAbstractButton* button);

} // namespace kindrel
