// The pieces every window is built from, on real widgets: one render per burst of changes, the
// task behind a control guarded against the widget going away, the switch, the theme's
// colours and fonts, and the symbols.
#include "daemon/DaemonClient.h"
#include "foundation/LogCapture.h"
#include "pairing/PairingService.h"
#include "support/TestEnvironment.h"
#include "ui/kit/BuiltArtwork.h"
#include "ui/kit/RenderScheduler.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToggleSwitch.h"
#include "ui/kit/WidgetTask.h"

#include <QAccessible>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <memory>
#include <stdexcept>

using namespace kindrel;
using namespace std::chrono_literals;

// Tests the shared widget kit with Qt Test. The scheduler and task tests record what a lambda did
// and turn the event loop themselves, because that work is deferred to it. The switch test sends
// key and mouse events and reads the result back through accessibility. Contrast and artwork tests
// measure pixels and colours, with the two palettes built here as fixed backgrounds and coverage()
// as the pixel counter. The service singletons and the application palette are shared by the whole
// process, so a test that changes the palette puts it back. ThemeColor is registered here so that
// it can be a column in a test's data table.
Q_DECLARE_METATYPE(ThemeColor)

namespace {

// The constructor takes the button colour, then the window colour, and Qt works out the other
// roles from them. Text and highlight are set afterwards so that contrast is measured against
// known values.
QPalette lightPalette() {
    QPalette palette(QColor(0xec, 0xec, 0xec), QColor(0xf6, 0xf6, 0xf6));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    return palette;
}

// The counterpart to lightPalette(), with a window of 0x2d grey. paletteChangeRenders also
// installs it for the whole application and relies on it differing from the palette in force.
QPalette darkPalette() {
    QPalette palette(QColor(0x35, 0x35, 0x35), QColor(0x2d, 0x2d, 0x2d));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x5d, 0x8f));
    return palette;
}

// The share of pixels in the image drawn (alpha above half), and how many of them have the
// colour (within a small tolerance for antialiasing of the edges' colour channels).
struct Coverage {
    // A count, not a fraction: callers compare it with the image's area themselves.
    int drawn = 0;
    // Counted only among the drawn pixels, so it can't exceed drawn.
    int inColour = 0;
};

// Visits every pixel through pixelColor(), which undoes alpha premultiplication. A half-clear edge
// pixel of a tinted symbol therefore still compares with the full tint.
Coverage coverage(const QImage& image, const QColor& colour) {
    Coverage result;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Alpha 127 is skipped and 128 counts. In faint pixels the colour is too coarse to
            // compare: at alpha 10, one stored step is about 25 levels once premultiplication is
            // undone.
            if (pixel.alpha() < 128)
                continue;
            ++result.drawn;
            // All three channels must be close: for a target of 48, values from 40 to 56 pass.
            if (std::abs(pixel.red() - colour.red()) <= 8 &&
                std::abs(pixel.green() - colour.green()) <= 8 &&
                std::abs(pixel.blue() - colour.blue()) <= 8)
                ++result.inColour;
        }
    }
    return result;
}

} // namespace

// Qt Test runs the private slots in the order declared, all in one process. A slot ending in _data
// fills the table for the slot of the same name, which then runs once per row.
class ViewFoundationTest : public QObject {
    Q_OBJECT

private slots:
    // Applying one daemon status publishes DaemonClient's changed() once, but a burst of
    // changes from several services (and repeated ones) must still cost one render.
    void burstOfChangesRendersOnce() {
        QWidget view;
        int renders = 0;
        auto* renderer = new RenderScheduler(&view, [&renders] { ++renders; });
        renderer->observe(&DaemonClient::shared(), &DaemonClient::changed);
        renderer->observe(&PairingService::shared(), &PairingService::changed);

        // Twenty signals, ten from each service, must fold into a single pending render.
        for (int i = 0; i < 10; ++i) {
            emit DaemonClient::shared().changed();
            emit PairingService::shared().changed();
        }
        QCOMPARE(renders, 0); // nothing renders inside the burst
        QCoreApplication::processEvents();
        QCOMPARE(renders, 1);
        // A second pass finds nothing left over; a render that scheduled another would raise the
        // count here.
        QCoreApplication::processEvents();
        QCOMPARE(renders, 1);

        // A later change renders again.
        emit DaemonClient::shared().changed();
        // Shows that the first render left the scheduler ready to accept a new change. The macro
        // turns the event loop until the count matches or the time runs out.
        QTRY_COMPARE(renders, 2);
    }

