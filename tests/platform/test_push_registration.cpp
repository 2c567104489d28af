/*
 * Checks that a platform without push support still answers a registration, with a failure signal
 * that arrives from the event loop. The three spies are connected before the first call and count
 * over the whole test, so the zero counts at the end cover both registrations.
 */
#include "platform/UnsupportedPushRegistration.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

using namespace kindrel;

class PushRegistrationTest : public QObject {
    Q_OBJECT
private slots:
    void registrationFailsOnTheNextTurnAsUnsupported() {
        UnsupportedPushRegistration registration;
        QVERIFY(!registration.hasPushTransport());
        QSignalSpy tokens(&registration, &PushRegistration::didRegister);
        QSignalSpy failures(&registration, &PushRegistration::didFailToRegister);
        QSignalSpy payloads(&registration, &PushRegistration::didReceive);

        registration.registerForRemoteNotifications();
        QCOMPARE(failures.count(), 0); // never from inside the call
        // The macro runs the event loop while it waits, which lets the queued failure arrive.
        QTRY_COMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).toString(),
                 QStringLiteral("Remote notifications are not supported on this platform"));

        // Unregistering reports nothing; each registration reports once. The failure queued
        // behind the unregistration shows that nothing came before it.
        registration.unregisterForRemoteNotifications();
        registration.registerForRemoteNotifications();
        QTRY_COMPARE(failures.count(), 2);
        QCOMPARE(tokens.count(), 0);
        QCOMPARE(payloads.count(), 0);
    }
};

KINDREL_TEST_MAIN(PushRegistrationTest)
#include "test_push_registration.moc"
