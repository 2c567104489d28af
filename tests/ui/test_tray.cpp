#include "daemon/DaemonClient.h"
#include "pairing/PairingService.h"
#include "support/DaemonClientHarness.h"
#include "support/GlyphContrast.h"
#include "support/TestEnvironment.h"
#include "ui/GlyphMasks.h"
#include "ui/MenuBarIcon.h"
#include "ui/TrayIcon.h"
#include "ui/kit/WindowPlacement.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

using namespace kindrel;
using namespace kindrel::test;

class TrayTest : public QObject {
    Q_OBJECT
private slots:
    void imageFollowsConnection_data() {
        QTest::addColumn<bool>("isConnected");
        QTest::addColumn<QString>("path");
        QTest::newRow("protected") << true << ":/icons/MenuBarIcon.svg";
        QTest::newRow("off") << false << ":/icons/MenuBarIconOff.svg";
    }
    void imageFollowsConnection() {
        QFETCH(bool, isConnected);
        QFETCH(QString, path);
        const MenuBarIcon icon{isConnected};
        QCOMPARE(menuBarImagePath(icon.imageName()), path);
        QVERIFY(QFile::exists(path));
        QCOMPARE(icon.icon(false).name(), icon.symbolicIconName());
    }

    // Drawn as given on panels of any colour, whichever darkness the desktop suggested, the
    // glyph stands out by at least 3:1, and the on and off glyphs differ plainly.
    void glyphReadsOnAnyPanel_data() {
        QTest::addColumn<bool>("darkPanel");
        QTest::addColumn<QColor>("panel");
        for (const bool dark : {false, true})
            for (const QColor& panel :
                 {QColor(Qt::black), QColor(Qt::white), QColor(0x77, 0x77, 0x77),
                  QColor(0x3c, 0x5a, 0x80), QColor(0xf0, 0xc0, 0x30)})
                QTest::addRow("%s desktop, panel %s", dark ? "dark" : "light",
                              qPrintable(panel.name()))
                    << dark << panel;
    }
    void glyphReadsOnAnyPanel() {
        QFETCH(bool, darkPanel);
        QFETCH(QColor, panel);
        for (const int side : {16, 20, 22, 32}) { // 20: drawn, not compiled in
            QList<QImage> glyphs;
            for (const bool isConnected : {true, false}) {
                QImage image(side, side, QImage::Format_RGB32);
                image.fill(panel);
                QPainter painter(&image);
                painter.drawPixmap(0, 0,
                                   MenuBarIcon{isConnected}.icon(darkPanel).pixmap(side, side));
                painter.end();
                const GlyphContrast measured =
                    measureGlyphContrast(image, image.rect(), QRect(0, 0, 1, 1));
                QVERIFY2(measured.contrast >= 3.0,
                         qPrintable(QStringLiteral("%1 px, %2: %3")
                                        .arg(side)
                                        .arg(isConnected ? "on" : "off", measured.describe())));
                glyphs << image;
            }
            // Pixels that differ clearly between the two glyphs, drawn alike.
            int differing = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    differing += contrastRatio(glyphs[0].pixel(x, y), glyphs[1].pixel(x, y)) >= 3.0;
            QVERIFY2(differing >= side * side / 8, qPrintable(QString::number(differing)));
        }
    }

    // The masks compiled in for the usual tray sizes are the artwork's own, as it draws now.
    void builtGlyphMasksMatchTheArtwork() {
        for (const QString& name : {QStringLiteral("MenuBarIcon"), QStringLiteral("MenuBarIconOff")})
            for (const int side : {16, 22, 24, 32, 44, 48, 64, 128}) {
                const QSize size(side, side);
                const std::optional<GlyphMasks> built = builtGlyphMasks(name, size);
                QVERIFY2(built, qPrintable(QStringLiteral("%1 at %2 px").arg(name).arg(side)));
                QCOMPARE(built->encode(), drawGlyphMasks(menuBarImagePath(name), size).encode());
            }
    }

