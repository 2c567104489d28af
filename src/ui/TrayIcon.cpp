#include "ui/TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace kindrel {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
    , m_tray(new QSystemTrayIcon(this))
    , m_contextMenu(new QMenu) {
    m_contextMenu->addAction(QStringLiteral("Open Kindrel"), this,
                             [this] { emit menuWindowRequested(anchor()); });
    m_contextMenu->addAction(QStringLiteral("Settings..."), this, &TrayIcon::settingsRequested);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(QStringLiteral("Quit Kindrel"), this, &TrayIcon::quitRequested);
    m_tray->setContextMenu(m_contextMenu);
    m_tray->setToolTip(QStringLiteral("Kindrel"));
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    emit menuWindowRequested(anchor());
            });
    sendIcon();
}

TrayIcon::~TrayIcon() {
    delete m_contextMenu;
}

void TrayIcon::setIcon(const MenuBarIcon& icon) {
    if (icon == m_icon && m_sentForDarkPanel == isDarkColorScheme(QApplication::palette()))
        return;
    m_icon = icon;
    sendIcon();
}

void TrayIcon::sendIcon() {
    m_sentForDarkPanel = isDarkColorScheme(QApplication::palette());
    m_tray->setIcon(m_icon.icon(m_sentForDarkPanel));
}

void TrayIcon::show() {
    m_tray->show();
}

QPoint TrayIcon::anchor() const {
    // Under the D-Bus tray protocol the geometry is empty: fall back to the cursor.
    const QRect geometry = m_tray->geometry();
    return geometry.isValid() ? QPoint(geometry.center().x(), geometry.bottom()) : QCursor::pos();
}

} // namespace kindrel
