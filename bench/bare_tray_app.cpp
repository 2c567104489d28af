// A bare Qt tray app, the yardstick of bench_idle_memory: an icon in the tray with a context
// menu, and a small window that a click on the icon opens (made at the first click).
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    QPixmap glyph(22, 22);
    glyph.fill(Qt::darkGreen);
    QSystemTrayIcon tray{QIcon(glyph)};
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &app, &QCoreApplication::quit);
    tray.setContextMenu(&menu);
    tray.setToolTip(QStringLiteral("Bare tray app"));

    std::unique_ptr<QLabel> window;
    QObject::connect(&tray, &QSystemTrayIcon::activated, [&window] {
        if (!window)
            window = std::make_unique<QLabel>(QStringLiteral("Bare tray app"));
        window->show();
    });
    tray.show();
    return app.exec();
}
