/*
 * Makes a push button for a role and binds the role's keys to it, so that a key press ends in the
 * same clicked signal as the mouse.
 */
#include "ui/pairing/PageButtons.h"

#include "ui/kit/Buttons.h"
#include "ui/kit/ProminentButton.h"

#include <QPushButton>
#include <QShortcut>

namespace kindrel {

namespace {

void pressWith(QPushButton* button, QKeySequence key) {
    // A shortcut owned by the button is live only while the button is visible and enabled.
    auto* shortcut = new QShortcut(key, button);
    // Window-wide, so the key also works while a text field elsewhere in the window has the focus.
    shortcut->setContext(Qt::WindowShortcut);
    // animateClick shows the button pressed and emits clicked a moment later, not during this
    // call.
    QObject::connect(shortcut, &QShortcut::activated, button, &QPushButton::animateClick);
}

} // namespace

QPushButton* makePageButton(const QString& text, const QString& objectName, PageButtonRole role,
                            QWidget* parent) {
    QPushButton* button = role == PageButtonRole::defaultAction
                              ? makeButton<ProminentButton>(text, objectName, parent)
                              : makeButton(text, objectName, parent);
    switch (role) {
    case PageButtonRole::defaultAction:
        pressWith(button, QKeySequence(Qt::Key_Return));
        // Qt reports the keypad's Enter as a key apart from Return, so it needs its own shortcut.
        pressWith(button, QKeySequence(Qt::Key_Enter));
        break;
    case PageButtonRole::cancelAction:
        pressWith(button, QKeySequence(Qt::Key_Escape));
        break;
    }
    return button;
}

} // namespace kindrel
