#pragma once

class QKeyEvent;
class QWidget;

namespace kindrel {

// Return and Enter press the focused button, as Space does. Qt's push buttons take Return only
// inside a dialog; elsewhere they leave it unhandled and it reaches their window, whose key
// handler passes it here. True when a button was pressed (the event is then used up).
bool pressFocusedButton(QWidget* window, const QKeyEvent* event);

} // namespace kindrel
