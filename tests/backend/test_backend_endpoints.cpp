/*
 * Checks how backend calls turn into an HTTP method and a full URL, and which base addresses are
 * accepted. One table goes through url(), which uses the base configured in the environment; the
 * other hands its base straight to urlFrom() and needs no configuration. The configured base is
 * shared by the process, so the first test reloads AppConfig after setting the variable and again
 * after removing it.
 */
#include "backend/BackendEndpoints.h"
#include "foundation/AppConfig.h"
#include "support/TestEnvironment.h"

using namespace kindrel;

Q_DECLARE_METATYPE(kindrel::BackendEndpoint)

class BackendEndpointsTest : public QObject {
    Q_OBJECT
private slots:
    void everyCall_data() {
        QTest::addColumn<BackendEndpoint>("endpoint");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("url");
        const QString base = "https://api.kindrel.example/base";
        QTest::newRow("preview") << BackendEndpoint::pairPreview() << QByteArray("POST")
                                 << base + "/api/family/pair/preview";
        QTest::newRow("pair") << BackendEndpoint::pairDevice() << QByteArray("POST")
                              << base + "/api/devices/pair";
        QTest::newRow("member profile") << BackendEndpoint::memberProfile(42) << QByteArray("GET")
                                        << base + "/api/devices/42/member/profile";
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold: an id passing
        // through one would end in 992 in the path.
        QTest::newRow("heartbeat")
            << BackendEndpoint::heartbeat(9007199254740993) << QByteArray("POST")
            << base + "/api/devices/9007199254740993/heartbeat";
        QTest::newRow("push token upload")
            << BackendEndpoint::uploadPushToken(42) << QByteArray("PUT")
            << base + "/api/devices/42/push-token";
        QTest::newRow("push token delete")
            << BackendEndpoint::deletePushToken(42) << QByteArray("DELETE")
            << base + "/api/devices/42/push-token";
        QTest::newRow("screen time") << BackendEndpoint::screenTimeStatus() << QByteArray("GET")
                                     << base + "/api/device/screen-time/status";
    }
    void everyCall() {
        QFETCH(BackendEndpoint, endpoint);
        QFETCH(QByteArray, method);
        QFETCH(QString, url);
        // The base ends in a slash and the paths start with one, yet the expected URLs have a
        // single slash between them, as in /base/api/devices/pair.
        qputenv("KINDREL_BACKEND_URL", "https://api.kindrel.example/base/");
        AppConfig::reload();
        QCOMPARE(endpoint.method, method);
        // Comparing with a filled optional also fails when no URL could be formed.
        QCOMPARE(endpoint.url(), std::optional<QUrl>(QUrl(url)));
        qunsetenv("KINDREL_BACKEND_URL");
        AppConfig::reload();
    }

    void baseMustFollowHttpsRule_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("formed");
        QTest::newRow("https") << "https://api.kindrel.example" << true;
        // Plain http is accepted for the loopback address, but refused for the remote host in the
        // next row.
        QTest::newRow("http loopback") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http remote") << "http://api.kindrel.example" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("empty") << "" << false;
    }
    void baseMustFollowHttpsRule() {
        QFETCH(QString, base);
        QFETCH(bool, formed);
        // Only whether a URL results is checked here; its text is covered by the table above.
        QCOMPARE(BackendEndpoint::pairPreview().urlFrom(base).has_value(), formed);
    }
};

KINDREL_TEST_MAIN(BackendEndpointsTest)
#include "test_backend_endpoints.moc"
