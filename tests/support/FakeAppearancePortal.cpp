/*
 * Answers the colour scheme read over D-Bus from one stored value and broadcasts a signal when a
 * test changes it. The constructor opens a named connection on the private bus, and replies and
 * signals go out on that same connection.
 */
#include "support/FakeAppearancePortal.h"

#include "support/PrivateBus.h"

#include <QDBusMessage>

namespace kindrel::test {

namespace {
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
} // namespace

FakeAppearancePortal::FakeAppearancePortal(PrivateBus& bus, const QString& connectionName,
                                           uint colorScheme)
    : m_connection(bus.connect(connectionName))
    , m_connectionName(connectionName)
    , m_colorScheme(colorScheme) {
    // The object is exported before the name is claimed, so a client that sees the name appear can
    // already call it. A failed export skips the claim.
    m_isServing = m_connection.registerObject(
                      QStringLiteral("/org/freedesktop/portal/desktop"), this,
                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                  m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

FakeAppearancePortal::~FakeAppearancePortal() {
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakeAppearancePortal::setColorScheme(uint colorScheme) {
    // Stored before the signal goes out, so a client that reads again on SettingChanged gets the
    // new value.
    m_colorScheme = colorScheme;
    QDBusMessage changed = QDBusMessage::createSignal(
        kPortalPath, QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    changed << kAppearance << kColorScheme << QVariant::fromValue(QDBusVariant(colorScheme));
    m_connection.send(changed);
}

QDBusVariant FakeAppearancePortal::Read(const QString& group, const QString& key,
                                        const QDBusMessage& message) {
    if (group != kAppearance || key != kColorScheme) {
        // With the delayed reply flag set, Qt ignores the empty variant returned below, so the
        // caller receives just the error.
        message.setDelayedReply(true);
        m_connection.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                     QStringLiteral("Requested setting not found")));
        return {};
    }
    // The portal's Read answers a variant holding the setting's variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(m_colorScheme)));
}

} // namespace kindrel::test
