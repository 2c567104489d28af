#include "ui/menu/MenuWindow.h"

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
}

void MenuWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuWindow::popUpNear(QPoint anchor) {
    m_isPopup = true;
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    fitContent();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(popupPosition(anchor, size(), screen->availableGeometry()));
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
