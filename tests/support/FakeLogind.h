#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QStringList>

#include <chrono>

namespace kindrel::test {

// Plays systemd-logind's manager on a (private) bus: owns org.freedesktop.login1, announces
// sleep and wake with PrepareForSleep, and grants inhibitor locks as logind does, as a
// descriptor whose last close releases the lock.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
    // How long logind waits for delay locks after PrepareForSleep(true), in microseconds.
    Q_PROPERTY(qulonglong InhibitDelayMaxUSec READ inhibitDelayMaxUSec)
public:
    explicit FakeLogind(const QDBusConnection& bus);
    ~FakeLogind() override;

    // Whether the bus name and the manager object could be claimed.
    bool isRegistered() const { return m_isRegistered; }

    void prepareForSleep(bool start);

    // Arguments (what, who, why, mode) of every Inhibit call so far.
    QList<QStringList> inhibitCalls() const { return m_inhibitCalls; }
    // Granted locks whose descriptor is still open somewhere.
    int heldLockCount() const;

    qulonglong inhibitDelayMaxUSec() const { return m_inhibitDelayMaxUSec; }
    void setInhibitDelayMax(std::chrono::microseconds limit) {
        m_inhibitDelayMaxUSec = static_cast<qulonglong>(limit.count());
    }

    // While set, Inhibit calls get no answer until answerHeldInhibitCalls().
    void setHoldsInhibitReplies(bool holds) { m_holdsReplies = holds; }
    void answerHeldInhibitCalls();

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode, const QDBusMessage& message);

private:
    QDBusConnection m_bus;
    bool m_isRegistered = false;
    bool m_holdsReplies = false;
    qulonglong m_inhibitDelayMaxUSec = 5000000; // logind's default
    QList<QStringList> m_inhibitCalls;
    QList<QDBusMessage> m_heldCalls;
    QList<int> m_lockReadEnds; // a lock is held while its pipe still has a writer
};

} // namespace kindrel::test
