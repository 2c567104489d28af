#include "ui/menu/MenuWindow.h"

#include "ui/AccessibleRole.h"
#include "ui/KeyboardActivation.h"
#include "ui/WindowPlacement.h"
#include "ui/menu/MenuBarView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace kindrel {

namespace {
constexpr int kWindowWidth = 280;
}

MenuWindow::MenuWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_view(new MenuBarView(this)) {
    setAccessibleRole(this, QAccessible::Dialog);
    setObjectName(QStringLiteral("menuWindow"));
    setWindowTitle(QStringLiteral("Kindrel"));
    setAccessibleName(QStringLiteral("Kindrel"));
    setFixedWidth(kWindowWidth);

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

// Panels and rows come and go; the window takes the height its content needs at its width.
void MenuWindow::fitContent() {
    QLayout* content = layout();
    content->activate();
    setFixedHeight(content->hasHeightForWidth() ? content->totalHeightForWidth(kWindowWidth)
                                                : content->totalSizeHint().height());
    // A popup that grows or shrinks while open is placed again, so it stays beside its anchor
    // and inside the screen.
    if (m_isPopup && isVisible())
        placeBesideAnchor();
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
