#include "ui/menu/MenuWindow.h"

#include "daemon/DaemonClient.h"
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace kindrel {

namespace {
constexpr int kWindowWidth = 280;
}

MenuWindow::MenuWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_statusLabel(new QLabel(this)) {
    setObjectName(QStringLiteral("menuWindow"));
    setWindowTitle(QStringLiteral("Kindrel"));
    setFixedWidth(kWindowWidth);

    auto* title = new QLabel(QStringLiteral("Kindrel"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    m_statusLabel->setObjectName(QStringLiteral("daemonStatusLabel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_statusLabel);

    connect(&DaemonClient::shared(), &DaemonClient::changed, this, &MenuWindow::render);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (m_isPopup && state != Qt::ApplicationActive)
                    hide();
            });
    render();
}

void MenuWindow::render() {
    m_statusLabel->setText(DaemonClient::shared().status());
}

void MenuWindow::popUpNear(QPoint anchor) {
    m_isPopup = true;
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    adjustSize();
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
    show();
    raise();
    activateWindow();
}

} // namespace kindrel
