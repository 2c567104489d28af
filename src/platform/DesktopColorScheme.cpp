/*
 * Follows the desktop's light or dark preference over D-Bus. The constructor subscribes to the
 * portal's change signal and then asks for the current value; both answers end in adopt(), which
 * maps the number to a preference and stores it through m_changes. Until an answer arrives, or if
 * none does, the preference stays none.
 */
#include "platform/DesktopColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace kindrel {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// Settings.Read wraps the value in one variant more than the signal does.
QVariant unwrapped(QVariant value) {
    // Peels however many layers there are, so both sources end in the bare number: Read's reply
    // still holds one wrapper after its outer variant is taken off in read(), and the signal's
    // third argument arrives with one as well.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopColorScheme::DesktopColorScheme(const QDBusConnection& sessionBus, QObject* parent)
    : QObject(parent)
    , m_bus(sessionBus) {
    if (!m_bus.isConnected())
        return;
    // Subscribing comes before reading, so a change made while the read is under way is not
    // missed. The slot is looked up by this text at run time and must match its declaration.
    m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
                  this, SLOT(onSettingChanged(QDBusMessage)));
    read();
}

void DesktopColorScheme::read() {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kSettingsInterface, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The watcher is a child of this object, which is also the connection's context, so a reply
    // that comes after destruction is dropped. An error reply leaves the preference as it is.
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *pending;
                if (!reply.isError())
                    adopt(reply.value().variant());
            });
}

void DesktopColorScheme::onSettingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // The signal reports changes of other settings too, so group and key are both checked.
    if (arguments.size() == 3 && arguments.at(0).toString() == kAppearance &&
        arguments.at(1).toString() == kColorScheme)
        adopt(arguments.at(2));
}

void DesktopColorScheme::adopt(const QVariant& value) {
    // 0: no preference, 1: prefer dark, 2: prefer light.
    switch (unwrapped(value).toUInt()) {
    case 1:
        m_changes.assign(m_preference, Preference::dark);
        break;
    case 2:
        m_changes.assign(m_preference, Preference::light);
        break;
    default:
        m_changes.assign(m_preference, Preference::none);
        break;
    }
}

} // namespace kindrel
