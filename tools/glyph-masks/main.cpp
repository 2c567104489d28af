// Draws the tray glyph masks that the app compiles in (src/ui/GlyphMasks.h), at build time:
//   kindrel-glyph-masks ARTWORK.svg OUTPUT_DIR SIZE...
// writes each size's masks into OUTPUT_DIR, named by glyphMasksFileName.
#include "ui/GlyphMasks.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ARTWORK.svg OUTPUT_DIR SIZE...\n", argv[0]);
        return 2;
    }
    const QString artwork = QString::fromLocal8Bit(argv[1]);
    const QString name = QFileInfo(artwork).completeBaseName();
    for (int i = 3; i < argc; ++i) {
        const int side = QByteArray(argv[i]).toInt();
        if (side <= 0) {
            std::fprintf(stderr, "%s: not a size: %s\n", argv[0], argv[i]);
            return 2;
        }
        const QSize size(side, side);
        const QString path = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/') +
                             kindrel::glyphMasksFileName(name, size);
        QFile file(path);
        const QByteArray bytes = kindrel::drawGlyphMasks(artwork, size).encode();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
    }
    return 0;
}
