/*
 * Checks how a version text of free form is cut down to exactly three dotted numbers, and how the
 * operating system's version is picked from two such texts. Each test function runs once for every
 * row its _data function adds, with the last column as the expected result. The inputs are
 * literals, so the results do not depend on the machine the tests run on.
 */
#include "platform/OsVersion.h"
#include "support/TestEnvironment.h"

using namespace kindrel;

class OsVersionTest : public QObject {
    Q_OBJECT
private slots:
    void threeNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("version");
        // The numbers 6, 1 and 0 are taken, and the text from "-18" on is dropped.
        QTest::newRow("kernel release") << "6.1.0-18-amd64"
                                        << "6.1.0";
        QTest::newRow("three numbers") << "14.2.1"
                                       << "14.2.1";
        QTest::newRow("two numbers") << "14.2"
                                     << "14.2.0";
        QTest::newRow("one number") << "23"
                                    << "23.0.0";
        // The fourth number is cut off, with no rounding into the third.
        QTest::newRow("four numbers") << "10.0.19045.3693"
                                      << "10.0.19045";
        // Reading ends at the "-", so the 2 of "rc2" does not become the third number.
        QTest::newRow("suffix on the minor number") << "5.15-rc2"
                                                    << "5.15.0";
        // The parts are read as numbers and written anew: "06" becomes 6 and "00" becomes 0.
        QTest::newRow("leading zeros") << "06.01.00"
                                       << "6.1.0";
        // The empty part ends the reading. The 1 behind it does not move up, which would give
        // 6.1.0.
        QTest::newRow("dot without a number") << "6..1"
                                              << "6.0.0";
        QTest::newRow("empty") << ""
                               << "0.0.0";
        QTest::newRow("no number first") << "v6.1.0"
                                         << "0.0.0";
    }
    void threeNumbers() {
        QFETCH(QString, text);
        QFETCH(QString, version);
        QCOMPARE(threeNumberVersion(text), version);
    }

    // The distribution's version where it names one, else the kernel's.
    void operatingSystemVersion_data() {
        QTest::addColumn<QString>("productVersion");
        QTest::addColumn<QString>("kernelVersion");
        QTest::addColumn<QString>("version");
        QTest::newRow("Debian 12") << "12"
                                   << "6.1.0-18-amd64"
                                   << "12.0.0";
        // "04" is a number here as well, so the leading zero of the release name is lost.
        QTest::newRow("Ubuntu 22.04") << "22.04"
                                      << "5.15.0-91-generic"
                                      << "22.4.0";
        QTest::newRow("Fedora point release") << "39.1.5"
                                              << "6.6.9-200.fc39.x86_64"
                                              << "39.1.5";
        QTest::newRow("no version known") << "unknown"
                                          << "6.1.0-18-amd64"
                                          << "6.1.0";
        QTest::newRow("rolling release") << "rolling"
                                         << "6.7.4-arch1-1"
                                         << "6.7.4";
        QTest::newRow("empty") << ""
                               << "6.1.0"
                               << "6.1.0";
        QTest::newRow("nothing known at all") << "unknown"
                                              << ""
                                              << "0.0.0";
    }
    void operatingSystemVersion() {
        QFETCH(QString, productVersion);
        QFETCH(QString, kernelVersion);
        QFETCH(QString, version);
        // The namespace is needed: inside this class the plain name finds the test function
        // itself, which takes no arguments.
        QCOMPARE(kindrel::operatingSystemVersion(productVersion, kernelVersion), version);
    }
};

KINDREL_TEST_MAIN(OsVersionTest)
#include "test_os_version.moc"
