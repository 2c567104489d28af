#pragma once

#include "foundation/ChangePublisher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace kindrel {

// Whether the desktop asks for a light or a dark appearance, as the XDG desktop portal's
// org.freedesktop.appearance "color-scheme" setting says, followed as it changes (the user
// switching between light and dark). GNOME, KDE Plasma and others publish it there; with
// Qt 6.4 the application palette follows it only under some platform themes.
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    enum class Preference { none, dark, light };

    explicit DesktopColorScheme(const QDBusConnection& sessionBus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);

    // none: no portal, or the desktop states no preference.
    Preference preference() const { return m_preference; }

signals:
    void changed();

private slots:
    // SettingChanged(group, key, value)
    void onSettingChanged(const QDBusMessage& message);

private:
    void read();
    void adopt(const QVariant& value);

    QDBusConnection m_bus;
    Preference m_preference = Preference::none;
    ChangePublisher m_changes{[this] { emit changed(); }};
};

} // namespace kindrel
