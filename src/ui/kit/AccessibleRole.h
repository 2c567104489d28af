#pragma once

#include <QAccessible>

class QWidget;

namespace kindrel {

// What a screen reader is told a widget is. Qt knows the roles of its own controls, but a widget
// built on a plain QWidget (a window, a busy indicator, a row of text) reads as "filler" over
// AT-SPI, and a line drawn by a QFrame as "frame". This gives such a widget its role: a window
// or a dialog, an animation, an alert, a separator. The widget is then described by the role,
// its accessible name and description, and its children; use it for widgets that draw nothing
// else a screen reader needs (not for a control with a value or text of its own).
//
// Call it first thing in the widget's constructor, before its name or title is set: Qt builds a
// widget's accessible interface at the first accessibility event and keeps it.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

} // namespace kindrel
