#include "ui/menu/MenuWindow.h"

#include "ui/kit/AccessibleRole.h"
#include "ui/kit/ContentHeight.h"
#include "ui/kit/KeyboardActivation.h"
#include "ui/kit/WindowPlacement.h"
#include "ui/menu/MenuBarView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace kindrel {

MenuWindow::MenuWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_view(new MenuBarView(this)) {
    setAccessibleRole(this, QAccessible::Dialog);
    setObjectName(QStringLiteral("menuWindow"));
    setWindowTitle(QStringLiteral("Kindrel"));
    setAccessibleName(QStringLiteral("Kindrel"));
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_view, &MenuBarView::rendered, this, &MenuWindow::fitContent);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (m_isPopup && state != Qt::ApplicationActive)
                    hide();
            });
    fitContent();
}

// Panels and rows come and go; the window takes the height its content needs at its width,
// measured with every layout inside brought up to date first: the view renders its new state
// just before this, and Qt would update the inner layouts only later, one event per nesting
// level, leaving this measure of the previous content to squeeze or stretch the new one.
void MenuWindow::fitContent() {
    const int height = contentHeightForWidth(this, kWidth);
    if (height != minimumHeight() || height != maximumHeight())
        setFixedHeight(height);
    // A popup that grows or shrinks while open is placed again, so it stays beside its anchor
    // and inside the screen.
    if (m_isPopup && isVisible())
        placeBesideAnchor();
}

// Content that changes outside a render (a new application font or style) reaches the window
// as a layout request once the layouts inside have taken it in.
bool MenuWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        fitContent();
    return handled;
}

void MenuWindow::placeBesideAnchor() {
    QScreen* screen = QGuiApplication::screenAt(m_anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(popupPosition(m_anchor, size(), screen->availableGeometry()));
}

void MenuWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    if (pressFocusedButton(this, event))
        return;
    QWidget::keyPressEvent(event);
}

void MenuWindow::hideEvent(QHideEvent* event) {
    m_view->closeConfirmations();
    QWidget::hideEvent(event);
}

void MenuWindow::popUpNear(QPoint anchor) {
    m_isPopup = true;
    m_anchor = anchor;
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    fitContent();
    placeBesideAnchor();
    show();
    raise();
    activateWindow();
}

void MenuWindow::showAsWindow() {
    m_isPopup = false;
    setWindowFlags(Qt::Window);
    fitContent();
    show();
    raise();
    activateWindow();
}

} // namespace kindrel
