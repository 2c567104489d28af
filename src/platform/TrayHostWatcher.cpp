/*
 * Looks for a tray host along two paths, D-Bus and X11, which both end in found(). start() sets up
 * each path only where its connection works: the bus path listens for signals and queries a
 * property, while the X11 path polls on a timer. m_isHostFound is shared by both paths and is not
 * cleared once set, so the search does not begin again if the host later goes away.
 */
#include "platform/TrayHostWatcher.h"

#include "foundation/Log.h"
#include "foundation/TimeScale.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>

namespace kindrel {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

// How often the XEmbed tray selection is looked at while no host is known.
constexpr std::chrono::milliseconds kXEmbedCheckInterval{500};

} // namespace

TrayHostWatcher::TrayHostWatcher(const QDBusConnection& sessionBus, QObject* parent)
    : QObject(parent)
    , m_bus(sessionBus) {
    m_xembedChecks.setInterval(scaled(kXEmbedCheckInterval));
    connect(&m_xembedChecks, &QTimer::timeout, this, &TrayHostWatcher::checkXEmbedTray);
}

TrayHostWatcher::~TrayHostWatcher() {
    if (m_x11)
        xcb_disconnect(m_x11);
}

void TrayHostWatcher::start() {
    if (m_bus.isConnected()) {
        // The watcher may come (or come back) at any time; a host registering with it says so.
        auto* names = new QDBusServiceWatcher(kWatcherService, m_bus,
                                              QDBusServiceWatcher::WatchForRegistration, this);
        connect(names, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::askWatcher);
        m_bus.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                      QStringLiteral("StatusNotifierHostRegistered"), this,
                      SLOT(onStatusNotifierHostRegistered()));
        // The query comes after both subscriptions, so a host that registers in between is still
        // noticed through its signal.
        askWatcher();
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        int screen = 0;
        m_x11 = xcb_connect(nullptr, &screen);
        // xcb_connect returns a connection object even when it fails, so the error has to be asked
        // for, and the failed object still has to be released with xcb_disconnect.
        if (xcb_connection_has_error(m_x11)) {
            xcb_disconnect(m_x11);
            m_x11 = nullptr;
        } else {
            // The selection is named per screen: on screen 0 the atom is _NET_SYSTEM_TRAY_S0.
            const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
            xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
                m_x11, xcb_intern_atom(m_x11, 0, name.size(), name.constData()), nullptr);
            if (atom) {
                m_trayAtom = atom->atom;
                std::free(atom);
                // The timer starts before the first check because that check may already succeed,
                // and found() then stops it. In the other order the timer would go on running
                // after a host was found.
                m_xembedChecks.start();
                checkXEmbedTray();
            }
        }
    }
}

void TrayHostWatcher::askWatcher() {
    if (m_isHostFound)
        return;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    // The call is asynchronous, so a slow or absent watcher does not block the event loop. An
    // error reply counts as no host yet; the service watcher asks again when the name is
    // registered.
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError() && reply.value().variant().toBool())
            found(QStringLiteral("StatusNotifierItem host"));
    });
}

void TrayHostWatcher::onStatusNotifierHostRegistered() {
    if (!m_isHostFound)
        found(QStringLiteral("StatusNotifierItem host"));
}

void TrayHostWatcher::checkXEmbedTray() {
    if (m_isHostFound)
        return;
    // This waits for the X server's answer. The reply is null when the request fails, which counts
    // as no owner, and it must be freed by the caller, so the result is worked out first.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(m_x11, xcb_get_selection_owner(m_x11, m_trayAtom), nullptr);
    const bool isOwned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    if (isOwned)
        found(QStringLiteral("XEmbed system tray"));
}

void TrayHostWatcher::found(const QString& how) {
    // The flag is set before the signal goes out, so a slot that calls isHostFound() already gets
    // true.
    m_isHostFound = true;
    m_xembedChecks.stop();
    log::app.info(QStringLiteral("Found a tray host: %1").arg(how));
    emit hostFound();
}

} // namespace kindrel