    // A view may be a window or a section inside one; both follow the palette.
    void paletteChangeRenders_data() {
        QTest::addColumn<bool>("insideAWindow");
        QTest::newRow("window") << false;
        QTest::newRow("section inside a window") << true;
    }
    void paletteChangeRenders() {
        QFETCH(bool, insideAWindow);
        QWidget window;
        auto* section = new QWidget(&window);
        // Both widgets exist in either row, so the rows differ only in which of them the scheduler
        // is given.
        QWidget* view = insideAWindow ? section : &window;
        int renders = 0;
        new RenderScheduler(view, [&renders] { ++renders; });
        // Kept because the palette is global to the application. Putting it back is also the
        // second change the test counts, so the expected total goes from 1 to 2.
        const QPalette before = QApplication::palette();
        QApplication::setPalette(darkPalette());
        QTRY_COMPARE(renders, 1);
        QApplication::setPalette(before);
        QTRY_COMPARE(renders, 2);
    }

    // The signal leaves a render pending and the view is destroyed at the closing brace, before
    // the event loop runs. The counter lives outside that scope, so a render that came late would
    // still be counted.
    void noRenderAfterTheViewIsGone() {
        int renders = 0;
        {
            QWidget view;
            auto* renderer = new RenderScheduler(&view, [&renders] { ++renders; });
            renderer->observe(&DaemonClient::shared(), &DaemonClient::changed);
            emit DaemonClient::shared().changed();
        }
        QCoreApplication::processEvents();
        QCOMPARE(renders, 0);
    }

    // The log capture is in place before the task is started, so the failure can't be missed. The
    // expected line joins the level, the log category, the title passed in and the exception's own
    // text.
    void widgetTaskLogsItsFailure() {
        QWidget widget;
        LogCapture log;
        startWidgetTask(&widget, log::menuBarView, QStringLiteral("Enable"),
                        []() -> QCoro::Task<void> {
                            // Suspending first means the exception is thrown when the event loop
                            // resumes the body. By then the call that started the task has
                            // returned and could not catch it.
                            co_await QCoro::sleepFor(1ms);
                            throw std::runtime_error("Daemon not running");
                        });
        QTRY_VERIFY(
            log.contains(QStringLiteral("error MenuBarView: Enable failed: Daemon not running")));
    }

    // The guard handed to the body was taken before the task started: it sees the widget go
    // away while the task waits.
    void widgetTaskSeesItsWidgetGo() {
        // Held by pointer so that the test can destroy the label while the task is suspended.
        auto widget = std::make_unique<QLabel>();
        bool waiting = false;
        bool finished = false;
        // Starts as true, so only the task's own check of the guard can turn it false.
        bool sawWidget = true;
        // The task waits for this timer, which fires only once the test lets it.
        QTimer resume;
        resume.setSingleShot(true);
        // The timer must be running, since awaiting a stopped one doesn't suspend. An hour is far
        // longer than the test, so only the later start(0) lets the task go on.
        resume.start(std::chrono::hours(1));
        startWidgetTask(widget.get(), log::menuBarView, QStringLiteral("Install update"),
                        [&](QPointer<QLabel> guard) -> QCoro::Task<void> {
                            waiting = true;
                            co_await resume;
                            sawWidget = !guard.isNull();
                            // Without this check the task would call setText() on a label that is
                            // already destroyed.
                            if (guard)
                                guard->setText(QStringLiteral("touched"));
                            finished = true;
                        });
        // The task must have reached its wait before the label is destroyed. Otherwise this would
        // be the case of a task that never starts, tested below.
        QTRY_VERIFY(waiting);
        widget.reset();
        // Restarts the same timer with no delay, after the label is gone, so the body resumes to
        // find its guard empty. The flags are captured by reference, so the test then waits for
        // the body to finish.
        resume.start(0);
        QTRY_VERIFY(finished);
        QVERIFY(!sawWidget);
    }