    // The icon shows protection only when both hold: this computer is paired and the daemon
    // protects. A daemon that protects for a pairing the app does not have shows it off.
    void iconFollowsPairingAndProtection_data() {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QString>("daemonState");
        QTest::addColumn<QString>("imageName");
        QTest::newRow("paired, protected") << true << "enabled"
                                           << "MenuBarIcon";
        QTest::newRow("paired, disabled") << true << "disabled"
                                          << "MenuBarIconOff";
        QTest::newRow("not paired, protection on") << false << "enabled"
                                                   << "MenuBarIconOff";
        QTest::newRow("not paired, unconfigured") << false << "unconfigured"
                                                  << "MenuBarIconOff";
    }
    void iconFollowsPairingAndProtection() {
        QFETCH(bool, paired);
        QFETCH(QString, daemonState);
        test::resetStores();
        if (paired)
            test::storePairing(QStringLiteral("mia7f3c2"), QString(64, QLatin1Char('a')), 7);
        else
            PairingService::shared().readStoredPairing();
        DaemonStatus status;
        status.state = daemonState;
        DaemonClient::shared().applyStatus(status);
        QCOMPARE(PairingService::shared().isPaired(), paired);

        TrayIcon tray;
        QTRY_VERIFY(!tray.toolTip().isEmpty());
        QTEST(tray.icon().imageName(), "imageName");
    }

    void colourSchemeFromPalette() {
        QVERIFY(isDarkColorScheme(QPalette(QColor(30, 30, 30))));
        QVERIFY(!isDarkColorScheme(QPalette(QColor(240, 240, 240))));
    }

    // The tray host gets a new image only when the icon (or the panel's darkness) changed.
    void trayIconSentOnlyWhenItChanges() {
        TrayIcon tray;
        // Qt's tray is touched only once the icon is shown (a host is known to be there).
        QVERIFY(!tray.findChild<QSystemTrayIcon*>());
        tray.show();
        auto* host = tray.findChild<QSystemTrayIcon*>();
        QVERIFY(host);
        const qint64 off = host->icon().cacheKey();
        QVERIFY(!host->icon().isNull());

        tray.setIcon(MenuBarIcon{false});
        QCOMPARE(host->icon().cacheKey(), off);

        tray.setIcon(MenuBarIcon{true});
        const qint64 on = host->icon().cacheKey();
        QVERIFY(on != off);
        for (int i = 0; i < 20; ++i)
            tray.setIcon(MenuBarIcon{true});
        QCOMPARE(host->icon().cacheKey(), on);

        // A switch to a dark desktop asks for the other artwork.
        const QPalette before = QApplication::palette();
        QApplication::setPalette(QPalette(QColor(30, 30, 30)));
        tray.setIcon(MenuBarIcon{true});
        QVERIFY(host->icon().cacheKey() != on);
        QApplication::setPalette(before);
    }

    void popupStaysOnScreen_data() {
        QTest::addColumn<QPoint>("anchor");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("expected");
        // Mostly a screen area of 0,0 1000x800 below a 30 px top panel and a 300x200 window.
        const QSize window(300, 200);
        const QRect area(0, 30, 1000, 770);
        QTest::newRow("under a tray icon at the top")
            << QPoint(500, 30) << window << area << QPoint(350, 34);
        QTest::newRow("near the right edge")
            << QPoint(990, 30) << window << area << QPoint(700, 34);
        QTest::newRow("near the left edge") << QPoint(5, 30) << window << area << QPoint(0, 34);
        QTest::newRow("bottom panel: above the anchor")
            << QPoint(500, 790) << window << area << QPoint(350, 586);
        QTest::newRow("cursor outside the area")
            << QPoint(-50, -50) << window << area << QPoint(0, 30);
        QTest::newRow("window larger than the screen keeps its top-left visible")
            << QPoint(100, 100) << QSize(800, 900) << QRect(0, 0, 640, 480) << QPoint(0, 0);
    }
    void popupStaysOnScreen() {
        QFETCH(QPoint, anchor);
        QFETCH(QSize, window);
        QFETCH(QRect, area);
        QFETCH(QPoint, expected);
        QCOMPARE(popupPosition(anchor, window, area), expected);
    }
};

KINDREL_TEST_MAIN(TrayTest)
#include "test_tray.moc"
