#include "ui/kit/KeyboardActivation.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace kindrel {

// The keypad's Enter carries KeypadModifier, so that one is ignored; any other modifier leaves the
// event to the caller. The click follows a moment after this returns, once animateClick has shown
// the button pressed.
bool pressFocusedButton(QWidget* window, const QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!isReturn || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(window->focusWidget());
    if (!button || !button->isEnabled())
        return false;
    button->animateClick();
    return true;
}

} // namespace kindrel
