// Renders the windows in their main states, light and dark, to PNG files:
//   kindrel-screenshots OUTPUT_DIR
// Run on the offscreen platform (scripts/screenshots does). The preferences and the daemon
// socket point into a temporary directory, so nothing of the user's is read or written.
#include "Shots.h"

#include "platform/AppConfig.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

namespace kindrel::shots {

ShotWriter::ShotWriter(QString directory, QString variant)
    : m_directory(std::move(directory))
    , m_variant(std::move(variant)) {}

void ShotWriter::save(QWidget* widget, const QString& name) const {
    widget->adjustSize();
    QCoreApplication::processEvents();
    const QString path = QDir(m_directory).filePath(name + QLatin1Char('-') + m_variant + ".png");
    if (!widget->grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

namespace {

QPalette darkPalette() {
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2b);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xe8, 0xe8, 0xe8);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0x8b, 0xfd));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
    return palette;
}

} // namespace

} // namespace kindrel::shots

int main(int argc, char** argv) {
    QTemporaryDir home;
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(variable, home.path().toUtf8());
    // No daemon answers here: views show the states the shots give them.
    qputenv("KINDREL_DAEMON_SOCKET", home.filePath(QStringLiteral("no-daemon.sock")).toUtf8());
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    kindrel::AppConfig::reload();
    const QString directory =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(directory);

    const QPalette light = QApplication::style()->standardPalette();
    for (const auto& [variant, palette] :
         {std::pair{QStringLiteral("light"), light},
          std::pair{QStringLiteral("dark"), kindrel::shots::darkPalette()}}) {
        QApplication::setPalette(palette);
        const kindrel::shots::ShotWriter shots(directory, variant);
        kindrel::shots::updatesShots(shots);
    }
    return 0;
}