    // Starting is deferred to the event loop, and the widget goes out of scope before the loop
    // runs, so the body must not run at all.
    void widgetTaskNeverStartsForAGoneWidget() {
        bool ran = false;
        {
            QWidget widget;
            startWidgetTask(&widget, log::menuBarView, QStringLiteral("Disable"),
                            [&ran]() -> QCoro::Task<void> {
                                ran = true;
                                co_return;
                            });
        }
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }

    void switchTogglesWithSpaceAndTellsItsState() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* other = new QLabel(QStringLiteral("before"));
        // A label takes no focus by default. With this policy, and its place before the switch, it
        // is the starting point from which one Tab must reach the switch.
        other->setFocusPolicy(Qt::StrongFocus);
        auto* protection = new ToggleSwitch;
        protection->setObjectName(QStringLiteral("protectionSwitch"));
        protection->setAccessibleName(QStringLiteral("Protection"));
        layout->addWidget(other);
        layout->addWidget(protection);
        window.show();
        // Focus and key events need a window that is really on screen, so the test waits for that
        // before sending them.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(protection->sizeHint(), QSize(40, 22));

        // Reached with Tab, toggled with Space, reported as a checkable check box.
        other->setFocus();
        QTest::keyClick(&window, Qt::Key_Tab);
        QVERIFY(protection->hasFocus());
        QSignalSpy toggled(protection, &QAbstractButton::toggled);
        QTest::keyClick(protection, Qt::Key_Space);
        QCOMPARE(toggled.count(), 1);
        QVERIFY(protection->isChecked());

        // Qt owns the returned interface, so it isn't deleted here. The same pointer is read again
        // after the next toggle, which shows that it reports the live state and not a copy.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(protection);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::CheckBox);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Protection"));
        QVERIFY(accessible->state().checkable);
        QVERIFY(accessible->state().checked);
        QVERIFY(accessible->state().focusable);

        QTest::keyClick(protection, Qt::Key_Space);
        QVERIFY(!protection->isChecked());
        QVERIFY(!accessible->state().checked);

