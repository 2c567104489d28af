/*
 * Keeps the tray's image and tooltip in step with the shared daemon and pairing services and the
 * desktop's colour scheme. Their change signals go to the render scheduler, which calls render();
 * this stores the wanted state and passes it on only if a tray icon exists. show() creates that
 * icon later and gives it the stored state, so rendering works before and after it. Clicks and
 * menu entries leave as signals.
 */
#include "ui/TrayIcon.h"

#include "daemon/DaemonClient.h"
#include "pairing/PairingService.h"
#include "platform/DesktopColorScheme.h"
#include "ui/kit/RenderScheduler.h"
#include "ui/display/StatusLine.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace kindrel {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
    , m_contextMenu(new QMenu)
    , m_colorScheme(new DesktopColorScheme(QDBusConnection::sessionBus(), this))
    , m_renders(new RenderScheduler(this, [this] { render(); })) {
    m_contextMenu->addAction(QStringLiteral("Open Kindrel"), this,
                             [this] { emit menuWindowRequested(anchor()); });
    m_contextMenu->addAction(QStringLiteral("Settings..."), this, &TrayIcon::settingsRequested);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(QStringLiteral("Quit Kindrel"), this, &TrayIcon::quitRequested);
    m_renders->observe(&DaemonClient::shared(), &DaemonClient::changed);
    m_renders->observe(&PairingService::shared(), &PairingService::changed);
    m_renders->observe(m_colorScheme, &DesktopColorScheme::changed);
    // Fills m_icon and m_toolTip at once, so that show() has current values even if no change is
    // ever signalled.
    render();
}

TrayIcon::~TrayIcon() {
    // The menu was created without a parent, so no QObject parent deletes it.
    delete m_contextMenu;
}

void TrayIcon::render() {
    // Comes before the tooltip check, whose early return would otherwise skip an icon change that
    // leaves the text the same, such as a switch to dark.
    setIcon(MenuBarIcon{PairingService::shared().isPaired() &&
                        DaemonClient::shared().state().isEnabled});
    const QString toolTip = QStringLiteral("Kindrel \u2014 ") + currentStatusText();
    if (toolTip == m_toolTip)
        return;
    m_toolTip = toolTip;
    if (m_tray)
        m_tray->setToolTip(m_toolTip);
}

void TrayIcon::setIcon(const MenuBarIcon& icon) {
    if (icon == m_icon && m_sentForDarkPanel == isDarkPanel())
        return;
    m_icon = icon;
    sendIcon();
}

void TrayIcon::sendIcon() {
    // Recorded even without a tray icon; show() calls this again, so the shade is worked out anew
    // when the icon is first sent.
    m_sentForDarkPanel = isDarkPanel();
    if (m_tray)
        m_tray->setIcon(m_icon.icon(m_sentForDarkPanel));
}

bool TrayIcon::isDarkPanel() const {
    switch (m_colorScheme->preference()) {
    case DesktopColorScheme::Preference::dark:
        return true;
    case DesktopColorScheme::Preference::light:
        return false;
    case DesktopColorScheme::Preference::none:
        break;
    }
    // Reached only when the desktop states no preference.
    return isDarkColorScheme(QApplication::palette());
}

void TrayIcon::show() {
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setContextMenu(m_contextMenu);
        m_tray->setToolTip(m_toolTip);
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger ||
                        reason == QSystemTrayIcon::DoubleClick)
                        emit menuWindowRequested(anchor());
                });
        // Called directly because setIcon() would skip an icon equal to the stored one, leaving
        // the new tray icon without an image.
        sendIcon();
    }
    m_tray->show();
}

// Needs m_tray, so show() must have run. A valid geometry gives the horizontal centre and bottom
// edge: a 24x24 icon at (100, 0) yields (111, 23).
QPoint TrayIcon::anchor() const {
    // Under the D-Bus tray protocol the geometry is empty: fall back to the cursor.
    const QRect geometry = m_tray->geometry();
    return geometry.isValid() ? QPoint(geometry.center().x(), geometry.bottom()) : QCursor::pos();
}

} // namespace kindrel
