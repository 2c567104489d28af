#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

namespace kindrel::test {

class PrivateBus;

// The XDG desktop portal's Settings interface on a private bus, serving only the
// org.freedesktop.appearance "color-scheme" setting: 0 no preference, 1 dark, 2 light.
// Changing it sends SettingChanged, as when the user switches the desktop between light
// and dark.
class FakeAppearancePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    FakeAppearancePortal(PrivateBus& bus, const QString& connectionName, uint colorScheme);
    ~FakeAppearancePortal() override;

    bool isServing() const { return m_isServing; }
    void setColorScheme(uint colorScheme);

public slots:
    QDBusVariant Read(const QString& group, const QString& key, const QDBusMessage& message);

private:
    QDBusConnection m_connection;
    QString m_connectionName;
    bool m_isServing = false;
    uint m_colorScheme;
};

} // namespace kindrel::test