        // A click toggles too; a disabled switch does not move.
        QTest::mouseClick(protection, Qt::LeftButton);
        QVERIFY(protection->isChecked());
        protection->setEnabled(false);
        QTest::mouseClick(protection, Qt::LeftButton);
        QTest::keyClick(protection, Qt::Key_Space);
        QVERIFY(protection->isChecked());
        // Space on, Space off and the first click on make three. The click and the Space sent
        // while disabled add none.
        QCOMPARE(toggled.count(), 3);
    }

    void switchDrawsOnAndOffDifferently() {
        ToggleSwitch protection;
        // No layout sizes this switch, so it takes its own hint. That is 40x22, or 880 pixels at a
        // ratio of 1, of which more than 100 must show the accent when on.
        protection.resize(protection.sizeHint());
        const QImage off = protection.grab().toImage();
        protection.setChecked(true);
        const QImage on = protection.grab().toImage();
        QVERIFY(off != on);
        // On, the pill takes the accent colour.
        QVERIFY(coverage(on, themeColor(ThemeColor::accent)).inColour > 100);
    }

    void coloursAreLegibleOnLightAndDark_data() {
        QTest::addColumn<ThemeColor>("colour");
        QTest::newRow("primary") << ThemeColor::primary;
        QTest::newRow("secondary") << ThemeColor::secondary;
        QTest::newRow("accent") << ThemeColor::accent;
        QTest::newRow("green") << ThemeColor::green;
        QTest::newRow("red") << ThemeColor::red;
        QTest::newRow("orange") << ThemeColor::orange;
        QTest::newRow("blue") << ThemeColor::blue;
    }
    void coloursAreLegibleOnLightAndDark() {
        QFETCH(ThemeColor, colour);
        const QColor onLight = themeColor(colour, lightPalette());
        const QColor onDark = themeColor(colour, darkPalette());
        // Each colour must depend on the palette: one fixed value for both backgrounds fails here
        // even if it were legible on both.
        QVERIFY(onLight != onDark);
        for (const QPalette& palette : {lightPalette(), darkPalette()}) {
            const QColor window = palette.color(QPalette::Window);
            const double contrast = contrastRatio(themeColor(colour, palette), window);
            QVERIFY2(contrast >= kMinimumTextContrast,
                     qPrintable(
                         QStringLiteral("%1 on %2: %3")
                             .arg(themeColor(colour, palette).name(QColor::HexArgb), window.name())
                             .arg(contrast)));
        }
        // An accent too pale for a light window is darkened until it is legible.
        QPalette pale = lightPalette();
        // By the usual luminance formula this pale blue has only about 1.3:1 against the light
        // window, so it can't pass unless themeColor() adjusts it.
        pale.setColor(QPalette::Highlight, QColor(0xbb, 0xdd, 0xff));
        QVERIFY(contrastRatio(themeColor(ThemeColor::accent, pale), pale.color(QPalette::Window)) >=
                kMinimumTextContrast);
    }

    // With the legibility test above, this holds secondary text between the minimum contrast and
    // that of primary text, on both palettes.
    void secondaryIsFainterThanPrimary() {
        for (const QPalette& palette : {lightPalette(), darkPalette()}) {
            const QColor window = palette.color(QPalette::Window);
            QVERIFY(contrastRatio(themeColor(ThemeColor::secondary, palette), window) <
                    contrastRatio(themeColor(ThemeColor::primary, palette), window));
        }
    }

    void textStylesFollowTheApplicationFont() {
        QFont base(QStringLiteral("DejaVu Sans"));
        base.setPointSizeF(10);
        // Captures base by reference, so the later change to 20 points takes effect without making
        // the lambda again.
        const auto size = [&](TextStyle style) { return themeFont(style, base).pointSizeF(); };
        QCOMPARE(size(TextStyle::body), 10.0);
        QVERIFY(size(TextStyle::title) > size(TextStyle::title2));
        QVERIFY(size(TextStyle::title2) > size(TextStyle::body));
        QVERIFY(size(TextStyle::body) > size(TextStyle::subheadline));
        QVERIFY(size(TextStyle::subheadline) > size(TextStyle::caption));
        QVERIFY(size(TextStyle::caption) > size(TextStyle::caption2));
        // The headline is as large as body text and stands out by its weight alone.
        QCOMPARE(size(TextStyle::headline), 10.0);
        QVERIFY(themeFont(TextStyle::headline, base).weight() > QFont::Medium);
        QCOMPARE(themeFont(TextStyle::caption, base).family(), base.family());

        base.setPointSizeF(20); // a user's larger font makes everything larger
        QCOMPARE(size(TextStyle::body), 20.0);
        // The size passed in is scaled by the base font and isn't used as points directly: with a
        // base of 20, 26 becomes 40, a factor of 20/13.
        QCOMPARE(themeFont(26, QFont::Medium, base).pointSizeF(), 40.0);
    }

    void everySymbolRendersTinted_data() {
        QTest::addColumn<QString>("name");
        // Rows come from the symbol table itself, so a symbol added there is tested without a
        // change here.
        for (const QString& name : symbolNames())
            QTest::newRow(qPrintable(name)) << name;
    }
    void everySymbolRendersTinted() {
        QFETCH(QString, name);
        QVERIFY(QFile::exists(symbolResourcePath(name)));
        const QColor orange = themeColor(ThemeColor::orange, lightPalette());
        for (const qreal ratio : {1.0, 2.0}) {
            const QPixmap pixmap = symbolPixmap(name, orange, 24, ratio);
            // At ratio 2 the pixmap holds 48x48 real pixels but still lays out as 24x24.
            QCOMPARE(pixmap.size(), QSize(24, 24) * ratio);
            QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(24, 24));
            const Coverage drawn = coverage(pixmap.toImage(), orange);
            // Something is drawn, not the whole square, and all of it in the colour.
            const int area = pixmap.width() * pixmap.height();
            // At ratio 1 the area is 576, so 29 to 517 drawn pixels pass. This catches both an
            // empty picture and a filled square.
            QVERIFY2(drawn.drawn > area / 20 && drawn.drawn < area * 9 / 10,
                     qPrintable(QString::number(drawn.drawn)));
            // A tenth is left for edge pixels whose colour was rounded: with 200 drawn, at least
            // 181 must match.
            QVERIFY(drawn.inColour > drawn.drawn * 9 / 10);
        }
    }

    void symbolTableCoversTheWindows() {
        const QStringList used{"link.badge.plus",
                               "person.crop.circle.badge.checkmark",
                               "checkmark.circle.fill",
                               "info.circle.fill",
                               "info.circle",
                               "exclamationmark.triangle.fill",
                               "arrow.down.circle.fill",
                               "globe.americas",
                               "gearshape",
                               "stethoscope"};
        for (const QString& name : used)
            QVERIFY2(!symbolResourcePath(name).isEmpty(), qPrintable(name));
        // An unknown name gives an empty path and a null pixmap, not a substitute. The loop above
        // depends on this, since it takes a non-empty path as proof that a name is known.
        QVERIFY(symbolResourcePath(QStringLiteral("no.such.symbol")).isEmpty());
        QVERIFY(symbolPixmap(QStringLiteral("no.such.symbol"), Qt::red, 16, 1).isNull());
    }

    void appLogoKeepsItsColours() {
        const QPixmap logo = appLogoPixmap(36, 2.0);
        QCOMPARE(logo.deviceIndependentSize(), QSizeF(36, 36));
        const QImage image = logo.toImage();
        QSet<QRgb> colours;
        // Every second pixel in each direction is enough of a sample. Only fully opaque ones
        // count, because blended edges would add shades even to a logo of one colour.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                if (qAlpha(image.pixel(x, y)) == 255)
                    colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 3, "the logo is drawn in its own colours, not tinted");
    }

    // The logo compiled in at the menu's sizes is the artwork's own, as it draws now; at any
    // other size it is drawn from the artwork.
    void builtLogoMatchesTheArtwork() {
        const QString name = QStringLiteral("AppLogoColor");
        for (const int side : {36, 72}) {
            const QSize size(side, side);
            const std::optional<QImage> built = builtArtworkImage(name, size);
            QVERIFY2(built, qPrintable(QStringLiteral("%1 px").arg(side)));
            QCOMPARE(*built, drawArtworkImage(QStringLiteral(":/AppLogoColor.svg"), size));
            QImage shown = appLogoPixmap(36, side / 36.0).toImage();
            shown.setDevicePixelRatio(1);
            QCOMPARE(shown, *built);
        }
        // 36 at a ratio of 1.5 is 54 pixels, a size that isn't compiled in, so the lookup must
        // return nothing while the pixmap still equals a fresh drawing.
        QVERIFY(!builtArtworkImage(name, QSize(54, 54)));
        QImage drawn = appLogoPixmap(36, 1.5).toImage();
        drawn.setDevicePixelRatio(1);
        QCOMPARE(drawn, drawArtworkImage(QStringLiteral(":/AppLogoColor.svg"), {54, 54}));
    }

    // The notice symbols compiled in at the caption sizes are the artwork's own coverage, and
    // tinted they show as the artwork drawn and tinted then: every channel within one step.
    void builtSymbolsMatchTheArtwork() {
        const QColor orange = themeColor(ThemeColor::orange, lightPalette());
        for (const char* name :
             {"exclamationmark.triangle.fill", "arrow.down.circle.fill", "globe.americas"}) {
            const QString path = symbolResourcePath(QLatin1String(name));
            for (const int side : {11, 15, 20})
                for (const int ratio : {1, 2}) {
                    const QSize pixels = QSize(side, side) * ratio;
                    // The lookup goes by the resource's file name, without its folder and last
                    // suffix. completeBaseName() keeps earlier dots, so "a.b.svg" would give
                    // "a.b".
                    const auto built =
                        builtArtworkCoverage(QFileInfo(path).completeBaseName(), pixels);
                    QVERIFY2(built, qPrintable(QStringLiteral("%1 at %2 px").arg(name).arg(side)));
                    QCOMPARE(*built, drawArtworkCoverage(path, pixels));

                    QImage drawn = drawArtworkImage(path, pixels);
                    QPainter painter(&drawn);
                    // SourceIn keeps the alpha already drawn and replaces the colour, so this
                    // tints the artwork independently of symbolPixmap().
                    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                    painter.fillRect(drawn.rect(), orange);
                    painter.end();
                    const QImage shown =
                        symbolPixmap(QLatin1String(name), orange, side, ratio).toImage();
                    // Checked first because the loops below read both images at the same
                    // coordinates.
                    QCOMPARE(shown.size(), pixels);
                    for (int y = 0; y < pixels.height(); ++y)
                        for (int x = 0; x < pixels.width(); ++x) {
                            // Raw channel values are compared, alpha included. The two routes may
                            // round differently, so 127 against 128 passes and 126 against 128
                            // fails.
                            const QRgb a = shown.pixel(x, y);
                            const QRgb b = drawn.pixel(x, y);
                            QVERIFY2(std::abs(qRed(a) - qRed(b)) <= 1 &&
                                         std::abs(qGreen(a) - qGreen(b)) <= 1 &&
                                         std::abs(qBlue(a) - qBlue(b)) <= 1 &&
                                         std::abs(qAlpha(a) - qAlpha(b)) <= 1,
                                     qPrintable(QStringLiteral("%1 at %2 px, pixel %3,%4")
                                                    .arg(name)
                                                    .arg(side)
                                                    .arg(x)
                                                    .arg(y)));
                        }
                }
        }
    }

    // Rows are stored without the padding an image keeps at their ends (13 one-byte pixels
    // take 16 bytes in memory), and bytes of any other count are no image of that size.
    void rawPixelsLeaveOutRowPadding() {
        // Thirteen is not a multiple of four, so each row in memory ends in three bytes of
        // padding. A width of 12 or 16 would have none and prove nothing.
        QImage image(13, 3, QImage::Format_Alpha8);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.scanLine(y)[x] = uchar(y * image.width() + x);
        // The pixels hold 0 to 38, each value once, so a lost or shifted byte shows. The last is 2
        // * 13 + 12 = 38, which proves that the data ends with a pixel and not with padding.
        const QByteArray bytes = rawPixels(image);
        QCOMPARE(bytes.size(), 13 * 3);
        QCOMPARE(bytes.back(), char(38));
        const std::optional<QImage> back =
            imageFromRawPixels(bytes, image.size(), QImage::Format_Alpha8);
        QVERIFY(back);
        QCOMPARE(*back, image);
        // 38 bytes are one short of the 39 needed.
        QVERIFY(!imageFromRawPixels(bytes.chopped(1), image.size(), QImage::Format_Alpha8));
        // At four bytes a pixel the same size needs 156 bytes, so these 39 are refused for that
        // format too.
        QVERIFY(!imageFromRawPixels(bytes, image.size(), QImage::Format_ARGB32_Premultiplied));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it; without that its meta-object would be missing at link time.
KINDREL_TEST_MAIN(ViewFoundationTest)
#include "test_view_foundation.moc"
