// Draws the artwork that the app compiles in (src/ui/kit/BuiltArtwork.h), at build time:
//   kindrel-built-artwork KIND ARTWORK.svg OUTPUT_DIR SIZE...
// writes the artwork drawn at each size (a square of SIZE pixels) into OUTPUT_DIR, named by
// builtArtworkFileName. KIND is "argb", the artwork in its own colours, "alpha", its coverage,
// or "masks", the tray glyph's masks.
#include "ui/GlyphMasks.h"
#include "ui/kit/BuiltArtwork.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

QByteArray draw(const QString& kind, const QString& artwork, QSize size) {
    if (kind == kindrel::kGlyphMaskArtwork)
        return kindrel::drawGlyphMasks(artwork, size).encode();
    if (kind == kindrel::kCoverageArtwork)
        return kindrel::rawPixels(kindrel::drawArtworkCoverage(artwork, size));
    return kindrel::rawPixels(kindrel::drawArtworkImage(artwork, size));
}

} // namespace

int main(int argc, char** argv) {
    const QString kind = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    const QStringList kinds{kindrel::kColourArtwork, kindrel::kCoverageArtwork,
                            kindrel::kGlyphMaskArtwork};
    if (argc < 5 || !kinds.contains(kind)) {
        std::fprintf(stderr, "usage: %s argb|alpha|masks ARTWORK.svg OUTPUT_DIR SIZE...\n",
                     argv[0]);
        return 2;
    }
    const QString artwork = QString::fromLocal8Bit(argv[2]);
    const QString name = QFileInfo(artwork).completeBaseName();
    for (int i = 4; i < argc; ++i) {
        const int side = QByteArray(argv[i]).toInt();
        if (side <= 0) {
            std::fprintf(stderr, "%s: not a size: %s\n", argv[0], argv[i]);
            return 2;
        }
        const QSize size(side, side);
        const QByteArray bytes = draw(kind, artwork, size);
        if (bytes.isEmpty()) {
            std::fprintf(stderr, "%s: cannot draw %s\n", argv[0], qPrintable(artwork));
            return 1;
        }
        const QString path = QString::fromLocal8Bit(argv[3]) + QLatin1Char('/') +
                             kindrel::builtArtworkFileName(name, size, kind);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
    }
    return 0;
}
